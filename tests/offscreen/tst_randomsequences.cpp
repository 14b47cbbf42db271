// Random sequences of what a pupil can do to the drill's window, checked after every step against
// what must hold on every path. A failing sequence is cut down to the fewest actions that still
// fail and printed as a row for the regression table at the end of this file.

#include "actions.h"
#include "invariants.h"
#include "oracle.h"
#include "shrinking.h"
#include "statedwindow.h"
#include "watchdog.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <random>

using namespace Qt::StringLiterals;
using namespace DrillScreen;
using namespace Sequence;

Q_DECLARE_METATYPE(std::optional<double>)

// The offscreen plugin says so each time a menu opens; on a real screen a menu does both.
static QtMessageHandler passOn = nullptr;
static void dropOffscreenLimits(
    QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message == u"This plugin does not support raise()"_s
        || message == u"This plugin does not support grabbing the keyboard"_s)
        return;
    passOn(type, context, message);
}

struct Outcome
{
    QString fault; // empty when every step passed
    int failedAt = -1;
};

class RandomSequencesTest : public QObject
{
    Q_OBJECT

private:
    Outcome replay(std::uint32_t seed, const Actions &actions)
    {
        CheckedWindow drill(seed, elsewhere);
        if (QString fault = drill.start(); !fault.isEmpty())
            return {fault, 0};
        for (int i = 0; i < actions.size(); ++i) {
            watchdog.step(seed, i);
            if (QString fault = drill.perform(actions.at(i)); !fault.isEmpty())
                return {fault, i};
        }
        return {};
    }

    Actions shrink(std::uint32_t seed, const Actions &actions)
    {
        return Sequence::shrink(actions,
            [&](const Actions &candidate) { return !replay(seed, candidate).fault.isEmpty(); });
    }

    QString report(std::uint32_t seed, const Actions &actions)
    {
        const Actions shortest = shrink(seed, actions);
        const Outcome outcome = replay(seed, shortest);
        return u"seed %1 fails after %2 actions; cut down to %3: %4\n    %5"_s.arg(seed)
            .arg(actions.size())
            .arg(shortest.size())
            .arg(outcome.fault, sourceFor(seed, shortest));
    }

    static int fromEnvironment(const char *name, int fallback)
    {
        bool ok = false;
        const int value = qEnvironmentVariableIntValue(name, &ok);
        return ok ? value : fallback;
    }

    Watchdog watchdog;
    QWidget elsewhere;

private slots:
    void initTestCase()
    {
        passOn = qInstallMessageHandler(dropOffscreenLimits);
        elsewhere.setWindowTitle(u"another program"_s);
        elsewhere.resize(120, 80);
        elsewhere.move(500, 400);
    }

    // RELIABILITY_SEQUENCES and RELIABILITY_SEED run more or other sequences than CI does. Left
    // alone, it runs on past its share until every pair of actions has met every screen.
    void randomSequences()
    {
        const int share = fromEnvironment("RELIABILITY_SEQUENCES", 2000);
        const bool untilCovered = qEnvironmentVariableIsEmpty("RELIABILITY_SEQUENCES");
        const auto firstSeed = std::uint32_t(fromEnvironment("RELIABILITY_SEED", 1));
        static constexpr std::array<double, 3> sensibleShares {0.0, 0.35, 0.7};
        Coverage coverage;
        int sequences = 0;
        qint64 steps = 0;
        int rightAnswers = 0;
        QElapsedTimer clock;
        clock.start();
        while (sequences < share
            || (untilCovered && coverage.covered() < Coverage::possible()
                && sequences < 4 * share)) {
            const std::uint32_t seed = firstSeed + std::uint32_t(sequences++);
            std::mt19937 random(seed);
            const double sensibleShare = sensibleShares[size_t(random() % 3)];
            const int length = 1 + int(random() % 60);
            Actions actions;
            QString fault;
            {
                CheckedWindow drill(seed, elsewhere);
                fault = drill.start();
                std::optional<Screen> before = drill.screen();
                for (int i = 0; i < length && fault.isEmpty(); ++i) {
                    watchdog.step(seed, i);
                    const Action action = next(random, sensibleShare, drill.situation());
                    if (!actions.isEmpty() && before)
                        coverage.add(*before, actions.constLast().kind, action.kind);
                    actions << action;
                    before = drill.screen();
                    fault = drill.perform(action);
                    ++steps;
                }
                rightAnswers += drill.rights;
            }
            if (!fault.isEmpty())
                QFAIL(qPrintable(report(seed, actions)));
        }
        std::printf("random sequences: %d sequences, %lld steps, %d right answers, in %.1f s\n",
            sequences, steps, rightAnswers, double(clock.elapsed()) / 1000);
        std::printf("pairs of actions by screen: %d of %d covered\n", coverage.covered(),
            Coverage::possible());
        const QStringList missing = coverage.missing();
        if (!missing.isEmpty() && untilCovered)
            QFAIL(qPrintable(u"pairs never tried: "_s + missing.mid(0, 20).join(u"; "_s)));
    }

