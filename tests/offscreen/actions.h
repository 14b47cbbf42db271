#ifndef TESTS_OFFSCREEN_ACTIONS_H
#define TESTS_OFFSCREEN_ACTIONS_H

#include "drillscreen.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>

#include <array>
#include <random>

class DrillWindow;
class QWidget;

// What a pupil can do to the drill's window, drawn at random, and done through the window system.
namespace Sequence {
Q_NAMESPACE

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
    Count, // not an action: how many kinds are drawn
    // Not drawn: breaks the drill's state so that the checks and the cutting down can be tried.
    Tamper,
};
Q_ENUM_NS(Kind)

constexpr int kindCount = int(Kind::Count);

QString kindName(Kind kind);

struct Action
{
    Kind kind;
    QString text = {};
    QPoint at = {};
    QPoint to = {};
};

using Actions = QList<Action>;

// Every form of minus the drill reads, as the sequences type them.
extern const QStringList minusForms;

// The answer written in one of the ways a pupil may write it; all mean the same number. The
// styles: plain, blank or ideographic (a blank first), point (".0" after a whole number), trailing
// (a character after it), plus, wide (full width), long vowel (full width with the long-vowel mark
// for the minus), and "minus " followed by one of the minus forms.
QString writeAnswer(double value, const QString &style);

// One action of the given kind, with what it types or where it clicks drawn too.
Action draw(std::mt19937 &random, Kind kind);

struct Situation
{
    DrillScreen::Screen screen;
    bool focusInBox;
    bool boxEmpty;
};

// Half a pupil at random, half one who does the next sensible thing, in a share that varies from
// sequence to sequence: the sensible half gets through problems, the random half everywhere else.
Action next(std::mt19937 &random, double sensibleShare, const Situation &situation);

// Does the action to the window as a pupil would; `right` is the answer to the problem on show.
// What kept the action from being done, or nothing.
QString perform(DrillWindow &drill, QWidget &elsewhere, const Action &action, double right);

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
                            kindName(Kind(a)), kindName(Kind(b)));
        return out;
    }

private:
    std::array<std::array<std::array<bool, kindCount>, kindCount>, 3> seen {};
};

} // namespace Sequence

Q_DECLARE_METATYPE(Sequence::Action)

#endif // TESTS_OFFSCREEN_ACTIONS_H
