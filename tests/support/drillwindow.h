#ifndef TESTS_SUPPORT_DRILLWINDOW_H
#define TESTS_SUPPORT_DRILLWINDOW_H

#include "form1.h"
#include "scriptedrandom.h"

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

// The drill's window, shown and active once `active()` says so.
class DrillWindow : public Controls
{
public:
    explicit DrillWindow(std::unique_ptr<RandomGenerator> random);
    // Shows and activates the window and waits for it; false if it never became active or a
    // control is missing.
    bool active();

    // Input to whatever holds the focus: characters beyond ASCII come as a key with text, as from
    // a Japanese keyboard layout.
    static QWidget *focus();
    static void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    static void type(const QString &text);
    static void click(QWidget *control);

    Form1 form;
};

// A drill window whose draws the test chooses.
class ScriptedDrill : public DrillWindow
{
public:
    ScriptedDrill();
    // poses the next problem at the current range with Enter on the focused 出題
    void poseProblem(int divisor, int quotient);

    ScriptedRandom *random;

private:
    explicit ScriptedDrill(ScriptedRandom *random);
};

#endif // TESTS_SUPPORT_DRILLWINDOW_H
