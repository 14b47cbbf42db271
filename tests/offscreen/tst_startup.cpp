#include "drillwindow.h"
#include "statedwindow.h"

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
        ScriptedWindow drill;
        QCOMPARE(drill.start(), QString());
        qApp->removeEventFilter(&counter);

        // seeded once, and nothing drawn before the first problem
        QCOMPARE(drill.random->seedings, 1);
        QCOMPARE(drill.random->drawsTaken, 0);
        QCOMPARE(drill.form.questionNo, 0);
        QCOMPARE(drill.form.rangeLimit, 10);
        QVERIFY(drill.form.problemText.isEmpty());

        for (const QWidget *shown :
            std::initializer_list<QWidget *> {drill.banner, drill.credit, drill.pose})
            QVERIFY2(shown->isVisible(), qPrintable(shown->objectName()));
        for (const QWidget *hidden : std::initializer_list<QWidget *> {
                 drill.number, drill.problem, drill.mark, drill.row, drill.box, drill.judge})
            QVERIFY2(!hidden->isVisible(), qPrintable(hidden->objectName()));
        QCOMPARE(counter.judgeShown, 0);

        QCOMPARE(drill.pose->text(), u"出題"_s);
        QCOMPARE(drill.judge->text(), u"判定"_s);
        // the stored captions are replaced before anything shows
        QCOMPARE(drill.number->text(), u"第0問"_s);
        QCOMPARE(drill.mark->text(), u""_s);
        QCOMPARE(drill.box->text(), u""_s);
        QCOMPARE(drill.row->text(), u""_s);

        QCOMPARE(drill.focus(), drill.pose);
        drill.key(Qt::Key_Tab);
        QCOMPARE(drill.focus(), drill.pose);
        drill.key(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(drill.focus(), drill.pose);
        QCOMPARE(drill.form.questionNo, 0);
    }

    void windowIsFixedWithoutMinimiseOrMaximise()
    {
        DrillWindow drill;
        QCOMPARE(drill.form.windowTitle(), u"Velmorand"_s);
        QCOMPARE(drill.form.size(), Stated::client);
        QCOMPARE(drill.form.minimumSize(), Stated::client);
        QCOMPARE(drill.form.maximumSize(), Stated::client);
        const Qt::WindowFlags flags = drill.form.windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
#ifdef Q_OS_WASM
        // the page's own icons are the drill's there
        QVERIFY(drill.form.windowIcon().isNull());
#else
        QVERIFY(!drill.form.windowIcon().isNull());
        QCOMPARE(drill.form.windowIcon().availableSizes().value(0), QSize(32, 32));
#endif
    }

    void controlsStandWhereTheDescriptionPutsThem_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QRect>("place");
        for (const Stated::Control &control : Stated::controls)
            QTest::newRow(control.name) << QString::fromLatin1(control.name) << control.place;
    }

    // Also after posing, when all but 出題 are shown: nothing moves or grows with its text.
    void controlsStandWhereTheDescriptionPutsThem()
    {
        QFETCH(QString, control);
        QFETCH(QRect, place);
        ScriptedWindow drill;
        QCOMPARE(drill.start(), QString());
        QCOMPARE(drill.byName(control)->geometry(), place);
        drill.poseProblem(-7, -8);
        QCOMPARE(drill.byName(control)->geometry(), place);
    }

    // On the asking screen, each control's own colours where its text does not reach: the
    // edges of the red number, of the yellow row, box and mark, and the green window around.
    void coloursOnTheAskingScreen_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QRgb>("colour");
        QTest::newRow("number") << Stated::number << Stated::red;
        QTest::newRow("row") << Stated::row << Stated::lightYellow;
        QTest::newRow("problem") << Stated::problem << Stated::lightYellow;
        QTest::newRow("box") << Stated::box << Stated::lightYellow;
        QTest::newRow("mark") << Stated::mark << Stated::lightYellow;
        QTest::newRow("between the row and the mark")
            << QRect(345, 120, 7, 49) << Stated::lightGreen;
        QTest::newRow("left margin") << QRect(0, 0, 8, 207) << Stated::lightGreen;
        QTest::newRow("under the row") << QRect(8, 169, 128, 38) << Stated::lightGreen;
    }

    void coloursOnTheAskingScreen()
    {
        QFETCH(QRect, area);
        QFETCH(QRgb, colour);
        ScriptedWindow drill;
        QCOMPARE(drill.start(), QString());
        drill.poseProblem(-7, -8);
        drill.click(drill.judge); // judged empty: the mark shows ？ in red
        QCOMPARE(drill.mark->text(), u"？"_s);
        const QImage screen = drill.form.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(screen.size(), Stated::client);
        // the left and right edges: the centred text and the cursor reach neither
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x : {area.left(), area.right()})
                QVERIFY2(screen.pixel(x, y) == colour,
                    qPrintable(u"%1 at %2, %3"_s.arg(screen.pixel(x, y), 0, 16).arg(x).arg(y)));
        if (area == Stated::mark) {
            // the ？ itself is drawn in red over the yellow
            int red = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    red += screen.pixel(x, y) == Stated::red;
            QVERIFY2(red > 20, qPrintable(QString::number(red)));
        }
    }

    void renderShowsOnlyTheStartScreen()
    {
        DrillWindow drill;
        QCOMPARE(drill.start(), QString());
        const QImage screen = drill.form.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(screen.size(), Stated::client);
        const QRgb green = Stated::lightGreen;

        // the pictures at their natural size, pixel for pixel, opaque
        const QImage banner
            = QImage(u":/pictures/banner.gif"_s).convertToFormat(QImage::Format_RGB32);
        const QImage credit
            = QImage(u":/pictures/credit.gif"_s).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(banner.size(), Stated::banner.size());
        QCOMPARE(credit.size(), Stated::credit.size());
        QCOMPARE(screen.copy(Stated::banner), banner);
        QCOMPARE(screen.copy(Stated::credit), credit);

        // light green wherever a hidden control lies: the problem number, the problem row, the
        // mark and 判定 leave no trace
        // (判定 less the column it shares with 出題, and 出題's edge beside it)
        const QList<QRect> hiddenAreas {
            Stated::number, Stated::row, Stated::mark, Stated::judge.adjusted(2, 0, 0, 0)};
        for (const QRect &area : hiddenAreas) {
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    QVERIFY2(screen.pixel(x, y) == green, qPrintable(u"at %1, %2"_s.arg(x).arg(y)));
        }
        QCOMPARE(screen.pixel(2, 2), green);
        QCOMPARE(screen.pixel(413, 204), green);
        // 出題 is drawn where it stands, in the system's button colours
        QVERIFY(screen.pixel(Stated::pose.center()) != green);
    }

    void fontsShowEveryCharacterAtFixedPixelSizes_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("face");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<Qt::Alignment>("alignment");
        QTest::addColumn<QString>("characters");
        for (const Stated::Control &control : Stated::controls) {
            if (control.face.isNull())
                continue; // a picture
            QTest::newRow(control.name)
                << QString::fromLatin1(control.name) << control.face.toString() << control.pixelSize
                << control.bold << control.alignment << control.characters.toString();
        }
    }

    // The faces named are missing on Linux: the font set is checked, and that what stands in
    // draws every character the control shows.
    void fontsShowEveryCharacterAtFixedPixelSizes()
    {
        QFETCH(QString, control);
        QFETCH(QString, face);
        QFETCH(int, pixelSize);
        QFETCH(bool, bold);
        QFETCH(Qt::Alignment, alignment);
        QFETCH(QString, characters);
        DrillWindow drill;
        QWidget *widget = drill.byName(control);
        const QFont font = widget->font();
        QCOMPARE(font.family(), face);
        QCOMPARE(font.pixelSize(), pixelSize);
        QCOMPARE(font.bold(), bold);
        QCOMPARE(QFontInfo(font).pixelSize(), pixelSize);
        if (auto *label = qobject_cast<QLabel *>(widget))
            QCOMPARE(label->alignment(), alignment);
        else if (auto *box = qobject_cast<QLineEdit *>(widget))
            QCOMPARE(box->alignment(), alignment);
        const QFontMetrics metrics(font);
        for (QChar c : characters)
            QVERIFY2(metrics.inFontUcs4(c.unicode()), qPrintable(QString(c)));
    }
};

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
