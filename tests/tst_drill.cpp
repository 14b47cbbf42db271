#include "form1.h"
#include "scriptedrandom.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

// One window, shown and active, whose draws a test can choose.
struct Drill
{
    Drill()
        : random(new ScriptedRandom)
        , form(std::unique_ptr<RandomGenerator>(random))
        , command1(form.findChild<QPushButton *>(u"Command1"_s))
        , command2(form.findChild<QPushButton *>(u"Command2"_s))
        , text1(form.findChild<QLineEdit *>(u"Text1"_s))
        , label2(form.findChild<QLabel *>(u"Label2"_s))
        , label3(form.findChild<QLabel *>(u"Label3"_s))
        , label4(form.findChild<QLabel *>(u"Label4"_s))
    {
        form.show();
        form.activateWindow();
    }

    bool active() { return QTest::qWaitForWindowActive(&form); }
    static QWidget *focus() { return QApplication::focusWidget(); }
    static void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(focus(), key, modifiers);
    }
    // as typed on a keyboard; characters beyond ASCII come as a key with text, as from a
    // Japanese keyboard layout
    static void type(const QString &text)
    {
        for (QChar c : text) {
            if (c.unicode() < 0x80)
                QTest::keyClick(focus(), c.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, focus(), Qt::Key_unknown, QString(c), {});
        }
    }
    static void click(QWidget *control) { QTest::mouseClick(control, Qt::LeftButton); }

    // poses the next problem with Enter on the focused 出題
    void pose(int divisor, int quotient)
    {
        random->queue(divisor, quotient, form.rangeLimit);
        key(Qt::Key_Return);
    }

    ScriptedRandom *random;
    Form1 form;
    QPushButton *command1;
    QPushButton *command2;
    QLineEdit *text1;
    QLabel *label2;
    QLabel *label3;
    QLabel *label4;
};

// What a quotient is, read back off a problem text such as "(+56)÷(-7)＝".
static int quotientOf(const QString &problem)
{
    static const QRegularExpression form(u"^(0|\\(([+-]\\d+)\\))÷\\(([+-]\\d+)\\)＝$"_s);
    const auto match = form.match(problem);
    if (!match.hasMatch())
        return std::numeric_limits<int>::min();
    const int dividend = match.captured(2).isEmpty() ? 0 : match.captured(2).toInt();
    return dividend / match.captured(3).toInt();
}

class DrillTest : public QObject
{
    Q_OBJECT

private slots:
    void posingWritesTheProblem_data()
    {
        QTest::addColumn<int>("range");
        QTest::addColumn<int>("quotient");
        QTest::addColumn<int>("divisor");
        QTest::addColumn<QString>("problem");
        QTest::newRow("both negative") << 10 << -8 << -7 << u"(+56)÷(-7)＝"_s;
        QTest::newRow("negative quotient") << 10 << -3 << 5 << u"(-15)÷(+5)＝"_s;
        QTest::newRow("negative divisor") << 10 << 6 << -4 << u"(-24)÷(-4)＝"_s;
        QTest::newRow("dividend of exactly 150") << 16 << -15 << -10 << u"(+150)÷(-10)＝"_s;
        QTest::newRow("zero dividend is bare") << 10 << 0 << 9 << u"0÷(+9)＝"_s;
        QTest::newRow("zero over a negative is no -0") << 10 << 0 << -10 << u"0÷(-10)＝"_s;
        QTest::newRow("largest at the start range") << 10 << -10 << -10 << u"(+100)÷(-10)＝"_s;
        QTest::newRow("divisor above 150") << 300 << 0 << -299 << u"0÷(-299)＝"_s;
    }

    void posingWritesTheProblem()
    {
        QFETCH(int, range);
        QFETCH(int, quotient);
        QFETCH(int, divisor);
        QFETCH(QString, problem);
        Drill drill;
        QVERIFY(drill.active());
        drill.form.rangeLimit = qint16(range);
        drill.pose(divisor, quotient);

        QCOMPARE(drill.label3->text(), problem);
        QCOMPARE(drill.form.problemText, problem);
        QCOMPARE(drill.form.quotient, quotient);
        QCOMPARE(drill.form.divisor, float(divisor));
        QCOMPARE(drill.label2->text(), u"第1問"_s);
        // the Asking screen: the box empty and focused, no mark, 判定 in place of 出題
        QCOMPARE(Drill::focus(), drill.text1);
        QCOMPARE(drill.text1->text(), u""_s);
        QCOMPARE(drill.label4->text(), u""_s);
        QVERIFY(!drill.command1->isVisible());
        QVERIFY(drill.command2->isVisible());
        for (const char16_t *name : {u"Label2", u"Label3", u"Label4", u"Label5", u"Text1"})
            QVERIFY(drill.form.findChild<QWidget *>(QString::fromUtf16(name))->isVisible());
        QCOMPARE(drill.form.rangeLimit, range);
    }

