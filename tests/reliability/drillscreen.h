#ifndef TESTS_RELIABILITY_DRILLSCREEN_H
#define TESTS_RELIABILITY_DRILLSCREEN_H

#include "form1.h"
#include "randomgenerator.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

#include <optional>

// What the reliability tests read off the drill's window, the way a pupil sees it.
namespace DrillScreen {

using namespace Qt::StringLiterals;

// Draws the series that belongs to one seed, so that a run can be replayed.
class SeededRandom final : public RandomGenerator
{
public:
    explicit SeededRandom(std::uint32_t seedValue)
        : seedValue(seedValue)
    { }
    void seedFromClock() override { seed(seedValue); }

private:
    std::uint32_t seedValue;
};

struct Controls
{
    explicit Controls(Form1 &form)
        : pose(form.findChild<QPushButton *>(u"Command1"_s))
        , judge(form.findChild<QPushButton *>(u"Command2"_s))
        , box(form.findChild<QLineEdit *>(u"Text1"_s))
        , number(form.findChild<QLabel *>(u"Label2"_s))
        , problem(form.findChild<QLabel *>(u"Label3"_s))
        , mark(form.findChild<QLabel *>(u"Label4"_s))
        , row(form.findChild<QLabel *>(u"Label5"_s))
        , banner(form.findChild<QLabel *>(u"Image2"_s))
        , credit(form.findChild<QLabel *>(u"Image1"_s))
    { }
    bool complete() const
    {
        return pose && judge && box && number && problem && mark && row && banner && credit;
    }

    QPushButton *pose;
    QPushButton *judge;
    QLineEdit *box;
    QLabel *number;
    QLabel *problem;
    QLabel *mark;
    QLabel *row;
    QLabel *banner;
    QLabel *credit;
};

struct Problem
{
    int dividend;
    int divisor;
    int quotient() const { return dividend / divisor; }
};

// A problem as it must be written: a signed dividend (or a bare 0), a signed non-zero divisor,
// nothing else. Anything else reads as no problem at all.
inline std::optional<Problem> readProblem(const QString &text)
{
    static const QRegularExpression form(
        u"^(0|\\(([+-])([1-9][0-9]*)\\))÷\\(([+-])([1-9][0-9]*)\\)＝$"_s);
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch() || match.capturedLength(3) > 6 || match.capturedLength(5) > 6)
        return std::nullopt;
    Problem problem {};
    if (match.captured(1) != u"0"_s)
        problem.dividend = (match.captured(2) == u"-"_s ? -1 : 1) * match.captured(3).toInt();
    problem.divisor = (match.captured(4) == u"-"_s ? -1 : 1) * match.captured(5).toInt();
    if (problem.dividend % problem.divisor != 0)
        return std::nullopt;
    return problem;
}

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

#endif // TESTS_RELIABILITY_DRILLSCREEN_H
