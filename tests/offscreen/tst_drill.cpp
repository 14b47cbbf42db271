/*
 * Works the drill window with keys and clicks and reads the outcome off its labels, its box and
 * the form's fields. In most tests a ScriptedWindow is given its draws beforehand, so the problem
 * is known; the others use a plain DrillWindow and read the problem back from the screen with
 * readProblem() to find the answer. Every test builds a window of its own and goes on only if
 * start() returns an empty text, so nothing carries over from one test to the next.
 */
#include "drillwindow.h"
#include "problemtext.h"
#include "seededrandom.h"
#include "steps.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QTest>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

// Qt Test runs each private slot as a test; one whose name ends in _data fills the table for the
// test of the same name, which then runs once per row.
class DrillTest : public QObject
{
    Q_OBJECT

private slots:
    void posingWritesTheProblem_data()
    {
        // The dividend is quotient times divisor: -8 and -7 give +56. Numbers other than 0 are
        // written in brackets with their sign.
        QTest::addColumn<int>("range");
        QTest::addColumn<int>("quotient");
        QTest::addColumn<int>("divisor");
        QTest::addColumn<QString>("problem");
        QTest::newRow("both negative") << 10 << -8 << -7 << u"(+56)÷(-7)＝"_s;
        QTest::newRow("negative quotient") << 10 << -3 << 5 << u"(-15)÷(+5)＝"_s;
        QTest::newRow("negative divisor") << 10 << 6 << -4 << u"(-24)÷(-4)＝"_s;
        // The cap of 150 itself is allowed. The range is 16 because -15 cannot come up at 10,
        // which ends at -10.
        QTest::newRow("dividend of exactly 150") << 16 << -15 << -10 << u"(+150)÷(-10)＝"_s;
        QTest::newRow("zero dividend is bare") << 10 << 0 << 9 << u"0÷(+9)＝"_s;
        // In floating point 0 times -10 is -0, which must still be written as 0.
        QTest::newRow("zero over a negative is no -0") << 10 << 0 << -10 << u"0÷(-10)＝"_s;
        QTest::newRow("largest at the start range") << 10 << -10 << -10 << u"(+100)÷(-10)＝"_s;
        // The cap holds for the dividend alone, so with a quotient of 0 a divisor far beyond it
        // will do.
        QTest::newRow("divisor above 150") << 300 << 0 << -299 << u"0÷(-299)＝"_s;
    }

    void posingWritesTheProblem()
    {
        QFETCH(int, range);
        QFETCH(int, quotient);
        QFETCH(int, divisor);
        QFETCH(QString, problem);
        ScriptedWindow drill;
        QCOMPARE(drill.start(), QString());
        // Set before posing, since the number a draw gives depends on it.
        drill.form.rangeLimit = qint16(range);
        drill.poseProblem(divisor, quotient);

        QCOMPARE(drill.problem->text(), problem);
        QCOMPARE(drill.form.problemText, problem);
        QCOMPARE(drill.form.quotient, quotient);
        QCOMPARE(drill.form.divisor, float(divisor));
        QCOMPARE(drill.number->text(), u"第1問"_s);
        // the Asking screen: the box empty and focused, no mark, 判定 in place of 出題
        QCOMPARE(drill.focus(), drill.box);
        QCOMPARE(drill.box->text(), u""_s);
        QCOMPARE(drill.mark->text(), u""_s);
        QVERIFY(!drill.pose->isVisible());
        QVERIFY(drill.judge->isVisible());
        for (const QWidget *shown : std::initializer_list<QWidget *> {
                 drill.number, drill.problem, drill.mark, drill.row, drill.box})
            QVERIFY2(shown->isVisible(), qPrintable(shown->objectName()));
        // Posing leaves the range as it was; a right answer is what widens it.
        QCOMPARE(drill.form.rangeLimit, range);
    }