    void rejectedAttemptsDrawBothNumbersAgain_data()
    {
        QTest::addColumn<int>("range");
        QTest::addColumn<QList<int>>("attempts"); // divisor, quotient, divisor, quotient, ...
        QTest::addColumn<QString>("problem");
        QTest::newRow("zero divisor") << 10 << QList<int> {0, 5, 3, -2} << u"(-6)÷(+3)＝"_s;
        QTest::newRow("first rejections at 13")
            << 13 << QList<int> {-13, -13, -13, -12, -13, 12, 12, 12} << u"(+144)÷(+12)＝"_s;
        // 256 × 256 wraps to 0 in 16 bits; in floating point it is far above the cap
        QTest::newRow("product beyond 16 bits")
            << 300 << QList<int> {256, 256, 5, 3} << u"(+15)÷(+5)＝"_s;
        QTest::newRow("product of -182 squared")
            << 200 << QList<int> {-182, -182, -1, 150} << u"(-150)÷(-1)＝"_s;
    }

    void rejectedAttemptsDrawBothNumbersAgain()
    {
        QFETCH(int, range);
        QFETCH(QList<int>, attempts);
        QFETCH(QString, problem);
        Drill drill;
        QVERIFY(drill.active());
        drill.form.rangeLimit = qint16(range);
        for (qsizetype i = 0; i < attempts.size(); i += 2)
            drill.random->queue(attempts[i], attempts[i + 1], range);
        Drill::key(Qt::Key_Return);
        QCOMPARE(drill.label3->text(), problem);
        QCOMPARE(drill.random->drawsTaken, attempts.size());
    }

    void drawingStaysInRangeAndUnderTheCap_data()
    {
        QTest::addColumn<int>("range");
        QTest::newRow("start range") << 10;
        QTest::newRow("first range with rejections") << 13;
        QTest::newRow("wide") << 400;
    }

    // Many problems from the real generator, each answered right through the keyboard; the range
    // is put back before each so that all are drawn at the same N.
    void drawingStaysInRangeAndUnderTheCap()
    {
        QFETCH(int, range);
        Form1 form;
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QSet<int> divisors, quotients;
        int largestDividend = std::numeric_limits<int>::min(), smallestDividend = 0;
        const int problems = 3000;
        for (int i = 0; i < problems; ++i) {
            form.rangeLimit = qint16(range);
            Drill::key(Qt::Key_Return);
            const int divisor = int(form.divisor);
            QCOMPARE(float(divisor), form.divisor);
            const int dividend = form.quotient * divisor;
            QVERIFY(divisor != 0);
            QVERIFY(divisor >= -range && divisor < range);
            QVERIFY(form.quotient >= -range && form.quotient < range);
            QVERIFY2(std::abs(dividend) <= 150, qPrintable(form.problemText));
            QCOMPARE(quotientOf(form.problemText), int(form.quotient));
            if (dividend == 100 && range == 10)
                QCOMPARE(form.problemText, u"(+100)÷(-10)＝"_s);
            divisors << divisor;
            quotients << form.quotient;
            largestDividend = std::max(largestDividend, dividend);
            smallestDividend = std::min(smallestDividend, dividend);
            Drill::type(QString::number(form.quotient));
            Drill::key(Qt::Key_Return);
            Drill::key(Qt::Key_Return);
            QCOMPARE(form.findChild<QLabel *>(u"Label4"_s)->text(), u"○"_s);
        }
        QCOMPARE(form.questionNo, problems);
        if (range <= 13) {
            // every number of the range comes up, the divisor all but 0
            QCOMPARE(divisors.size(), 2 * range - 1);
            QCOMPARE(quotients.size(), 2 * range);
        }
        if (range == 10) {
            QCOMPARE(smallestDividend, -90);
            QCOMPARE(largestDividend, 100);
        }
        if (range == 13) {
            QCOMPARE(largestDividend, 144);
            QCOMPARE(smallestDividend, -144);
        }
    }

