#ifndef TESTS_SUPPORT_DRILLSCREEN_H
#define TESTS_SUPPORT_DRILLSCREEN_H

#include "drillwindow.h"
#include "problemtext.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <optional>

// What the reliability tests read off the drill's window, the way a pupil sees it.
namespace DrillScreen {

using namespace Qt::StringLiterals;

enum class Screen { Start, Asking, Answered };

inline const char *screenName(Screen screen)
{
    switch (screen) {
    case Screen::Start:
        return "Start";
    case Screen::Asking:
        return "Asking";
    case Screen::Answered:
        return "Answered";
    }
    return "?";
}

// Which of the three screens is on show; on any other screen `fault` says what is wrong with it.
inline std::optional<Screen> classify(const Controls &c, QString *fault)
{
    const bool row = c.number->isVisible() && c.problem->isVisible() && c.mark->isVisible()
        && c.row->isVisible() && c.box->isVisible();
    const bool noRow = !c.number->isVisible() && !c.problem->isVisible() && !c.mark->isVisible()
        && !c.row->isVisible() && !c.box->isVisible();
    if (!c.banner->isVisible() || !c.credit->isVisible()) {
        *fault = u"a picture is hidden"_s;
        return std::nullopt;
    }
    if (c.pose->isVisible() && !c.judge->isVisible() && noRow)
        return Screen::Start;
    if (!c.pose->isVisible() && c.judge->isVisible() && row)
        return Screen::Asking;
    if (c.pose->isVisible() && !c.judge->isVisible() && row)
        return Screen::Answered;
    *fault = u"shown: 出題 %1, 判定 %2, number %3, problem %4, mark %5, row %6, box %7"_s
                 .arg(c.pose->isVisible())
                 .arg(c.judge->isVisible())
                 .arg(c.number->isVisible())
                 .arg(c.problem->isVisible())
                 .arg(c.mark->isVisible())
                 .arg(c.row->isVisible())
                 .arg(c.box->isVisible());
    return std::nullopt;
}

// The controls that may hold the focus on each screen.
inline bool focusAllowed(const Controls &c, Screen screen, const QWidget *focus)
{
    if (!focus || !focus->isVisible() || !focus->isEnabled())
        return false;
    switch (screen) {
    case Screen::Start:
        return focus == c.pose;
    case Screen::Asking:
        return focus == c.judge || focus == c.box;
    case Screen::Answered:
        return focus == c.pose || focus == c.box;
    }
    return false;
}

// The problem on screen against the rule it was drawn by: both numbers from -n to n-1, the
// divisor not zero, the dividend their product and at most 150 either way.
inline QString problemFault(const QString &text, int n)
{
    const std::optional<Problem> problem = readProblem(text);
    if (!problem)
        return u"malformed problem \"%1\""_s.arg(text);
    const int q = problem->quotient();
    if (problem->divisor < -n || problem->divisor > n - 1 || q < -n || q > n - 1)
        return u"problem \"%1\" outside the range %2..%3"_s.arg(text).arg(-n).arg(n - 1);
    if (problem->dividend < -150 || problem->dividend > 150)
        return u"problem \"%1\" has a dividend beyond 150"_s.arg(text);
    return {};
}

} // namespace DrillScreen

#endif // TESTS_SUPPORT_DRILLSCREEN_H
