// Random sequences of what a pupil can do to the drill's window, checked after every step against
// what must hold on every path. A failing sequence is cut down to the fewest actions that still
// fail and printed as a row for the regression table at the end of this file.

#include "drillscreen.h"
#include "statedwindow.h"
#include "numbertext.h"
#include "pupil.h"
#include "seededrandom.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QMenu>
#include <QTest>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>

using namespace Qt::StringLiterals;
using namespace DrillScreen;

enum class Kind {
    ClickPose, // a click where 出題 stands, whatever lies there now
    ClickJudge, // likewise where 判定 stands
    ClickBox, // likewise where the answer box stands
    ClickAt, // a click at any point of the window
    DoubleClick,
    Drag, // pressed at one point, released at another
    ContextMenu, // a right click, then an item of whatever menu opens, or Escape
    Tab,
    BackTab,
    Enter,
    KeypadEnter,
    HoldEnter,
    Space,
    Escape,
    Backspace,
    SelectAll,
    Undo,
    TypeRight, // the right answer to the problem on screen, written in some way
    TypeWrong, // the right answer plus `text`
    TypeRefused, // a value beyond 999
    Type, // any characters
    Paste,
    Commit, // text from an input method: composed, then committed
    SwitchAway, // to another window and back
    Count,
    // Not drawn: breaks the drill's state so that the checks and the cutting down can be tried.
    Tamper = Count,
};
constexpr int kindCount = int(Kind::Count);

static constexpr std::array<const char *, kindCount + 1> kindNames {"ClickPose", "ClickJudge",
    "ClickBox", "ClickAt", "DoubleClick", "Drag", "ContextMenu", "Tab", "BackTab", "Enter",
    "KeypadEnter", "HoldEnter", "Space", "Escape", "Backspace", "SelectAll", "Undo", "TypeRight",
    "TypeWrong", "TypeRefused", "Type", "Paste", "Commit", "SwitchAway", "Tamper"};

struct Action
{
    Kind kind;
    QString text = {};
    QPoint at = {};
    QPoint to = {};
};
Q_DECLARE_METATYPE(Action)

using Actions = QList<Action>;

// The answer written in one of the ways a pupil may write it; all read as the same number.
static QString writeAnswer(double value, const QString &style)
{
    QString plain = QString::number(value, 'g', 17);
    if (style == u"blank"_s)
        return u" "_s + plain;
    if (style == u"ideographic"_s)
        return u"\u3000"_s + plain;
    if (style == u"point"_s)
        return plain.contains(u'.') ? plain : plain + u".0"_s;
    if (style == u"trailing"_s)
        return plain + u"円"_s;
    if (style == u"plus"_s)
        return value >= 0 ? u"+"_s + plain : plain;
    if (style == u"wide"_s) {
        for (QChar &c : plain) {
            if (c.isDigit())
                c = QChar(c.unicode() - u'0' + u'０');
            else if (c == u'-')
                c = u'－';
            else if (c == u'.')
                c = u'．';
        }
    }
    return plain;
}

// C++ source for a text: plain where it can be, a repeated unit where the text is long.
static QString sourceFor(const QString &text)
{
    const auto literal = [](const QString &part) {
        QString out = u"u\""_s;
        const QList<uint> codes = part.toUcs4();
        for (uint code : codes) {
            if (code >= 0x20 && code < 0x7f && code != '"' && code != '\\')
                out += QChar(char16_t(code));
            else if (code < 0x10000)
                out += u"\\u%1"_s.arg(code, 4, 16, QChar(u'0'));
            else
                out += u"\\U%1"_s.arg(code, 8, 16, QChar(u'0'));
        }
        return out + u"\"_s"_s;
    };
    if (text.size() > 40) {
        for (int prefix = 0; prefix <= 2; ++prefix) {
            for (int unit = 1; unit <= 8; ++unit) {
                const qsizetype rest = text.size() - prefix;
                if (rest % unit != 0)
                    continue;
                const QString piece = text.mid(prefix, unit);
                if (piece.repeated(rest / unit) == text.mid(prefix)) {
                    const QString repeated = literal(piece) + u".repeated(%1)"_s.arg(rest / unit);
                    return prefix == 0 ? repeated
                                       : literal(text.left(prefix)) + u" + "_s + repeated;
                }
            }
        }
    }
    return literal(text);
}