    void rejectedAttemptsDrawBothNumbersAgain_data()
    {
        QTest::addColumn<int>("range");
        QTest::addColumn<QList<int>>("attempts"); // divisor, quotient, divisor, quotient, ...
        QTest::addColumn<QString>("problem");
        // A divisor of 0 costs the whole attempt: the 5 drawn with it is dropped, and 3 and -2 are
        // new draws.
        QTest::newRow("zero divisor") << 10 << QList<int> {0, 5, 3, -2} << u"(-6)÷(+3)＝"_s;
        // 169, 156 and -156 are over the cap, 144 is not. At 12 the largest product is 144, so 13
        // is the first range where the cap rejects anything.
        QTest::newRow("first rejections at 13")
            << 13 << QList<int> {-13, -13, -13, -12, -13, 12, 12, 12} << u"(+144)÷(+12)＝"_s;
        // 256 × 256 wraps to 0 in 16 bits; in floating point it is far above the cap
        QTest::newRow("product beyond 16 bits")
            << 300 << QList<int> {256, 256, 5, 3} << u"(+15)÷(+5)＝"_s;
        // 33124 would wrap to -32412 in 16 bits, a negative number that a check of the upper limit
        // alone would let through.
        QTest::newRow("product of -182 squared")
            << 200 << QList<int> {-182, -182, -1, 150} << u"(-150)÷(-1)＝"_s;
        QTest::newRow("dividend of 151, either sign")
            << 200 << QList<int> {151, 1, -1, 151, 1, -150} << u"(-150)÷(+1)＝"_s;
    }

    void rejectedAttemptsDrawBothNumbersAgain()
    {
        QFETCH(int, range);
        QFETCH(QList<int>, attempts);
        QFETCH(QString, problem);
        ScriptedWindow drill;
        QCOMPARE(drill.start(), QString());
        drill.form.rangeLimit = qint16(range);
        for (qsizetype i = 0; i < attempts.size(); i += 2)
            drill.random->queue(attempts[i], attempts[i + 1], range);
        drill.key(Qt::Key_Return);
        QCOMPARE(drill.problem->text(), problem);
        // Two draws for each attempt and none beyond: a rejected attempt gives up both its
        // numbers, and the search ends at the first pair that fits.
        QCOMPARE(drill.random->drawsTaken, attempts.size());
    }

    // The smallest draw, 0, and the largest, 1 - 2^-24, as the window turns them into numbers:
    // -N and N-1, at the start range and at the widest. A draw of one half is 0.
    void theExtremeDrawsGiveTheEndsOfTheRange_data()
    {
        QTest::addColumn<int>("range");
        QTest::addColumn<float>("divisorDraw");
        QTest::addColumn<float>("quotientDraw");
        QTest::addColumn<QString>("problem");
        const float smallest = 0;
        // The largest float below 1. Were it rounded up to 1 on the way, N itself would come out,
        // one past the end of the range.
        const float largest = 1 - 0x1p-24f;
        // 9 and -10 give -90: at range 10 the 20 numbers run from -10 to 9, so the two ends differ
        // in size.
        QTest::newRow("start range, largest over smallest")
            << 10 << largest << smallest << u"(-90)÷(+9)＝"_s;
        QTest::newRow("start range, smallest over largest")
            << 10 << smallest << largest << u"(-90)÷(-10)＝"_s;
        QTest::newRow("start range, smallest over smallest")
            << 10 << smallest << smallest << u"(+100)÷(-10)＝"_s;
        // The draw of one half makes the quotient 0, and with it the dividend, so a divisor of
        // 32766 gets past the cap.
        QTest::newRow("widest range, largest divisor")
            << 32767 << largest << 0.5f << u"0÷(+32766)＝"_s;
        QTest::newRow("widest range, smallest divisor")
            << 32767 << smallest << 0.5f << u"0÷(-32767)＝"_s;
    }

    void theExtremeDrawsGiveTheEndsOfTheRange()
    {
        QFETCH(int, range);
        QFETCH(float, divisorDraw);
        QFETCH(float, quotientDraw);
        QFETCH(QString, problem);
        ScriptedWindow drill;
        QCOMPARE(drill.start(), QString());
        drill.form.rangeLimit = qint16(range);
        // Raw draws in the order they are taken, the divisor before the quotient.
        drill.random->draws << divisorDraw << quotientDraw;
        drill.key(Qt::Key_Return);
        QCOMPARE(drill.problem->text(), problem);
        // Exactly one attempt: neither end of the range may be rejected here.
        QCOMPARE(drill.random->drawsTaken, 2);
    }

    void drawingStaysInRangeAndUnderTheCap_data()
    {
        QTest::addColumn<int>("range");
        // Dividends reach 100 at most at range 10, so the cap never matters; at 13 it begins to,
        // and at 400 it turns most attempts down.
        QTest::newRow("start range") << 10;
        QTest::newRow("first range with rejections") << 13;
        QTest::newRow("wide") << 400;
    }

