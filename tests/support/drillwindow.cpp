#include "drillwindow.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

Controls::Controls(QWidget &window)
    : pose(window.findChild<QPushButton *>(u"Command1"_s))
    , judge(window.findChild<QPushButton *>(u"Command2"_s))
    , box(window.findChild<QLineEdit *>(u"Text1"_s))
    , number(window.findChild<QLabel *>(u"Label2"_s))
    , problem(window.findChild<QLabel *>(u"Label3"_s))
    , mark(window.findChild<QLabel *>(u"Label4"_s))
    , row(window.findChild<QLabel *>(u"Label5"_s))
    , banner(window.findChild<QLabel *>(u"Image2"_s))
    , credit(window.findChild<QLabel *>(u"Image1"_s))
{ }

bool Controls::complete() const
{
    return pose && judge && box && number && problem && mark && row && banner && credit;
}

QWidget *Controls::byName(QStringView name) const
{
    const std::pair<QStringView, QWidget *> named[] {{u"pose", pose}, {u"judge", judge},
        {u"box", box}, {u"number", number}, {u"problem", problem}, {u"mark", mark}, {u"row", row},
        {u"banner", banner}, {u"credit", credit}};
    for (const auto &[each, control] : named)
        if (each == name)
            return control;
    return nullptr;
}

DrillWindow::DrillWindow(std::unique_ptr<RandomGenerator> random)
    : form(std::move(random))
{
    static_cast<Controls &>(*this) = Controls(form);
}

bool DrillWindow::active()
{
    if (!complete())
        return false;
    form.show();
    form.activateWindow();
    return QTest::qWaitForWindowActive(&form);
}

QWidget *DrillWindow::focus()
{
    return QApplication::focusWidget();
}

void DrillWindow::key(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(focus(), key, modifiers);
}

void DrillWindow::type(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(focus(), c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, focus(), Qt::Key_unknown, QString(c), {});
    }
}

void DrillWindow::click(QWidget *control)
{
    QTest::mouseClick(control, Qt::LeftButton);
}

ScriptedDrill::ScriptedDrill()
    : ScriptedDrill(new ScriptedRandom)
{ }

ScriptedDrill::ScriptedDrill(ScriptedRandom *random)
    : DrillWindow(std::unique_ptr<RandomGenerator>(random))
    , random(random)
{ }

void ScriptedDrill::poseProblem(int divisor, int quotient)
{
    random->queue(divisor, quotient, form.rangeLimit);
    key(Qt::Key_Return);
}
