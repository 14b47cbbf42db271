/*
 * Drives one drill window and says, as a text, which rule was broken first; an empty text means
 * none was. Slots on the two buttons run in the middle of an action and leave their finding in
 * fault, while check() runs once an action is over, returns that finding first and then compares
 * the screen and the form's fields with the counts of problems posed and right answers. start()
 * comes before the first perform(), and perform() ends in check() unless the action itself reports
 * trouble.
 */
#ifndef TESTS_OFFSCREEN_INVARIANTS_H
#define TESTS_OFFSCREEN_INVARIANTS_H

#include "actions.h"
#include "drillscreen.h"
#include "oracle.h"
#include "seededrandom.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstdint>
#include <optional>

// What must hold on every path: checked after every step, and by hooks on the buttons at the
// moment they act, against what the pupil has seen so far.
namespace Sequence {

using namespace DrillScreen;

// One fresh window driven through one sequence, with what the pupil has seen so far.
class CheckedWindow : public DrillWindow
{
public:
    // Qt calls slots in the order they were connected. posed() and judged() look for what a click
    // has already done, so they are connected here, once the base window has been built.
    CheckedWindow(std::uint32_t seed, QWidget &elsewhere)
        : DrillWindow(std::make_unique<SeededRandom>(seed))
        , elsewhere(elsewhere)
    {
        QObject::connect(pose, &QPushButton::pressed, &hooks, [this] {
            // The limit in force before the click, which is what posed() holds the new problem to.
            rangeAtPose = form.rangeLimit;
            pressedWithFocus(pose);
        });
        QObject::connect(pose, &QPushButton::clicked, &hooks, [this] { posed(); });
        QObject::connect(judge, &QPushButton::pressed, &hooks, [this] {
            pressedWithFocus(judge);
            // Kept from before the click: a wrong answer has been removed from the box by the time
            // judged() runs.
            typedAtJudge = box->text();
            problemAtJudge = problem->text();
        });
        QObject::connect(judge, &QPushButton::clicked, &hooks, [this] { judged(); });
        // The signal reports every focus change in the application and comes after the focus
        // events, so a box that empties itself on gaining the focus is empty by now. from must lie
        // in the same window: coming back from another window may leave the text as it was.
        QObject::connect(
            qApp, &QApplication::focusChanged, &hooks, [this](QWidget *from, QWidget *to) {
                if (to == box && from && from->window() == &form && !box->text().isEmpty())
                    note(u"the box gained the focus from %1 still holding \"%2\""_s.arg(
                        from->objectName(), box->text().left(20)));
            });
    }

    // Started as every window is, and checked.
    QString start()
    {
        if (QString trouble = DrillWindow::start(); !trouble.isEmpty())
            return trouble;
        return check();
    }

    std::optional<Screen> screen() const
    {
        QString ignored;
        return classify(*this, &ignored);
    }
    Situation situation() const
    {
        // An impossible screen counts as Start here; check() is what reports it as trouble.
        return {screen().value_or(Screen::Start), focus() == box, box->text().isEmpty()};
    }

    // Does the action, then checks everything that must hold.
    QString perform(const Action &action);

    // Everything that must hold after any step on any path.
    QString check()
    {
        // The hooks' finding comes first and is never cleared, so each later check returns it
        // again.
        if (!fault.isEmpty())
            return fault;
        if (!form.isActiveWindow())
            return u"the window is no longer active"_s;

        QString why;
        const std::optional<Screen> shown = classify(*this, &why);
        if (!shown)
            return u"impossible screen: "_s + why;
        if (*shown == Screen::Start && poses > 0)
            return u"back on the start screen after a problem"_s;
        if (*shown != Screen::Start && poses == 0)
            return u"a problem screen with no problem posed"_s;

        QWidget *focused = focus();
        if (!focusAllowed(*this, *shown, focused))
            return u"the focus is on %1 on the %2 screen"_s.arg(
                focused ? focused->objectName() : u"nothing"_s,
                QString::fromLatin1(screenName(*shown)));

        // Empty until something has been judged, × after a wrong answer, ？ after an empty box.
        const QString shownMark = mark->text();
        if (*shown == Screen::Asking && shownMark != u""_s && shownMark != u"×"_s
            && shownMark != u"？"_s)
            return u"mark \"%1\" while asking"_s.arg(shownMark);
        if (*shown == Screen::Answered && shownMark != u"○"_s)
            return u"mark \"%1\" after a right answer"_s.arg(shownMark);

        // The number counts the problems posed and stays at 32767 once it gets there.
        const int expectedNumber = std::min(poses, 32767);
        if (form.questionNo != expectedNumber)
            return u"questionNo %1 after %2 problems"_s.arg(form.questionNo).arg(poses);
        if (number->text() != u"第%1問"_s.arg(expectedNumber))
            return u"problem number shows \"%1\" after %2 problems"_s.arg(number->text())
                .arg(poses);
        // Starts at 10 and grows by one with each right answer, so 3 of them give 13; like the
        // number it stops at 32767.
        const int expectedRange = std::min(10 + rights, 32767);
        if (form.rangeLimit != expectedRange || form.rangeLimit < widestRange)
            return u"rangeLimit %1 after %2 right answers"_s.arg(form.rangeLimit).arg(rights);
        widestRange = form.rangeLimit;

        if (poses > 0) {
            if (problem->text() != problemAtPose)
                return u"the problem changed from \"%1\" to \"%2\" without 出題"_s.arg(
                    problemAtPose, problem->text());
            // Read back from the label: (+56)÷(-7)＝ must go with a divisor of -7 and a quotient of
            // -8 in the form.
            const std::optional<Problem> read = readProblem(problem->text());
            if (!read || read->divisor != form.divisor || read->quotient() != form.quotient)
                return u"the problem on screen \"%1\" is not the one kept (%2, %3)"_s
                    .arg(problem->text())
                    .arg(form.divisor)
                    .arg(form.quotient);
        }
        // Only numbers above 999 are refused: -5000 may stay in a box without the focus, 999.5 may
        // not. A text the oracle cannot read is passed over.
        const std::optional<double> held = meantNumber(box->text());
        if (focused != box && held && *held > 999)
            return u"the box let the focus go holding \"%1\""_s.arg(box->text().left(20));
        return {};
    }