    void judging_data()
    {
        QTest::addColumn<int>("quotient");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("mark");
        QTest::newRow("right") << 8 << u"8"_s << u"○"_s;
        QTest::newRow("8.0 is 8") << 8 << u"8.0"_s << u"○"_s;
        QTest::newRow("8.5 is not rounded") << 8 << u"8.5"_s << u"×"_s;
        QTest::newRow("wrong sign") << 8 << u"-8"_s << u"×"_s;
        QTest::newRow("negative right") << -7 << u"-7"_s << u"○"_s;
        QTest::newRow("full-width") << -7 << u"－７"_s << u"○"_s;
        QTest::newRow("letters read as 0") << 8 << u"abc"_s << u"×"_s;
        QTest::newRow("blanks are an answer") << 8 << u"   "_s << u"×"_s;
        QTest::newRow("0") << 0 << u"0"_s << u"○"_s;
        QTest::newRow("-0 equals 0") << 0 << u"-0"_s << u"○"_s;
        QTest::newRow("letters right for 0") << 0 << u"abc"_s << u"○"_s;
        QTest::newRow("blanks right for 0") << 0 << u"  "_s << u"○"_s;
        QTest::newRow("empty") << 8 << u""_s << u"？"_s;
        QTest::newRow("empty for 0") << 0 << u""_s << u"？"_s;
    }

    // Typed, then Tab to 判定 (the box may be left empty that way) and Space on it.
    void judging()
    {
        QFETCH(int, quotient);
        QFETCH(QString, answer);
        QFETCH(QString, mark);
        Drill drill;
        QVERIFY(drill.active());
        drill.pose(3, quotient);
        const QString problem = drill.label3->text();
        Drill::type(answer);
        Drill::key(Qt::Key_Tab);
        QCOMPARE(Drill::focus(), drill.command2);
        Drill::key(Qt::Key_Space);

        QCOMPARE(drill.label4->text(), mark);
        QCOMPARE(drill.label3->text(), problem);
        QCOMPARE(drill.label2->text(), u"第1問"_s);
        const bool right = mark == u"○"_s;
        QCOMPARE(drill.form.rangeLimit, right ? 11 : 10);
        QCOMPARE(drill.command1->isVisible(), right);
        QCOMPARE(drill.command2->isVisible(), !right);
        QCOMPARE(Drill::focus(), right ? static_cast<QWidget *>(drill.command1) : drill.text1);
        // a right answer stays beside its mark; otherwise the box is empty for another try
        QCOMPARE(drill.text1->text(), right ? answer : u""_s);
    }

    void wrongAnswersNeverNarrowOrMoveOn()
    {
        Drill drill;
        QVERIFY(drill.active());
        drill.pose(-4, 6);
        for (const QString &answer : {u"5"_s, u"-6"_s, u"6.5"_s}) {
            Drill::type(answer);
            Drill::key(Qt::Key_Return);
            Drill::key(Qt::Key_Return);
            QCOMPARE(drill.label4->text(), u"×"_s);
        }
        QCOMPARE(drill.form.rangeLimit, 10);
        QCOMPARE(drill.form.questionNo, 1);
        QCOMPARE(drill.label3->text(), u"(-24)÷(-4)＝"_s);
        Drill::type(u"6"_s);
        Drill::key(Qt::Key_Return);
        Drill::key(Qt::Key_Return);
        QCOMPARE(drill.label4->text(), u"○"_s);
        QCOMPARE(drill.form.rangeLimit, 11);
        // the next problem clears the mark and draws from the wider range
        drill.pose(-11, 0);
        QCOMPARE(drill.label4->text(), u""_s);
        QCOMPARE(drill.label3->text(), u"0÷(-11)＝"_s);
        QCOMPARE(drill.label2->text(), u"第2問"_s);
    }

    void leavingTheBox_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("key"); // 0: a mouse click on 判定
        QTest::addColumn<bool>("leaves");