    // Many problems from the program's own generator on a fixed seed, read off the window and
    // answered right through the keyboard; the range is put back before each so that all are
    // drawn at the same N.
    void drawingStaysInRangeAndUnderTheCap()
    {
        QFETCH(int, range);
        // Seeded with the range, so each row gives the same problems on every run.
        DrillWindow drill(std::make_unique<SeededRandom>(std::uint32_t(range)));
        QCOMPARE(drill.start(), QString());
        QMap<int, int> divisors, quotients;
        int largestDividend = std::numeric_limits<int>::min(), smallestDividend = 0;
        const int problems = 3000;
        for (int i = 0; i < problems; ++i) {
            drill.form.rangeLimit = qint16(range);
            drill.key(Qt::Key_Return);
            const QString text = drill.problem->text();
            const std::optional<Problem> problem = readProblem(text);
            QVERIFY2(problem, qPrintable(text));
            // The upper end is left out: at 10 the numbers are -10 to 9.
            QVERIFY2(problem->divisor >= -range && problem->divisor < range, qPrintable(text));
            QVERIFY2(
                problem->quotient() >= -range && problem->quotient() < range, qPrintable(text));
            QVERIFY2(std::abs(problem->dividend) <= 150, qPrintable(text));
            ++divisors[problem->divisor];
            ++quotients[problem->quotient()];
            largestDividend = std::max(largestDividend, problem->dividend);
            smallestDividend = std::min(smallestDividend, problem->dividend);
            // A right answer brings the focus back to 出題, where the next round's Enter is needed.
            drill.answer(QString::number(problem->quotient()));
            QCOMPARE(drill.mark->text(), u"○"_s);
        }
        QCOMPARE(drill.form.questionNo, problems);
        // At 10 that is 19 divisors and 20 quotients. At 400 the cap makes large numbers too rare
        // to expect them all.
        if (range <= 13) {
            // every number of the range comes up, the divisor all but 0
            QCOMPARE(divisors.size(), 2 * range - 1);
            QCOMPARE(quotients.size(), 2 * range);
        }
        // 3000 problems give about 150 for each of the 20 quotients and 158 for each of the 19
        // divisors; the bounds lie about a third to either side.
        if (range == 10) {
            // nothing is rejected but a zero divisor: each number comes up about as often
            for (int count : std::as_const(quotients))
                QVERIFY2(count > 100 && count < 200, qPrintable(QString::number(count)));
            for (int count : std::as_const(divisors))
                QVERIFY2(count > 105 && count < 210, qPrintable(QString::number(count)));
            // These are -10 times 9, and -10 times -10.
            QCOMPARE(smallestDividend, -90);
            QCOMPARE(largestDividend, 100);
        }
        if (range == 13) {
            // 13 × 11 is 143 and 13 × 12 is 156, so under the cap 12 × 12 is the largest either
            // way.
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
        // A text without digits counts as 0: wrong here, right further down where the quotient is
        // 0.
        QTest::newRow("letters read as 0") << 8 << u"abc"_s << u"×"_s;
        QTest::newRow("blanks are an answer") << 8 << u"   "_s << u"×"_s;
        QTest::newRow("0") << 0 << u"0"_s << u"○"_s;
        QTest::newRow("-0 equals 0") << 0 << u"-0"_s << u"○"_s;
        QTest::newRow("letters right for 0") << 0 << u"abc"_s << u"○"_s;
        QTest::newRow("blanks right for 0") << 0 << u"  "_s << u"○"_s;
        // Nothing typed is not 0: it gets its own mark, even where 0 would be right.
        QTest::newRow("empty") << 8 << u""_s << u"？"_s;
        QTest::newRow("empty for 0") << 0 << u""_s << u"？"_s;
    }

    // Typed, then Tab to 判定 (the box may be left empty that way) and Space on it.
    void judging()
    {
        QFETCH(int, quotient);
        QFETCH(QString, answer);
        QFETCH(QString, mark);
        ScriptedWindow drill;
        QCOMPARE(drill.start(), QString());
        drill.poseProblem(3, quotient);
        const QString problem = drill.problem->text();
        drill.type(answer);
        drill.key(Qt::Key_Tab);
        // Space presses whichever button has the focus, so that must be 判定 by now.
        QCOMPARE(drill.focus(), drill.judge);
        drill.key(Qt::Key_Space);

        QCOMPARE(drill.mark->text(), mark);
        QCOMPARE(drill.problem->text(), problem);
        QCOMPARE(drill.number->text(), u"第1問"_s);
        const bool right = mark == u"○"_s;
        QCOMPARE(drill.form.rangeLimit, right ? 11 : 10);
        QCOMPARE(drill.pose->isVisible(), right);
        QCOMPARE(drill.judge->isVisible(), !right);
        // The two widgets are of different types, so the conditional needs one of them as a
        // QWidget pointer.
        QCOMPARE(drill.focus(), right ? static_cast<QWidget *>(drill.pose) : drill.box);
        // a right answer stays beside its mark; otherwise the box is empty for another try
        QCOMPARE(drill.box->text(), right ? answer : u""_s);
    }

    void wrongAnswersNeverNarrowOrMoveOn()
    {
        ScriptedWindow drill;
        QCOMPARE(drill.start(), QString());
        drill.poseProblem(-4, 6);
        for (const QString &answer : {u"5"_s, u"-6"_s, u"6.5"_s}) {
            drill.answer(answer);
            QCOMPARE(drill.mark->text(), u"×"_s);
        }
        QCOMPARE(drill.form.rangeLimit, 10);
        QCOMPARE(drill.form.questionNo, 1);
        QCOMPARE(drill.problem->text(), u"(-24)÷(-4)＝"_s);
        drill.answer(u"6"_s);
        QCOMPARE(drill.mark->text(), u"○"_s);
        // At 11 the range reaches down to -11, the divisor used next, which was out of reach at
        // 10.
        QCOMPARE(drill.form.rangeLimit, 11);
        // the next problem clears the mark and draws from the wider range
        drill.poseProblem(-11, 0);
        QCOMPARE(drill.mark->text(), u""_s);
        QCOMPARE(drill.problem->text(), u"0÷(-11)＝"_s);
        QCOMPARE(drill.number->text(), u"第2問"_s);
    }

    void leavingTheBox_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("way"); // a step, in the words of steps.h
        QTest::addColumn<bool>("leaves");

        const QString click = u"click judge"_s;
        const QList<std::pair<const char *, QString>> ways {{"Tab", u"tab"_s},
            {"Shift+Tab", u"backtab"_s}, {"Enter", u"enter"_s}, {"click on 判定", click}};
        // Only numbers above 999 are held back; there is no lower limit, and abc counts as 0. 400
        // nines are more than a double can hold and must be refused all the same.
        const QList<std::pair<QString, bool>> texts {{u"999"_s, true}, {u"-5000"_s, true},
            {u"abc"_s, true}, {u"999.5"_s, false}, {u"1000"_s, false}, {u"１０００"_s, false},
            {QString(400, u'9'), false}};
        for (const auto &[text, leaves] : texts) {
            for (const auto &[name, way] : ways) {
                // a click on 判定 that is let through judges, which another test covers
                if (way == click && leaves)
                    continue;
                QTest::addRow("%s, %s", qPrintable(text.left(8)), name) << text << way << leaves;
            }
        }
        // Enter and Tab part here: only Tab lets an empty box go.
        QTest::newRow("empty, Tab") << u""_s << u"tab"_s << true;
        QTest::newRow("empty, Enter stays") << u""_s << u"enter"_s << false;
    }

