#ifndef TESTS_RELIABILITY_INVARIANTS_H
#define TESTS_RELIABILITY_INVARIANTS_H

#include "actions.h"
#include "drillscreen.h"
#include "oracle.h"
#include "seededrandom.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstdint>
#include <optional>

// What must hold on every path: checked after every step, and by hooks on the buttons at the
// moment they act, against what the pupil has seen so far.
namespace Sequence {

using namespace DrillScreen;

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
    Situation situation() const
    {
        return {screen().value_or(Screen::Start), QApplication::focusWidget() == c.box,
            c.box->text().isEmpty()};
    }

    // Does the action, then checks everything that must hold.
    QString perform(const Action &action);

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
        const std::optional<double> held = meantNumber(c.box->text());
        if (focus != c.box && held && *held > 999)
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
        const std::optional<double> meant = meantNumber(typedAtJudge);
        if (!typedAtJudge.isEmpty() && meant && *meant > 999)
            note(u"judged the refused value \"%1\""_s.arg(typedAtJudge.left(20)));
        const std::optional<Problem> problem = readProblem(problemAtJudge);
        if (!problem) {
            note(u"judged with no problem on screen"_s);
            return;
        }
        const QString mark = c.mark->text();
        // a text the oracle cannot read is held only to what any answer gets: ○ or ×
        const QString expected = typedAtJudge.isEmpty() ? u"？"_s
            : !meant                                    ? (mark == u"○"_s ? mark : u"×"_s)
            : *meant == problem->quotient()             ? u"○"_s
                                                        : u"×"_s;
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

inline QString Session::perform(const Action &action)
{
    if (QString trouble = Sequence::perform(form, elsewhere, action, rightAnswer());
        !trouble.isEmpty())
        return trouble;
    return check();
}

} // namespace Sequence

#endif // TESTS_RELIABILITY_INVARIANTS_H
