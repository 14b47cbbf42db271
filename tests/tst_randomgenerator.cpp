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

    void drawsAtTheStartRangeNeverReachTen()
    {
        RandomGenerator random;
        random.seedFromClock();
        const double n = 10;
        int counts[20] = {};
        for (int i = 0; i < 200'000; ++i) {
            const double drawn = std::floor(double(random.next()) * n * 2) - n;
            QVERIFY(drawn >= -10 && drawn <= 9);
            ++counts[int(drawn) + 10];
        }
        // every one of the 20 values comes up, about evenly
        for (int count : counts)
            QVERIFY2(count > 9'000 && count < 11'000, qPrintable(QString::number(count)));
    }

    void theLargestDrawIsExactAtTheWidestRange()
    {
        // the largest value a draw can give, 1 - 2^-24, still maps below N at N = 32767
        const float largest = 1 - 0x1p-24f;
        QVERIFY(largest < 1);
        const double n = 32767;
        QCOMPARE(std::floor(double(largest) * n * 2) - n, n - 1);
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
