#ifndef TESTS_SUPPORT_DRILLWINDOW_H
#define TESTS_SUPPORT_DRILLWINDOW_H

#include "form1.h"
#include "scriptedrandom.h"

#include <QPoint>
#include <QString>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

// The drill's nine controls, found by their object names; the same names in every test.
struct Controls
{
    Controls() = default;
    explicit Controls(QWidget &window);
    bool complete() const;
    // the control called `name` here (pose, judge, box, number, ...), or none
    QWidget *byName(QStringView name) const;

    QPushButton *pose = nullptr; // 出題
    QPushButton *judge = nullptr; // 判定
    QLineEdit *box = nullptr; // the answer box
    QLabel *number = nullptr; // 第n問
    QLabel *problem = nullptr;
    QLabel *mark = nullptr; // ○, × or ？
    QLabel *row = nullptr; // the yellow backdrop of the problem row
    QLabel *banner = nullptr;
    QLabel *credit = nullptr;
};

// The drill's window as every offscreen test and the in-process benchmark have it: drawing from
// the random source handed in, started one way, and driven as a pupil drives it. Every key and
// click goes through the window system to whatever holds the focus or lies under the pointer at
// that moment, never straight to a chosen widget, so that a hidden control can be neither clicked
// nor typed into.
class DrillWindow : public Controls
{
public:
    explicit DrillWindow(
        std::unique_ptr<RandomGenerator> random = std::make_unique<RandomGenerator>());

    // Shows the window, activates it and waits until it is active: offscreen, and under Xvfb
    // without a window manager, a window becomes active only once asked. What kept it from
    // starting, or nothing.
    QString start();
    // To another window and back, as a pupil switches programs; what went wrong, or nothing.
    QString switchAwayAndBack(QWidget &elsewhere);

    static QWidget *focus();

    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // The key held down: its press, `repeats` repeats as the keyboard sends them, its release.
    void hold(Qt::Key key, int repeats);
    // One key per character. Beyond ASCII a key with text, as from a Japanese keyboard layout; a
    // character outside the BMP comes as one event with both halves.
    void type(const QString &text);
    // An answer as a pupil gives it from the keyboard: typed into the box, then Enter twice. Enter
    // in the box judges nothing: when the box holds something it only hands the focus to 判定. The
    // second Enter presses 判定, which judges.
    void answer(const QString &text);
    // Text from an input method, which writes to whatever holds the focus and offers itself only
    // where text can go: a stage of the composition, then what is committed.
    void compose(const QString &stage);
    void commit(const QString &text);

    // A click at a point of the window, whatever lies there now.
    void click(QPoint at, Qt::MouseButton button = Qt::LeftButton);
    // A click where a control stands: its middle, or `at` within it. A menu the window opened
    // counts as a control.
    void click(QWidget *control, QPoint at = {});
    void doubleClick(QPoint at);
    // pressed at one point, released at another
    void drag(QPoint from, QPoint to);

    Form1 form;
};

// The drill's window drawing the problems the test chooses.
class ScriptedWindow : public DrillWindow
{
public:
    ScriptedWindow();
    // poses the next problem at the current range with Enter on the focused 出題
    void poseProblem(int divisor, int quotient);

    ScriptedRandom *random;

private:
    explicit ScriptedWindow(ScriptedRandom *random);
};

#endif // TESTS_SUPPORT_DRILLWINDOW_H