    // The checks are only worth something if they can fail: a broken state must be reported,
    // and cut down to the action that broke it.
    void brokenStateIsCaughtAndCutDown()
    {
        Actions actions;
        std::mt19937 random(7);
        for (int i = 0; i < 30; ++i)
            actions << draw(random, Kind(random() % kindCount));
        QVERIFY(replay(7, actions).fault.isEmpty());
        actions.insert(17, {Kind::Tamper});
        const Outcome outcome = replay(7, actions);
        QCOMPARE(outcome.failedAt, 17);
        QVERIFY2(outcome.fault.startsWith(u"rangeLimit"_s), qPrintable(outcome.fault));
        const Actions shortest = shrink(7, actions);
        QCOMPARE(shortest.size(), 1);
        QCOMPARE(shortest.constFirst().kind, Kind::Tamper);
        QCOMPARE(sourceFor(7, shortest),
            uR"(QTest::newRow("seed 7") << 7u << Actions {{Kind::Tamper}};)"_s);
    }

    void printedRowsReadBack_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << u"12"_s;
        QTest::newRow("quote and backslash") << u"\"\\"_s;
        QTest::newRow("full width") << u"－１２"_s;
        QTest::newRow("outside the BMP") << u"\U0001F600"_s;
        QTest::newRow("long") << u"1２a－. "_s.repeated(834);
        QTest::newRow("long with a sign") << u"-"_s + u"1"_s.repeated(400);
    }

    // A printed row must say exactly what was typed, or the regression table replays another
    // sequence than the one that failed.
    void printedRowsReadBack()
    {
        QFETCH(QString, text);
        const QString source = sourceFor(text);
        if (text.size() > 40)
            QVERIFY2(source.size() < 80, qPrintable(source));
        // read the C++ literal back the way the compiler would
        static const QRegularExpression part(
            u"u\"((?:[^\"\\\\]|\\\\.)*)\"_s(?:\\.repeated\\((\\d+)\\))?"_s);
        QString read;
        for (const QRegularExpressionMatch &m : part.globalMatch(source)) {
            QString piece;
            const QString body = m.captured(1);
            for (qsizetype i = 0; i < body.size(); ++i) {
                if (body.at(i) != u'\\') {
                    piece += body.at(i);
                } else if (body.at(i + 1) == u'u') {
                    piece += QChar(char16_t(body.mid(i + 2, 4).toUInt(nullptr, 16)));
                    i += 5;
                } else if (body.at(i + 1) == u'U') {
                    const char32_t code = body.mid(i + 2, 8).toUInt(nullptr, 16);
                    piece += QString::fromUcs4(&code, 1);
                    i += 9;
                } else {
                    piece += body.at(i + 1);
                    i += 1;
                }
            }
            read += m.captured(2).isEmpty() ? piece : piece.repeated(m.captured(2).toInt());
        }
        QCOMPARE(read, text);
    }

    void actionsReachTheWindow_data()
    {
        QTest::addColumn<Actions>("actions");
        QTest::addColumn<int>("questionNo");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("mark");
        const Action pose {Kind::Enter};
        const Action right {Kind::TypeRight, u"plain"_s};
        QTest::newRow("click 出題")
            << Actions {{Kind::ClickPose}} << 1 << u""_s << u"Text1"_s << u""_s;
        QTest::newRow("Space on 出題")
            << Actions {{Kind::Space}} << 1 << u""_s << u"Text1"_s << u""_s;
        QTest::newRow("keypad Enter on 出題")
            << Actions {{Kind::KeypadEnter}} << 1 << u""_s << u"Text1"_s << u""_s;
        QTest::newRow("double click on 出題 lands on nothing the second time")
            << Actions {{Kind::DoubleClick, {}, Stated::pose.center()}} << 1 << u""_s << u"Text1"_s
            << u""_s;
        QTest::newRow("click where the box will be")
            << Actions {{Kind::ClickBox}} << 0 << u""_s << u"Command1"_s << u""_s;
        QTest::newRow("typing on 出題 does nothing but a blank")
            << Actions {{Kind::Type, u"12a"_s}} << 0 << u""_s << u"Command1"_s << u""_s;
        QTest::newRow("typed") << Actions {pose, {Kind::Type, u"1２\u3000\U0001F600"_s}} << 1
                               << u"1２\u3000\U0001F600"_s << u"Text1"_s << u""_s;
        QTest::newRow("pasted") << Actions {pose, {Kind::Paste, u"１０００"_s}} << 1
                                << u"１０００"_s << u"Text1"_s << u""_s;
        QTest::newRow("committed") << Actions {pose, {Kind::Commit, u"－１２"_s}} << 1
                                   << u"－１２"_s << u"Text1"_s << u""_s;
        QTest::newRow("select all and rub out")
            << Actions {pose, {Kind::Type, u"123"_s}, {Kind::SelectAll}, {Kind::Backspace}} << 1
            << u""_s << u"Text1"_s << u""_s;
        QTest::newRow("undo") << Actions {pose, {Kind::Type, u"45"_s}, {Kind::Undo}} << 1 << u""_s
                              << u"Text1"_s << u""_s;
        QTest::newRow("Enter goes to 判定")
            << Actions {pose, right, {Kind::Enter}} << 1 << u"RIGHT"_s << u"Command2"_s << u""_s;
        QTest::newRow("right by Enter twice") << Actions {pose, right, {Kind::Enter}, {Kind::Enter}}
                                              << 1 << u"RIGHT"_s << u"Command1"_s << u"○"_s;
        QTest::newRow("right by a click on 判定")
            << Actions {pose, {Kind::TypeRight, u"wide"_s}, {Kind::ClickJudge}} << 1 << u"RIGHT"_s
            << u"Command1"_s << u"○"_s;
        QTest::newRow("wrong") << Actions {pose, {Kind::TypeWrong, u"1"_s}, {Kind::ClickJudge}} << 1
                               << u""_s << u"Text1"_s << u"×"_s;
        QTest::newRow("empty") << Actions {pose, {Kind::ClickJudge}} << 1 << u""_s << u"Text1"_s
                               << u"？"_s;
        QTest::newRow("refused by Tab")
            << Actions {pose, {Kind::TypeRefused, u"1000"_s}, {Kind::Tab}} << 1 << u""_s
            << u"Text1"_s << u""_s;
        QTest::newRow("refused click on 判定")
            << Actions {pose, {Kind::TypeRefused, u"999.5"_s}, {Kind::ClickJudge}} << 1 << u""_s
            << u"Text1"_s << u""_s;
        QTest::newRow("Tab from 判定 empties the box") << Actions {pose, right, {Kind::Enter},
            {Kind::Tab}} << 1 << u""_s << u"Text1"_s << u""_s;
        QTest::newRow("Shift+Tab from 判定")
            << Actions {pose, right, {Kind::Enter}, {Kind::BackTab}} << 1 << u""_s << u"Text1"_s
            << u""_s;
        QTest::newRow("switching away keeps a refused value")
            << Actions {pose, {Kind::TypeRefused, u"5000"_s}, {Kind::SwitchAway}} << 1 << u"5000"_s
            << u"Text1"_s << u""_s;
        QTest::newRow("holding Enter judges, then poses the next")
            << Actions {pose, right, {Kind::HoldEnter}} << 2 << u""_s << u"Text1"_s << u""_s;
        QTest::newRow("cut and paste through the box's menu")
            << Actions {pose, {Kind::Type, u"34"_s}, {Kind::SelectAll},
                   {Kind::ContextMenu, u"edit-cut"_s, Stated::box.center()},
                   {Kind::ContextMenu, u"edit-paste"_s, Stated::box.center()}}
            << 1 << u"34"_s << u"Text1"_s << u""_s;
        QTest::newRow("a right click on the box takes the focus from 判定")
            << Actions {pose, right, {Kind::Enter},
                   {Kind::ContextMenu, u"escape"_s, Stated::box.center()}}
            << 1 << u""_s << u"Text1"_s << u""_s;
        QTest::newRow("pressed on 判定, released on the box")
            << Actions {pose, right, {Kind::Drag, {}, Stated::judge.center(), Stated::box.center()}}
            << 1 << u"RIGHT"_s << u"Command2"_s << u""_s;
        QTest::newRow("click on the box after a right answer")
            << Actions {pose, right, {Kind::ClickJudge}, {Kind::ClickBox}} << 1 << u""_s
            << u"Text1"_s << u"○"_s;
    }

    // Each action has its effect through the window system: a harness that silently did nothing
    // would let every random sequence pass.
    void actionsReachTheWindow()
    {
        QFETCH(Actions, actions);
        QFETCH(int, questionNo);
        QFETCH(QString, box);
        QFETCH(QString, focus);
        QFETCH(QString, mark);
        CheckedWindow drill(11, elsewhere);
        QCOMPARE(drill.start(), QString());
        QString right;
        for (const Action &action : actions) {
            QCOMPARE(drill.perform(action), QString());
            if (std::optional<Problem> problem = readProblem(drill.problem->text()))
                right = QString::number(problem->quotient());
        }
        QCOMPARE(drill.form.questionNo, questionNo);
        const QString typed = drill.box->text();
        if (box == u"RIGHT"_s)
            QCOMPARE(meantNumber(typed), std::optional(right.toDouble()));
        else
            QCOMPARE(typed, box);
        QCOMPARE(drill.focus()->objectName(), focus);
        QCOMPARE(drill.mark->text(), mark);
    }

    void takenDownOnAnyScreen_data()
    {
        QTest::addColumn<Actions>("actions");
        const Action pose {Kind::Enter};
        const Action right {Kind::TypeRight, u"plain"_s};
        const Action refused {Kind::TypeRefused, u"1000"_s};
        QTest::newRow("start") << Actions {};
        QTest::newRow("asking") << Actions {pose};
        QTest::newRow("asking, on 判定") << Actions {pose, right, {Kind::Enter}};
        QTest::newRow("answered") << Actions {pose, right, {Kind::Enter}, {Kind::Enter}};
        QTest::newRow("answered, in the box")
            << Actions {pose, right, {Kind::Enter}, {Kind::Enter}, {Kind::ClickBox}};
        QTest::newRow("holding a refused value") << Actions {pose, refused};
        QTest::newRow("refused, and again") << Actions {pose, refused, {Kind::Tab}, refused};
    }

    // The window goes while shown, active and focused, as when the program is ended from outside:
    // the focus leaves it as it is taken apart. Under the sanitizers a handler that still runs on
    // the half-destroyed window is reported.
    void takenDownOnAnyScreen()
    {
        QFETCH(Actions, actions);
        auto drill = std::make_unique<CheckedWindow>(5, elsewhere);
        QCOMPARE(drill->start(), QString());
        for (const Action &action : actions)
            QCOMPARE(drill->perform(action), QString());
        QVERIFY(QApplication::focusWidget());
        drill.reset();
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::focusWidget(), nullptr);
        const QWidgetList windows = QApplication::topLevelWidgets();
        QVERIFY(std::none_of(windows.cbegin(), windows.cend(),
            [](QWidget *window) { return qobject_cast<Form1 *>(window); }));
    }

    // The oracle by which the sequences judge answers, against values worked out by hand.
    void oracleReadsWhatIsTyped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<double>>("value");
        const auto is = [](double value) { return std::optional(value); };
        QTest::newRow("empty") << u""_s << is(0);
        QTest::newRow("plain") << u"12"_s << is(12);
        QTest::newRow("negative") << u"-7"_s << is(-7);
        QTest::newRow("plus") << u"+7"_s << is(7);
        QTest::newRow("full width") << u"－１２"_s << is(-12);
        QTest::newRow("minus sign U+2212") << u"\u22125"_s << is(-5);
        QTest::newRow("long-vowel mark") << u"ー４"_s << is(-4);
        QTest::newRow("half-width long-vowel mark") << u"ｰ4"_s << is(-4);
        QTest::newRow("long-vowel mark before a point") << u"ー．５"_s << is(-0.5);
        QTest::newRow("long-vowel mark alone") << u"ー"_s << is(0);
        QTest::newRow("long-vowel mark then blank") << u"ー\u3000５"_s << is(0);
        QTest::newRow("long-vowel mark after the number") << u"５ー"_s << is(5);
        QTest::newRow("two long-vowel marks") << u"ーー５"_s << is(0);
        QTest::newRow("long-vowel mark and minus") << u"ー\u22125"_s << is(0);
        QTest::newRow("hyphen U+2010") << u"\u20103"_s << is(-3);
        QTest::newRow("non-breaking hyphen U+2011") << u"\u20113"_s << is(-3);
        QTest::newRow("figure dash U+2012") << u"\u20123"_s << is(-3);
        QTest::newRow("en dash U+2013") << u"\u20133"_s << is(-3);
        QTest::newRow("em dash U+2014") << u"\u20143"_s << is(-3);
        QTest::newRow("horizontal bar U+2015") << u"\u2015３"_s << is(-3);
        QTest::newRow("small hyphen-minus U+FE63") << u"\uFE633"_s << is(-3);
        QTest::newRow("double vertical line U+2016 is no sign") << u"\u20163"_s << is(0);
        QTest::newRow("katakana middle dot is no sign") << u"・３"_s << is(0);
        QTest::newRow("wave dash is no sign") << u"〜３"_s << is(0);
        QTest::newRow("blanks first") << u" \u3000７"_s << is(7);
        QTest::newRow("point") << u"３．５"_s << is(3.5);
        QTest::newRow("point without digits after") << u"8."_s << is(8);
        QTest::newRow("point first") << u".5"_s << is(0.5);
        QTest::newRow("a letter ends it") << u"1000abc"_s << is(1000);
        QTest::newRow("a blank ends it") << u" 4 "_s << is(4);
        QTest::newRow("trailing yen") << u"12円"_s << is(12);
        QTest::newRow("sign then blank") << u"- 5"_s << is(0);
        QTest::newRow("two signs") << u"-+5"_s << is(0);
        QTest::newRow("letters") << u"ax"_s << is(0);
        QTest::newRow("line break first") << u"\n3"_s << is(3);
        QTest::newRow("above 999") << u"999.5"_s << is(999.5);
        QTest::newRow("four hundred nines")
            << u"9"_s.repeated(400) << is(std::numeric_limits<double>::infinity());
        QTest::newRow("vanishing fraction") << u"0."_s + u"0"_s.repeated(399) + u"1"_s << is(0);
        QTest::newRow("outside the BMP") << u"\U0001F6007"_s << is(0);
        QTest::newRow("a character the table lacks") << u"1\u00BD"_s << std::optional<double>();
    }

    void oracleReadsWhatIsTyped()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<double>, value);
        QCOMPARE(meantNumber(text), value);
    }

    // Every way the sequences write a right answer means that answer to the oracle, and each
    // minus form is typed as itself: a way that wrote another number, or dropped its minus form,
    // would leave the program's reading of it untried.
    void answersWrittenEveryWay_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<double>("value");
        QStringList styles {u"plain"_s, u"blank"_s, u"ideographic"_s, u"point"_s, u"trailing"_s,
            u"plus"_s, u"wide"_s, u"long vowel"_s};
        for (const QString &minus : minusForms)
            styles << u"minus "_s + minus;
        for (const QString &style : std::as_const(styles))
            for (double value : {-150.0, -7.0, 0.0, 12.0})
                QTest::addRow("%s, %g", qPrintable(sourceFor(style)), value) << style << value;
    }

    void answersWrittenEveryWay()
    {
        QFETCH(QString, style);
        QFETCH(double, value);
        const QString written = writeAnswer(value, style);
        QCOMPARE(meantNumber(written), std::optional(value));
        if (style.startsWith(u"minus "_s) && value < 0)
            QVERIFY2(written.startsWith(style.mid(6)), qPrintable(sourceFor(written)));
        if (style == u"long vowel"_s && value < 0)
            QVERIFY2(written.startsWith(u'ー'), qPrintable(sourceFor(written)));
    }

    void regressions_data()
    {
        QTest::addColumn<std::uint32_t>("seed");
        QTest::addColumn<Actions>("actions");
        // Sequences that once failed, or that reach a corner the random ones rarely do.
        QTest::newRow("refused click on 判定, then closing the problem with Enter")
            << 1u
            << Actions {{Kind::Enter}, {Kind::TypeRefused, u"1000"_s}, {Kind::ClickJudge},
                   {Kind::TypeRight, u"plain"_s}, {Kind::Enter}, {Kind::Enter}};
        QTest::newRow("refused click on 出題 after a right answer")
            << 2u
            << Actions {{Kind::Enter}, {Kind::TypeRight, u"wide"_s}, {Kind::ClickJudge},
                   {Kind::ClickBox}, {Kind::Paste, u"9"_s.repeated(400)}, {Kind::ClickPose},
                   {Kind::DoubleClick, {}, Stated::pose.center()}};
        QTest::newRow("switching away with a refused value in the box")
            << 3u
            << Actions {{Kind::Space}, {Kind::TypeRefused, u" 5000"_s}, {Kind::SwitchAway},
                   {Kind::Tab}, {Kind::HoldEnter}};
    }

    void regressions()
    {
        QFETCH(std::uint32_t, seed);
        QFETCH(Actions, actions);
        const Outcome outcome = replay(seed, actions);
        QVERIFY2(outcome.fault.isEmpty(),
            qPrintable(u"step %1: %2"_s.arg(outcome.failedAt).arg(outcome.fault)));
    }
};

QTEST_MAIN(RandomSequencesTest)
#include "tst_randomsequences.moc"