#ifndef TESTS_SUPPORT_STEPS_H
#define TESTS_SUPPORT_STEPS_H

#include <QString>
#include <QStringList>
#include <QStringView>

class DrillWindow;

// The words of every table of a pupil's steps, each with one meaning. "pose" and "judge" are
// always the buttons 出題 and 判定, as Controls names them:
//   pose            Enter on 出題, which must hold the focus: the next problem is drawn from the
//                   window's random source, so a test queues the draws it wants beforehand
//   judge           Enter on 判定, which must hold the focus
//   enter           Enter, to whatever holds the focus
//   tab, backtab    Tab and Shift+Tab
//   type TEXT       a key for each character of TEXT
//   click CONTROL   a click on the middle of a control named as Controls names it (click judge)
//   compose TEXT    a stage of an input method's composition; "compose" alone clears it
//   commit TEXT     what an input method commits
namespace Steps {

// What kept the step from being taken (a word it does not know, a button without the focus), or
// nothing.
QString take(DrillWindow &drill, QStringView step);
// Each step in turn, up to the first that cannot be taken.
QString take(DrillWindow &drill, const QStringList &steps);

} // namespace Steps

#endif // TESTS_SUPPORT_STEPS_H