    int rights = 0;

private:
    // Worked out from the screen, not taken from the form. Where no problem can be read it is 1,
    // so an action on the start screen still gets a number.
    double rightAnswer() const
    {
        const std::optional<Problem> read = readProblem(problem->text());
        return read ? read->quotient() : 1;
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
        if (focus() != button)
            note(u"%1 pressed while %2 has the focus"_s.arg(
                button->text(), focus() ? focus()->objectName() : u"nothing"_s));
    }

    void posed()
    {
        ++poses;
        problemAtPose = problem->text();
        const QString wrong = problemFault(problemAtPose, rangeAtPose);
        if (!wrong.isEmpty())
            note(wrong);
        if (!box->text().isEmpty() || !mark->text().isEmpty())
            note(u"a new problem with \"%1\" in the box and mark \"%2\""_s.arg(
                box->text().left(20), mark->text()));
        if (focus() != box)
            note(u"a new problem without the focus in the box"_s);
    }

    void judged()
    {
        const std::optional<double> meant = meantNumber(typedAtJudge);
        if (!typedAtJudge.isEmpty() && meant && *meant > 999)
            note(u"judged the refused value \"%1\""_s.arg(typedAtJudge.left(20)));
        const std::optional<Problem> read = readProblem(problemAtJudge);
        if (!read) {
            note(u"judged with no problem on screen"_s);
            return;
        }
        const QString shownMark = mark->text();
        // a text the oracle cannot read is held only to what any answer gets: ○ or ×
        QString expected;
        // Only a box with nothing in it gives ？; blanks mean 0. For a quotient of 8, "8.0" expects
        // ○, "8.5" and "abc" expect ×.
        if (typedAtJudge.isEmpty())
            expected = u"？"_s;
        else if (!meant)
            expected = shownMark == u"○"_s ? shownMark : u"×"_s;
        else
            expected = *meant == read->quotient() ? u"○"_s : u"×"_s;
        if (shownMark != expected) {
            note(u"\"%1\" for %2 judged %3, not %4"_s.arg(
                typedAtJudge.left(20), problemAtJudge, shownMark, expected));
            return;
        }
        QWidget *focused = focus();
        if (shownMark == u"○"_s) {
            ++rights;
            if (box->text() != typedAtJudge || focused != pose)
                note(u"after a right answer the box holds \"%1\" and %2 has the focus"_s.arg(
                    box->text().left(20), focused ? focused->objectName() : u"nothing"_s));
        } else if (focused != box || (shownMark == u"×"_s && !box->text().isEmpty())) {
            note(u"after %1 the box holds \"%2\" and %3 has the focus"_s.arg(
                shownMark, box->text().left(20), focused ? focused->objectName() : u"nothing"_s));
        }
    }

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

// The qualified name is needed, as the member hides the free function. rightAnswer() is read
// before the action can change the problem.
inline QString CheckedWindow::perform(const Action &action)
{
    if (QString trouble = Sequence::perform(*this, elsewhere, action, rightAnswer());
        !trouble.isEmpty())
        return trouble;
    return check();
}

} // namespace Sequence

#endif // TESTS_OFFSCREEN_INVARIANTS_H
