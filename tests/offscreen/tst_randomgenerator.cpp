#include "randomgenerator.h"

#include <QTest>

#include <cmath>

class RandomGeneratorTest : public QObject
{
    Q_OBJECT

private slots:
    void drawsStayBelowOneOnA24BitGrain()
    {
        RandomGenerator random;
        random.seedFromClock();
        float lowest = 1, highest = 0;
        for (int i = 0; i < 1'000'000; ++i) {
            const float r = random.next();
            QVERIFY2(r >= 0 && r < 1, qPrintable(QString::number(r)));
            const float scaled = r * 0x1p24f;
            QCOMPARE(scaled, std::floor(scaled));
            lowest = std::min(lowest, r);
            highest = std::max(highest, r);
        }
        // a million draws come near both ends
        QVERIFY(lowest < 1e-4f);
        QVERIFY(highest > 1 - 1e-4f);
    }

    void seedsFromTheClockDiffer()
    {
        RandomGenerator first, second;
        first.seedFromClock();
        QTest::qWait(2);
        second.seedFromClock();
        bool differ = false;
        for (int i = 0; i < 8 && !differ; ++i)
            differ = first.next() != second.next();
        QVERIFY(differ);
    }
};

QTEST_GUILESS_MAIN(RandomGeneratorTest)
#include "tst_randomgenerator.moc"