    void leavingTheBox()
    {
        QFETCH(QString, text);
        QFETCH(QString, way);
        QFETCH(bool, leaves);
        ScriptedWindow drill;
        QCOMPARE(drill.start(), QString());
        drill.poseProblem(3, 4);
        // 1 is wrong for 4. With × on the screen first, a mark that was cleared or replaced on
        // leaving would show.
        drill.answer(u"1"_s);
        QCOMPARE(drill.mark->text(), u"×"_s);
        drill.type(text);
        QCOMPARE(Steps::take(drill, way), QString());

        // nothing is judged on leaving: the mark of the last judgement stays
        QCOMPARE(drill.mark->text(), u"×"_s);
        QCOMPARE(drill.form.rangeLimit, 10);
        QCOMPARE(drill.judge->isVisible(), true);
        // With 出題 hidden, Tab, Shift+Tab and Enter all lead to 判定.
        if (leaves) {
            QCOMPARE(drill.focus(), drill.judge);
            QCOMPARE(drill.box->text(), text);
        } else {
            // A refused text is removed, and the focus is back in the box.
            QCOMPARE(drill.focus(), drill.box);
            QCOMPARE(drill.box->text(), text.isEmpty() ? text : u""_s);
        }
    }

    void theBoxEmptiesOnGainingTheFocus()
    {
        ScriptedWindow drill;
        QCOMPARE(drill.start(), QString());
        drill.poseProblem(2, 5);
        drill.type(u"12"_s);
        // a click into the box that already has the focus changes nothing
        drill.click(drill.box);
        QCOMPARE(drill.box->text(), u"12"_s);
        // Enter only moves to 判定; the empty mark below shows that nothing was judged.
        drill.key(Qt::Key_Return);
        QCOMPARE(drill.focus(), drill.judge);
        QCOMPARE(drill.box->text(), u"12"_s);
        QCOMPARE(drill.mark->text(), u""_s);
        // Three ways back follow, each of which must empty the box: Shift+Tab, Tab going round,
        // and a click.
        drill.key(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(drill.focus(), drill.box);
        QCOMPARE(drill.box->text(), u""_s);
        drill.type(u"7"_s);
        drill.key(Qt::Key_Tab);
        drill.key(Qt::Key_Tab);
        QCOMPARE(drill.focus(), drill.box);
        QCOMPARE(drill.box->text(), u""_s);
        drill.type(u"9"_s);
        drill.key(Qt::Key_Tab);
        drill.click(drill.box);
        QCOMPARE(drill.focus(), drill.box);
        QCOMPARE(drill.box->text(), u""_s);
    }

    void theAnsweredScreen()
    {
        ScriptedWindow drill;
        QCOMPARE(drill.start(), QString());
        drill.poseProblem(-3, -2);
        drill.answer(u"-2"_s);
        QCOMPARE(drill.mark->text(), u"○"_s);
        QCOMPARE(drill.focus(), drill.pose);
        QCOMPARE(drill.box->text(), u"-2"_s);

        // Tab from 出題 into the box removes the answer; Tab from the box skips the hidden 判定
        drill.key(Qt::Key_Tab);
        QCOMPARE(drill.focus(), drill.box);
        QCOMPARE(drill.box->text(), u""_s);
        // Enter cannot reach the hidden 判定: the box keeps its text and the focus
        drill.type(u"5"_s);
        drill.key(Qt::Key_Return);
        QCOMPARE(drill.focus(), drill.box);
        QCOMPARE(drill.box->text(), u"5"_s);
        QVERIFY(!drill.judge->isVisible());
        QCOMPARE(drill.mark->text(), u"○"_s);
        // a value the box refuses keeps 出題 from acting, by click as by key
        drill.type(u"000"_s);
        // 5 has become 5000, which is above 999.
        drill.click(drill.pose);
        QCOMPARE(drill.focus(), drill.box);
        QCOMPARE(drill.box->text(), u""_s);
        QCOMPARE(drill.form.questionNo, 1);
        QVERIFY(drill.pose->isVisible());
        // the drill goes on: Shift+Tab reaches 出題 and Enter poses, without 判定 taking the
        // focus it was asked for before
        drill.key(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(drill.focus(), drill.pose);
        drill.poseProblem(1, 1);
        QCOMPARE(drill.number->text(), u"第2問"_s);
        QCOMPARE(drill.focus(), drill.box);
    }

    void aDrillByKeyboardAlone()
    {
        DrillWindow drill;
        QCOMPARE(drill.start(), QString());
        for (int n = 1; n <= 8; ++n) {
            // 出題 has the focus at the start and after each right answer, so Enter poses.
            drill.key(Qt::Key_Return);
            QCOMPARE(drill.number->text(), u"第%1問"_s.arg(n));
            QCOMPARE(drill.focus(), drill.box);
            const std::optional<Problem> problem = readProblem(drill.problem->text());
            QVERIFY2(problem, qPrintable(drill.problem->text()));
            const int quotient = problem->quotient();
            if (n % 3 == 0) {
                // a wrong try first: the same problem stays under the same number
                drill.answer(QString::number(quotient + 1));
                QCOMPARE(drill.mark->text(), u"×"_s);
                QCOMPARE(drill.number->text(), u"第%1問"_s.arg(n));
            }
            drill.type(QString::number(quotient));
            // The first key moves from the box to 判定, the second presses it: Enter for odd n,
            // Space for even.
            drill.key(Qt::Key_Return);
            drill.key(n % 2 ? Qt::Key_Return : Qt::Key_Space);
            QCOMPARE(drill.mark->text(), u"○"_s);
            // The wrong tries add nothing: the range is 18 after the eighth problem.
            QCOMPARE(drill.form.rangeLimit, 10 + n);
            QCOMPARE(drill.focus(), drill.pose);
        }
    }

    void aDrillByMouseAlone()
    {
        ScriptedWindow drill;
        QCOMPARE(drill.start(), QString());
        // The third number is the range in force when the draw is taken: 10 here, 11 after the
        // right answer below.
        drill.random->queue(-5, 3, 10);
        drill.click(drill.pose);
        QCOMPARE(drill.problem->text(), u"(-15)÷(-5)＝"_s);
        // an empty box judged by a click
        drill.click(drill.judge);
        QCOMPARE(drill.mark->text(), u"？"_s);
        QCOMPARE(drill.focus(), drill.box);
        drill.type(u"4"_s);
        drill.click(drill.judge);
        QCOMPARE(drill.mark->text(), u"×"_s);
        drill.click(drill.box);
        drill.type(u"3"_s);
        drill.click(drill.judge);
        QCOMPARE(drill.mark->text(), u"○"_s);
        QCOMPARE(drill.box->text(), u"3"_s);
        drill.random->queue(2, -1, 11);
        drill.click(drill.pose);
        QCOMPARE(drill.problem->text(), u"(-2)÷(+2)＝"_s);
        QCOMPARE(drill.number->text(), u"第2問"_s);
        QCOMPARE(drill.box->text(), u""_s);
    }

    void switchingToAnotherWindowKeepsTheBox()
    {
        ScriptedWindow drill;
        QCOMPARE(drill.start(), QString());
        drill.poseProblem(3, 3);
        // Tab would refuse 1000 and empty the box. Changing windows must do neither, though the
        // box loses the focus then too.
        drill.type(u"1000"_s);
        QWidget other;
        QCOMPARE(drill.switchAwayAndBack(other), QString());
        QCOMPARE(drill.focus(), drill.box);
        QCOMPARE(drill.box->text(), u"1000"_s);
    }

    // At the widest range and the highest problem number both stop where they are: no wrapping
    // to a negative number, no endless search for a problem, and problems as well formed as ever.
    void countersStopAtTheirLimits()
    {
        DrillWindow drill(std::make_unique<SeededRandom>(99));
        QCOMPARE(drill.start(), QString());
        // The first problem reaches 32767, and the seven after it must stay there.
        drill.form.questionNo = 32766;
        drill.form.rangeLimit = 32767;
        // Only for the line printed at the end; no time limit is checked.
        QElapsedTimer clock;
        clock.start();
        int nonZeroDividends = 0;
        const int problems = 8;
        for (int i = 0; i < problems; ++i) {
            // the widest range needs tens of thousands of attempts per problem
            drill.key(Qt::Key_Return);
            QCOMPARE(drill.focus(), drill.box);
            QCOMPARE(drill.number->text(), u"第32767問"_s);
            QCOMPARE(drill.form.questionNo, 32767);
            const std::optional<Problem> problem = readProblem(drill.problem->text());
            QVERIFY2(problem, qPrintable(drill.problem->text()));
            QVERIFY(std::abs(problem->dividend) <= 150);
            nonZeroDividends += problem->dividend != 0;
            // Every second problem gets a wrong try first. The answers can always be typed: with
            // the dividend within 150 the quotient is too, far below the 999 the box allows.
            if (i % 2) {
                drill.answer(QString::number(problem->quotient() - 1));
                QCOMPARE(drill.mark->text(), u"×"_s);
            }
            drill.answer(QString::number(problem->quotient()));
            QCOMPARE(drill.mark->text(), u"○"_s);
            QCOMPARE(drill.focus(), drill.pose);
            // One more would make it 32768, which a signed 16-bit number cannot hold.
            QCOMPARE(drill.form.rangeLimit, 32767);
        }
        qInfo("widest range: %d problems in %.2f s, %d with a dividend other than 0", problems,
            double(clock.elapsed()) / 1000, nonZeroDividends);
    }
};

// Makes the QApplication and runs the slots. The class is declared in a source file, so its moc
// output has to be included after it.
QTEST_MAIN(DrillTest)
#include "tst_drill.moc"
