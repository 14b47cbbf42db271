#include "form1.h"
#include "scriptedrandom.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

// Counts every showing of 判定, from before the window exists.
class ShowCounter final : public QObject
{
public:
    int judgeShown = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->objectName() == u"Command2"_s)
            ++judgeShown;
        return false;
    }
};

class StartupTest : public QObject
{
    Q_OBJECT

private slots:
    void startScreen()
    {
        ShowCounter counter;
        qApp->installEventFilter(&counter);
        auto *random = new ScriptedRandom;
        Form1 form(std::unique_ptr<RandomGenerator>(random), nullptr);
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        qApp->removeEventFilter(&counter);

        // seeded once, and nothing drawn before the first problem
        QCOMPARE(random->seedings, 1);
        QCOMPARE(random->drawsTaken, 0);
        QCOMPARE(form.questionNo, 0);
        QCOMPARE(form.rangeLimit, 10);
        QVERIFY(form.problemText.isEmpty());

        const QStringList shown {u"Image2"_s, u"Command1"_s, u"Image1"_s};
        const QStringList hidden {
            u"Label2"_s, u"Label3"_s, u"Label4"_s, u"Label5"_s, u"Text1"_s, u"Command2"_s};
        for (const QString &name : shown)
            QVERIFY2(form.findChild<QWidget *>(name)->isVisible(), qPrintable(name));
        for (const QString &name : hidden)
            QVERIFY2(!form.findChild<QWidget *>(name)->isVisible(), qPrintable(name));
        QCOMPARE(counter.judgeShown, 0);

        // the stored captions are replaced before anything shows
        QCOMPARE(form.findChild<QLabel *>(u"Label2"_s)->text(), u"第0問"_s);
        QCOMPARE(form.findChild<QLabel *>(u"Label4"_s)->text(), u""_s);
        QCOMPARE(form.findChild<QLineEdit *>(u"Text1"_s)->text(), u""_s);

        auto *command1 = form.findChild<QPushButton *>(u"Command1"_s);
        QCOMPARE(QApplication::focusWidget(), command1);
        QTest::keyClick(command1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), command1);
        QTest::keyClick(command1, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), command1);
        QCOMPARE(form.questionNo, 0);
    }

    void windowIsFixedWithoutMinimiseOrMaximise()
    {
        Form1 form;
        QCOMPARE(form.windowTitle(), u"Velmorand"_s);
        QCOMPARE(form.size(), QSize(416, 207));
        QCOMPARE(form.minimumSize(), QSize(416, 207));
        QCOMPARE(form.maximumSize(), QSize(416, 207));
        const Qt::WindowFlags flags = form.windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(!form.windowIcon().isNull());
        QCOMPARE(form.windowIcon().availableSizes().value(0), QSize(32, 32));
    }

    void renderShowsOnlyTheStartScreen()
    {
        Form1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QImage screen = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(screen.size(), QSize(416, 207));
        const QRgb green = qRgb(192, 255, 192);

        // the pictures at their natural size, pixel for pixel, opaque
        const QImage banner
            = QImage(u":/pictures/banner.gif"_s).convertToFormat(QImage::Format_RGB32);
        const QImage credit
            = QImage(u":/pictures/credit.gif"_s).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(banner.size(), QSize(401, 65));
        QCOMPARE(credit.size(), QSize(277, 26));
        QCOMPARE(screen.copy(8, 8, 401, 65), banner);
        QCOMPARE(screen.copy(136, 176, 277, 26), credit);

        // light green wherever a hidden control lies: the problem number, the problem row, the
        // mark and 判定 leave no trace
        const QList<QRect> hiddenAreas {
            {8, 80, 153, 33}, {8, 120, 337, 49}, {352, 120, 57, 49}, {330, 80, 79, 33}};
        for (const QRect &area : hiddenAreas) {
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    QVERIFY2(screen.pixel(x, y) == green, qPrintable(u"at %1, %2"_s.arg(x).arg(y)));
        }
        QCOMPARE(screen.pixel(2, 2), green);
        QCOMPARE(screen.pixel(413, 204), green);
        // 出題 is drawn where it stands, in the system's button colours
        QVERIFY(screen.pixel(288, 96) != green);
    }

    void fontsShowEveryCharacterAtFixedPixelSizes_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<QString>("characters");
        QTest::newRow("出題") << u"Command1"_s << 21 << true << u"出題"_s;
        QTest::newRow("判定") << u"Command2"_s << 21 << true << u"判定"_s;
        QTest::newRow("problem number") << u"Label2"_s << 32 << false << u"第0123456789問"_s;
        QTest::newRow("problem") << u"Label3"_s << 32 << true << u"()+-0123456789÷＝"_s;
        QTest::newRow("answer box") << u"Text1"_s << 32 << true << u"-.0123456789"_s;
        QTest::newRow("mark") << u"Label4"_s << 48 << true << u"○×？"_s;
    }

    void fontsShowEveryCharacterAtFixedPixelSizes()
    {
        QFETCH(QString, control);
        QFETCH(int, pixelSize);
        QFETCH(bool, bold);
        QFETCH(QString, characters);
        Form1 form;
        const QFont font = form.findChild<QWidget *>(control)->font();
        QCOMPARE(font.family(), u"ＭＳ ゴシック"_s);
        QCOMPARE(font.pixelSize(), pixelSize);
        QCOMPARE(font.bold(), bold);
        QCOMPARE(QFontInfo(font).pixelSize(), pixelSize);
        const QFontMetrics metrics(font);
        for (QChar c : characters)
            QVERIFY2(metrics.inFontUcs4(c.unicode()), qPrintable(QString(c)));
    }
};

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