static QString sourceFor(const Action &action)
{
    QString out = u"{Kind::"_s + QString::fromLatin1(kindNames[size_t(action.kind)]);
    if (!action.text.isEmpty() || !action.at.isNull() || !action.to.isNull())
        out += u", "_s + sourceFor(action.text);
    if (!action.at.isNull() || !action.to.isNull())
        out += u", {%1, %2}"_s.arg(action.at.x()).arg(action.at.y());
    if (!action.to.isNull())
        out += u", {%1, %2}"_s.arg(action.to.x()).arg(action.to.y());
    return out + u"}"_s;
}

static QString sourceFor(std::uint32_t seed, const Actions &actions)
{
    QStringList parts;
    for (const Action &action : actions)
        parts << sourceFor(action);
    return u"QTest::newRow(\"seed %1\") << %1u << Actions {%2};"_s.arg(seed).arg(
        parts.join(u", "_s));
}

// Aborts with the seed in hand if a step never comes back: a hang cannot be caught in the step.
class Watchdog
{
public:
    Watchdog()
        : thread([this] { watch(); })
    { }
    ~Watchdog()
    {
        {
            const std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        thread.join();
    }
    void step(std::uint32_t seed, int index)
    {
        const std::lock_guard lock(mutex);
        currentSeed = seed;
        currentStep = index;
        ++ticks;
    }

private:
    void watch()
    {
        std::unique_lock lock(mutex);
        std::uint64_t seen = ticks;
        while (!wake.wait_for(lock, std::chrono::seconds(60), [this] { return stopping; })) {
            if (ticks == seen) {
                std::fprintf(stderr,
                    "No step finished in 60 s: seed %u hangs at step %d "
                    "(replay with RELIABILITY_SEED=%u RELIABILITY_SEQUENCES=1)\n",
                    currentSeed, currentStep, currentSeed);
                std::fflush(stderr);
                std::abort();
            }
            seen = ticks;
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::uint64_t ticks = 0;
    std::uint32_t currentSeed = 0;
    int currentStep = 0;
    std::thread thread;
};

// One fresh window driven through one sequence, with what the pupil has seen so far.
class Session
{
public:
    Session(std::uint32_t seed, QWidget &elsewhere)
        : form(std::make_unique<SeededRandom>(seed))
        , c(form)
        , elsewhere(elsewhere)
    {
        QObject::connect(c.pose, &QPushButton::pressed, &hooks, [this] {
            rangeAtPose = form.rangeLimit;
            pressedWithFocus(c.pose);
        });
        QObject::connect(c.pose, &QPushButton::clicked, &hooks, [this] { posed(); });
        QObject::connect(c.judge, &QPushButton::pressed, &hooks, [this] {
            pressedWithFocus(c.judge);
            typedAtJudge = c.box->text();
            problemAtJudge = c.problem->text();
        });
        QObject::connect(c.judge, &QPushButton::clicked, &hooks, [this] { judged(); });
        QObject::connect(
            qApp, &QApplication::focusChanged, &hooks, [this](QWidget *from, QWidget *to) {
                if (to == c.box && from && from->window() == &form && !c.box->text().isEmpty())
                    note(u"the box gained the focus from %1 still holding \"%2\""_s.arg(
                        from->objectName(), c.box->text().left(20)));
            });
    }

    QString start()
    {
        if (!c.complete())
            return u"a control is missing"_s;
        form.show();
        form.activateWindow();
        if (!QTest::qWaitForWindowActive(&form))
            return u"the window never became active"_s;
        return check();
    }

    std::optional<Screen> screen() const
    {
        QString ignored;
        return classify(c, &ignored);
    }
    const Controls &controls() const { return c; }
    const Form1 &window() const { return form; }
    bool focusInBox() const { return QApplication::focusWidget() == c.box; }
    bool boxEmpty() const { return c.box->text().isEmpty(); }

    QString perform(const Action &action)
    {
        switch (action.kind) {
        case Kind::ClickPose:
            Pupil::click(form, Pupil::centre(Stated::pose));
            break;
        case Kind::ClickJudge:
            Pupil::click(form, Pupil::centre(Stated::judge));
            break;
        case Kind::ClickBox:
            Pupil::click(form, Pupil::centre(Stated::box));
            break;
        case Kind::ClickAt:
            Pupil::click(form, action.at);
            break;
        case Kind::DoubleClick:
            Pupil::doubleClick(form, action.at);
            break;
        case Kind::Drag:
            QTest::mousePress(form.windowHandle(), Qt::LeftButton, {}, action.at);
            QTest::mouseMove(form.windowHandle(), action.to);
            QTest::mouseRelease(form.windowHandle(), Qt::LeftButton, {}, action.to);
            break;
        case Kind::ContextMenu:
            if (QString trouble = contextMenu(action); !trouble.isEmpty())
                return trouble;
            break;
        case Kind::Tab:
            Pupil::key(form, Qt::Key_Tab, u"\t"_s);
            break;
        case Kind::BackTab:
            Pupil::key(form, Qt::Key_Backtab, {}, Qt::ShiftModifier);
            break;
        case Kind::Enter:
            Pupil::key(form, Qt::Key_Return, u"\r"_s);
            break;
        case Kind::KeypadEnter:
            Pupil::key(form, Qt::Key_Enter, u"\r"_s, Qt::KeypadModifier);
            break;
        case Kind::HoldEnter:
            Pupil::hold(form, Qt::Key_Return, u"\r"_s, 3);
            break;
        case Kind::Space:
            Pupil::key(form, Qt::Key_Space, u" "_s);
            break;
        case Kind::Escape:
            Pupil::key(form, Qt::Key_Escape, u"\x1b"_s);
            break;
        case Kind::Backspace:
            Pupil::key(form, Qt::Key_Backspace, u"\b"_s);
            break;
        case Kind::SelectAll:
            Pupil::key(form, Qt::Key_A, {}, Qt::ControlModifier);
            break;
        case Kind::Undo:
            Pupil::key(form, Qt::Key_Z, {}, Qt::ControlModifier);
            break;
        case Kind::TypeRight:
            Pupil::type(form, writeAnswer(rightAnswer(), action.text));
            break;
        case Kind::TypeWrong:
            Pupil::type(form, writeAnswer(rightAnswer() + action.text.toDouble(), u"plain"_s));
            break;
        case Kind::TypeRefused:
        case Kind::Type:
            Pupil::type(form, action.text);
            break;
        case Kind::Paste:
            QGuiApplication::clipboard()->setText(action.text);
            Pupil::key(form, Qt::Key_V, {}, Qt::ControlModifier);
            break;
        case Kind::Commit:
            commit(action.text);
            break;
        case Kind::SwitchAway:
            elsewhere.show();
            elsewhere.activateWindow();
            if (!QTest::qWaitForWindowActive(&elsewhere))
                return u"the other window never became active"_s;
            form.activateWindow();
            if (!QTest::qWaitForWindowActive(&form))
                return u"the window never became active again"_s;
            elsewhere.hide();
            break;
        case Kind::Tamper:
            form.rangeLimit = qint16(form.rangeLimit + 7);
            break;
        }
        return check();
    }

    // Everything that must hold after any step on any path.
    QString check()
    {
        if (!fault.isEmpty())
            return fault;
        if (!form.isActiveWindow())
            return u"the window is no longer active"_s;

        QString why;
        const std::optional<Screen> shown = classify(c, &why);
        if (!shown)
            return u"impossible screen: "_s + why;
        if (*shown == Screen::Start && poses > 0)
            return u"back on the start screen after a problem"_s;
        if (*shown != Screen::Start && poses == 0)
            return u"a problem screen with no problem posed"_s;

        QWidget *focus = QApplication::focusWidget();
        if (!focusAllowed(c, *shown, focus))
            return u"the focus is on %1 on the %2 screen"_s.arg(
                focus ? focus->objectName() : u"nothing"_s,
                QString::fromLatin1(screenName(*shown)));

        const QString mark = c.mark->text();
        if (*shown == Screen::Asking && mark != u""_s && mark != u"×"_s && mark != u"？"_s)
            return u"mark \"%1\" while asking"_s.arg(mark);
        if (*shown == Screen::Answered && mark != u"○"_s)
            return u"mark \"%1\" after a right answer"_s.arg(mark);

        const int expectedNumber = std::min(poses, 32767);
        if (form.questionNo != expectedNumber)
            return u"questionNo %1 after %2 problems"_s.arg(form.questionNo).arg(poses);
        if (c.number->text() != u"第%1問"_s.arg(expectedNumber))
            return u"problem number shows \"%1\" after %2 problems"_s.arg(c.number->text())
                .arg(poses);
        const int expectedRange = std::min(10 + rights, 32767);
        if (form.rangeLimit != expectedRange || form.rangeLimit < widestRange)
            return u"rangeLimit %1 after %2 right answers"_s.arg(form.rangeLimit).arg(rights);
        widestRange = form.rangeLimit;

        if (poses > 0) {
            if (c.problem->text() != problemAtPose)
                return u"the problem changed from \"%1\" to \"%2\" without 出題"_s.arg(
                    problemAtPose, c.problem->text());
            const std::optional<Problem> problem = readProblem(c.problem->text());
            if (!problem || problem->divisor != form.divisor
                || problem->quotient() != form.quotient)
                return u"the problem on screen \"%1\" is not the one kept (%2, %3)"_s
                    .arg(c.problem->text())
                    .arg(form.divisor)
                    .arg(form.quotient);
        }
        if (focus != c.box && readNumber(c.box->text()) > 999)
            return u"the box let the focus go holding \"%1\""_s.arg(c.box->text().left(20));
        return {};
    }

    int rights = 0;

private:
    double rightAnswer() const
    {
        const std::optional<Problem> problem = readProblem(c.problem->text());
        return problem ? problem->quotient() : 1;
    }

    // The box's menu offers the editing commands by name; anything else that opens is left
    // with Escape.
    QString contextMenu(const Action &action)
    {
        QTest::mouseClick(form.windowHandle(), Qt::RightButton, {}, action.at);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return {};
        QAction *item = nullptr;
        for (QAction *candidate : menu->actions())
            if (candidate->objectName() == action.text)
                item = candidate;
        if (item && item->isEnabled())
            Pupil::click(*menu, menu->actionGeometry(item).center());
        for (int tries = 0; QApplication::activePopupWidget() && tries < 3; ++tries)
            Pupil::key(*QApplication::activePopupWidget(), Qt::Key_Escape, u"\x1b"_s);
        if (QApplication::activePopupWidget())
            return u"a menu stays open"_s;
        return {};
    }

    void commit(const QString &text)
    {
        QObject *target = QGuiApplication::focusObject();
        QInputMethodQueryEvent query(Qt::ImEnabled);
        if (!target || !QCoreApplication::sendEvent(target, &query)
            || !query.value(Qt::ImEnabled).toBool())
            return; // no input method offers itself where text cannot go
        QInputMethodEvent composing(text, {});
        QCoreApplication::sendEvent(target, &composing);
        QInputMethodEvent committed;
        committed.setCommitString(text);
        QCoreApplication::sendEvent(target, &committed);
        QCoreApplication::processEvents();
    }

    void note(const QString &what)
    {
        if (fault.isEmpty())
            fault = what;
    }

    // A button acts only once it holds the focus: a click that the box refused leaves the
    // focus in the box, and must not press the button either.
    void pressedWithFocus(QPushButton *button)
    {
        if (QApplication::focusWidget() != button)
            note(u"%1 pressed while %2 has the focus"_s.arg(button->text(),
                QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                            : u"nothing"_s));
    }

    void posed()
    {
        ++poses;
        problemAtPose = c.problem->text();
        const QString wrong = problemFault(problemAtPose, rangeAtPose);
        if (!wrong.isEmpty())
            note(wrong);
        if (!c.box->text().isEmpty() || !c.mark->text().isEmpty())
            note(u"a new problem with \"%1\" in the box and mark \"%2\""_s.arg(
                c.box->text().left(20), c.mark->text()));
        if (QApplication::focusWidget() != c.box)
            note(u"a new problem without the focus in the box"_s);
    }

    void judged()
    {
        if (!typedAtJudge.isEmpty() && readNumber(typedAtJudge) > 999)
            note(u"judged the refused value \"%1\""_s.arg(typedAtJudge.left(20)));
        const std::optional<Problem> problem = readProblem(problemAtJudge);
        if (!problem) {
            note(u"judged with no problem on screen"_s);
            return;
        }
        const QString expected = typedAtJudge.isEmpty()       ? u"？"_s
            : readNumber(typedAtJudge) == problem->quotient() ? u"○"_s
                                                              : u"×"_s;
        const QString mark = c.mark->text();
        if (mark != expected) {
            note(u"\"%1\" for %2 judged %3, not %4"_s.arg(
                typedAtJudge.left(20), problemAtJudge, mark, expected));
            return;
        }
        QWidget *focus = QApplication::focusWidget();
        if (mark == u"○"_s) {
            ++rights;
            if (c.box->text() != typedAtJudge || focus != c.pose)
                note(u"after a right answer the box holds \"%1\" and %2 has the focus"_s.arg(
                    c.box->text().left(20), focus ? focus->objectName() : u"nothing"_s));
        } else if (focus != c.box || (mark == u"×"_s && !c.box->text().isEmpty())) {
            note(u"after %1 the box holds \"%2\" and %3 has the focus"_s.arg(
                mark, c.box->text().left(20), focus ? focus->objectName() : u"nothing"_s));
        }
    }

    Form1 form;
    Controls c;
    QWidget &elsewhere;
    // made after the window, so gone before it: no check runs while the window is taken apart
    QObject hooks;

    QString fault;
    int poses = 0;
    int rangeAtPose = 0;
    int widestRange = 0;
    QString problemAtPose;
    QString typedAtJudge;
    QString problemAtJudge;
};

// The things a pupil may type, one character at a time: every kind of digit, sign, blank and
// letter that could reach the box, and characters outside the BMP.
static const QStringList typedCharacters {u"0"_s, u"1"_s, u"2"_s, u"5"_s, u"7"_s, u"9"_s, u"-"_s,
    u"+"_s, u" "_s, u"."_s, u","_s, u"a"_s, u"Z"_s, u"e"_s, u"x"_s, u"!"_s, u"("_s, u"０"_s,
    u"５"_s, u"９"_s, u"－"_s, u"＋"_s, u"．"_s, u"\u3000"_s, u"\u2212"_s, u"あ"_s, u"円"_s,
    u"\U0001F600"_s, u"\U0002000B"_s, u"\u0301"_s};

static const QStringList pastedTexts {u"1２a－. "_s.repeated(834), u"7"_s.repeated(5000),
    u"9"_s.repeated(400), u"-"_s + u"1"_s.repeated(400), u"0."_s + u"0"_s.repeated(399) + u"1"_s,
    u"－１２"_s, u"１０００"_s, u"\U0001F600\U0001F600"_s, u"\u3000７"_s, u"３．５"_s, u"12"_s,
    u"-0"_s, u"999.5"_s, u" 4 "_s, u"\n3"_s};

static const QStringList refusedTexts {u"1000"_s, u"99999"_s, u"999.5"_s, u"１０００"_s, u"+1000"_s,
    u" 5000"_s, u"1000abc"_s, u"9"_s.repeated(400)};

static const QStringList answerStyles {u"plain"_s, u"plain"_s, u"blank"_s, u"ideographic"_s,
    u"point"_s, u"trailing"_s, u"plus"_s, u"wide"_s};

template <typename T> static const T &pick(std::mt19937 &random, const QList<T> &from)
{
    return from.at(qsizetype(random() % std::uint32_t(from.size())));
}

// Where the controls stand, and where the problem is written.
static const QList<QPoint> places {Pupil::centre(Stated::pose), Pupil::centre(Stated::judge),
    Pupil::centre(Stated::box), Pupil::centre(Stated::problem)};

static Action draw(std::mt19937 &random, Kind kind)
{
    const QRect window(QPoint(0, 0), Stated::client);
    switch (kind) {
    case Kind::ClickAt:
        return {kind, {},
            {1 + int(random() % std::uint32_t(window.width() - 1)),
                1 + int(random() % std::uint32_t(window.height() - 1))}};
    case Kind::DoubleClick:
        return {kind, {}, pick(random, places)};
    case Kind::Drag:
        return {kind, {}, pick(random, places), pick(random, places)};
    case Kind::ContextMenu: {
        static const QStringList items {u"edit-paste"_s, u"edit-undo"_s, u"edit-cut"_s, u"delete"_s,
            u"select-all"_s, u"escape"_s};
        return {kind, pick(random, items), pick(random, places)};
    }
    case Kind::TypeRight:
        return {kind, pick(random, answerStyles)};
    case Kind::TypeWrong: {
        static const QStringList deltas {u"1"_s, u"-1"_s, u"2"_s, u"-5"_s, u"0.5"_s, u"100"_s};
        return {kind, pick(random, deltas)};
    }
    case Kind::TypeRefused:
        return {kind, pick(random, refusedTexts)};
    case Kind::Type: {
        QString text;
        for (int length = 1 + int(random() % 6); length > 0; --length)
            text += pick(random, typedCharacters);
        return {kind, text};
    }
    case Kind::Paste:
    case Kind::Commit:
        return {kind, pick(random, pastedTexts)};
    default:
        return {kind};
    }
}

// Half a pupil at random, half one who does the next sensible thing, in a share that varies from
// sequence to sequence: the sensible half gets through problems, the random half everywhere else.
static Action next(std::mt19937 &random, double sensibleShare, const Session &session)
{
    std::uniform_real_distribution<double> unit(0, 1);
    if (unit(random) >= sensibleShare)
        return draw(random, Kind(random() % kindCount));
    QList<Kind> sensible;
    switch (session.screen().value_or(Screen::Start)) {
    case Screen::Start:
        sensible = {Kind::ClickPose, Kind::Enter, Kind::Space};
        break;
    case Screen::Asking:
        if (!session.focusInBox())
            sensible = {Kind::Enter, Kind::Space, Kind::ClickJudge};
        else if (session.boxEmpty())
            sensible = {Kind::TypeRight, Kind::TypeRight, Kind::TypeWrong, Kind::TypeRefused,
                Kind::Enter, Kind::ClickJudge};
        else
            sensible = {Kind::Enter, Kind::ClickJudge, Kind::Tab};
        break;
    case Screen::Answered:
        sensible = {Kind::Enter, Kind::Space, Kind::ClickPose, Kind::ClickBox};
        break;
    }
    return draw(random, pick(random, sensible));
}

// Which pair of actions came in which screen: the first action of the pair met that screen.
class Coverage
{
public:
    void add(Screen screen, Kind first, Kind second)
    {
        seen[size_t(screen)][size_t(first)][size_t(second)] = true;
    }
    int covered() const
    {
        int count = 0;
        for (const auto &byScreen : seen)
            for (const auto &byFirst : byScreen)
                for (bool pair : byFirst)
                    count += pair;
        return count;
    }
    static constexpr int possible() { return 3 * kindCount * kindCount; }
    QStringList missing() const
    {
        QStringList out;
        for (int s = 0; s < 3; ++s)
            for (int a = 0; a < kindCount; ++a)
                for (int b = 0; b < kindCount; ++b)
                    if (!seen[size_t(s)][size_t(a)][size_t(b)])
                        out << u"%1: %2 %3"_s.arg(QString::fromLatin1(screenName(Screen(s))),
                            QString::fromLatin1(kindNames[size_t(a)]),
                            QString::fromLatin1(kindNames[size_t(b)]));
        return out;
    }

private:
    std::array<std::array<std::array<bool, kindCount>, kindCount>, 3> seen {};
};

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
        Session session(seed, elsewhere);
        if (QString fault = session.start(); !fault.isEmpty())
            return {fault, 0};
        for (int i = 0; i < actions.size(); ++i) {
            watchdog.step(seed, i);
            if (QString fault = session.perform(actions.at(i)); !fault.isEmpty())
                return {fault, i};
        }
        return {};
    }

    // Cuts a failing list down until leaving out any one more action makes it pass.
    Actions shrink(std::uint32_t seed, Actions actions)
    {
        const auto fails
            = [&](const Actions &candidate) { return !replay(seed, candidate).fault.isEmpty(); };
        qsizetype chunks = 2;
        while (actions.size() >= 2) {
            const qsizetype size = (actions.size() + chunks - 1) / chunks;
            bool cut = false;
            for (qsizetype from = 0; from < actions.size(); from += size) {
                Actions rest = actions;
                rest.remove(from, std::min(size, actions.size() - from));
                if (fails(rest)) {
                    actions = rest;
                    chunks = std::max<qsizetype>(chunks - 1, 2);
                    cut = true;
                    break;
                }
            }
            if (!cut) {
                if (chunks >= actions.size())
                    break;
                chunks = std::min(actions.size(), chunks * 2);
            }
        }
        if (actions.size() == 1 && fails({}))
            actions.clear();
        return actions;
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
                Session session(seed, elsewhere);
                fault = session.start();
                std::optional<Screen> before = session.screen();
                for (int i = 0; i < length && fault.isEmpty(); ++i) {
                    watchdog.step(seed, i);
                    const Action action = next(random, sensibleShare, session);
                    if (!actions.isEmpty() && before)
                        coverage.add(*before, actions.constLast().kind, action.kind);
                    actions << action;
                    before = session.screen();
                    fault = session.perform(action);
                    ++steps;
                }
                rightAnswers += session.rights;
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
            << Actions {{Kind::DoubleClick, {}, Pupil::centre(Stated::pose)}} << 1 << u""_s
            << u"Text1"_s << u""_s;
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
                   {Kind::ContextMenu, u"edit-cut"_s, Pupil::centre(Stated::box)},
                   {Kind::ContextMenu, u"edit-paste"_s, Pupil::centre(Stated::box)}}
            << 1 << u"34"_s << u"Text1"_s << u""_s;
        QTest::newRow("a right click on the box takes the focus from 判定")
            << Actions {pose, right, {Kind::Enter},
                   {Kind::ContextMenu, u"escape"_s, Pupil::centre(Stated::box)}}
            << 1 << u""_s << u"Text1"_s << u""_s;
        QTest::newRow("pressed on 判定, released on the box")
            << Actions {pose, right,
                   {Kind::Drag, {}, Pupil::centre(Stated::judge), Pupil::centre(Stated::box)}}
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
        Session session(11, elsewhere);
        QCOMPARE(session.start(), QString());
        QString right;
        for (const Action &action : actions) {
            QCOMPARE(session.perform(action), QString());
            if (std::optional<Problem> problem = readProblem(session.controls().problem->text()))
                right = QString::number(problem->quotient());
        }
        QCOMPARE(session.window().questionNo, questionNo);
        const QString typed = session.controls().box->text();
        if (box == u"RIGHT"_s)
            QCOMPARE(readNumber(typed), right.toDouble());
        else
            QCOMPARE(typed, box);
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
        QCOMPARE(session.controls().mark->text(), mark);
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
        auto session = std::make_unique<Session>(5, elsewhere);
        QCOMPARE(session->start(), QString());
        for (const Action &action : actions)
            QCOMPARE(session->perform(action), QString());
        QVERIFY(QApplication::focusWidget());
        session.reset();
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::focusWidget(), nullptr);
        const QWidgetList windows = QApplication::topLevelWidgets();
        QVERIFY(std::none_of(windows.cbegin(), windows.cend(),
            [](QWidget *window) { return qobject_cast<Form1 *>(window); }));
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
                   {Kind::DoubleClick, {}, Pupil::centre(Stated::pose)}};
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