        const QList<std::pair<const char *, int>> ways {{"Tab", Qt::Key_Tab},
            {"Shift+Tab", Qt::Key_Backtab}, {"Enter", Qt::Key_Return}, {"click on 判定", 0}};
        const QList<std::pair<QString, bool>> texts {{u"999"_s, true}, {u"-5000"_s, true},
            {u"abc"_s, true}, {u"999.5"_s, false}, {u"1000"_s, false}, {u"１０００"_s, false},
            {QString(400, u'9'), false}};
        for (const auto &[text, leaves] : texts) {
            for (const auto &[way, key] : ways) {
                // a click on 判定 that is let through judges, which another test covers
                if (key == 0 && leaves)
                    continue;
                QTest::addRow("%s, %s", qPrintable(text.left(8)), way) << text << key << leaves;
            }
        }
        QTest::newRow("empty, Tab") << u""_s << int(Qt::Key_Tab) << true;
        QTest::newRow("empty, Enter stays") << u""_s << int(Qt::Key_Return) << false;
    }

    void leavingTheBox()
    {
        QFETCH(QString, text);
        QFETCH(int, key);
        QFETCH(bool, leaves);
        Drill drill;
        QVERIFY(drill.active());
        drill.pose(3, 4);
        Drill::type(u"1"_s);
        Drill::key(Qt::Key_Return);
        Drill::key(Qt::Key_Return);
        QCOMPARE(drill.label4->text(), u"×"_s);
        Drill::type(text);
        if (key == 0)
            Drill::click(drill.command2);
        else
            Drill::key(Qt::Key(key), key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);

        // nothing is judged on leaving: the mark of the last judgement stays
        QCOMPARE(drill.label4->text(), u"×"_s);
        QCOMPARE(drill.form.rangeLimit, 10);
        QCOMPARE(drill.command2->isVisible(), true);
        if (leaves) {
            QCOMPARE(Drill::focus(), drill.command2);
            QCOMPARE(drill.text1->text(), text);
        } else {
            QCOMPARE(Drill::focus(), drill.text1);
            QCOMPARE(drill.text1->text(), text.isEmpty() ? text : u""_s);
        }
    }

    void theBoxEmptiesOnGainingTheFocus()
    {
        Drill drill;
        QVERIFY(drill.active());
        drill.pose(2, 5);
        Drill::type(u"12"_s);
        // a click into the box that already has the focus changes nothing
        Drill::click(drill.text1);
        QCOMPARE(drill.text1->text(), u"12"_s);
        Drill::key(Qt::Key_Return);
        QCOMPARE(Drill::focus(), drill.command2);
        QCOMPARE(drill.text1->text(), u"12"_s);
        QCOMPARE(drill.label4->text(), u""_s);
        Drill::key(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(Drill::focus(), drill.text1);
        QCOMPARE(drill.text1->text(), u""_s);
        Drill::type(u"7"_s);
        Drill::key(Qt::Key_Tab);
        Drill::key(Qt::Key_Tab);
        QCOMPARE(Drill::focus(), drill.text1);
        QCOMPARE(drill.text1->text(), u""_s);
        Drill::type(u"9"_s);
        Drill::key(Qt::Key_Tab);
        Drill::click(drill.text1);
        QCOMPARE(Drill::focus(), drill.text1);
        QCOMPARE(drill.text1->text(), u""_s);
    }

    void theAnsweredScreen()
    {
        Drill drill;
        QVERIFY(drill.active());
        drill.pose(-3, -2);
        Drill::type(u"-2"_s);
        Drill::key(Qt::Key_Return);
        Drill::key(Qt::Key_Return);
        QCOMPARE(drill.label4->text(), u"○"_s);
        QCOMPARE(Drill::focus(), drill.command1);
        QCOMPARE(drill.text1->text(), u"-2"_s);

        // Tab from 出題 into the box removes the answer; Tab from the box skips the hidden 判定
        Drill::key(Qt::Key_Tab);
        QCOMPARE(Drill::focus(), drill.text1);
        QCOMPARE(drill.text1->text(), u""_s);
        // Enter cannot reach the hidden 判定: the box keeps its text and the focus
        Drill::type(u"5"_s);
        Drill::key(Qt::Key_Return);
        QCOMPARE(Drill::focus(), drill.text1);
        QCOMPARE(drill.text1->text(), u"5"_s);
        QVERIFY(!drill.command2->isVisible());
        QCOMPARE(drill.label4->text(), u"○"_s);
        // a value the box refuses keeps 出題 from acting, by click as by key
        Drill::type(u"000"_s);
        Drill::click(drill.command1);
        QCOMPARE(Drill::focus(), drill.text1);
        QCOMPARE(drill.text1->text(), u""_s);
        QCOMPARE(drill.form.questionNo, 1);
        QVERIFY(drill.command1->isVisible());
        // the drill goes on: Shift+Tab reaches 出題 and Enter poses, without 判定 taking the
        // focus it was asked for before
        Drill::key(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(Drill::focus(), drill.command1);
        drill.pose(1, 1);
        QCOMPARE(drill.label2->text(), u"第2問"_s);
        QCOMPARE(Drill::focus(), drill.text1);
    }

    void aDrillByKeyboardAlone()
    {
        Form1 form;
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        auto *label2 = form.findChild<QLabel *>(u"Label2"_s);
        auto *label3 = form.findChild<QLabel *>(u"Label3"_s);
        auto *label4 = form.findChild<QLabel *>(u"Label4"_s);
        auto *text1 = form.findChild<QLineEdit *>(u"Text1"_s);
        for (int n = 1; n <= 8; ++n) {
            Drill::key(Qt::Key_Return);
            QCOMPARE(label2->text(), u"第%1問"_s.arg(n));
            QCOMPARE(QApplication::focusWidget(), text1);
            const int quotient = quotientOf(label3->text());
            QVERIFY2(quotient != std::numeric_limits<int>::min(), qPrintable(label3->text()));
            if (n % 3 == 0) {
                // a wrong try first: the same problem stays under the same number
                Drill::type(QString::number(quotient + 1));
                Drill::key(Qt::Key_Return);
                Drill::key(Qt::Key_Return);
                QCOMPARE(label4->text(), u"×"_s);
                QCOMPARE(label2->text(), u"第%1問"_s.arg(n));
            }
            Drill::type(QString::number(quotient));
            Drill::key(Qt::Key_Return);
            Drill::key(n % 2 ? Qt::Key_Return : Qt::Key_Space);
            QCOMPARE(label4->text(), u"○"_s);
            QCOMPARE(form.rangeLimit, 10 + n);
            QCOMPARE(QApplication::focusWidget(), form.findChild<QPushButton *>(u"Command1"_s));
        }
    }

    void aDrillByMouseAlone()
    {
        Drill drill;
        QVERIFY(drill.active());
        drill.random->queue(-5, 3, 10);
        Drill::click(drill.command1);
        QCOMPARE(drill.label3->text(), u"(-15)÷(-5)＝"_s);
        // an empty box judged by a click
        Drill::click(drill.command2);
        QCOMPARE(drill.label4->text(), u"？"_s);
        QCOMPARE(Drill::focus(), drill.text1);
        QTest::keyClicks(drill.text1, u"4"_s);
        Drill::click(drill.command2);
        QCOMPARE(drill.label4->text(), u"×"_s);
        Drill::click(drill.text1);
        QTest::keyClicks(drill.text1, u"3"_s);
        Drill::click(drill.command2);
        QCOMPARE(drill.label4->text(), u"○"_s);
        QCOMPARE(drill.text1->text(), u"3"_s);
        drill.random->queue(2, -1, 11);
        Drill::click(drill.command1);
        QCOMPARE(drill.label3->text(), u"(-2)÷(+2)＝"_s);
        QCOMPARE(drill.label2->text(), u"第2問"_s);
        QCOMPARE(drill.text1->text(), u""_s);
    }

    void switchingToAnotherWindowKeepsTheBox()
    {
        Drill drill;
        QVERIFY(drill.active());
        drill.pose(3, 3);
        Drill::type(u"1000"_s);
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        drill.form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&drill.form));
        QCOMPARE(Drill::focus(), drill.text1);
        QCOMPARE(drill.text1->text(), u"1000"_s);
    }

    void countersStopAtTheirLimits()
    {
        Drill drill;
        QVERIFY(drill.active());
        drill.form.questionNo = 32766;
        drill.form.rangeLimit = 32767;
        for (int n = 0; n < 3; ++n) {
            // the widest range needs tens of thousands of attempts per problem
            Drill::key(Qt::Key_Return);
            QCOMPARE(drill.label2->text(), u"第32767問"_s);
            QCOMPARE(drill.form.questionNo, 32767);
            QVERIFY(drill.form.divisor != 0);
            QVERIFY(std::abs(drill.form.quotient * drill.form.divisor) <= 150);
            QCOMPARE(quotientOf(drill.label3->text()), int(drill.form.quotient));
            Drill::type(QString::number(drill.form.quotient));
            Drill::key(Qt::Key_Return);
            Drill::key(Qt::Key_Return);
            QCOMPARE(drill.label4->text(), u"○"_s);
            QCOMPARE(drill.form.rangeLimit, 32767);
        }
    }
};

QTEST_MAIN(DrillTest)
#include "tst_drill.moc"
