#include "drillwindow.h"

#include "toolkitstart.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWindow>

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
    : form(ToolkitStart::made<Form1>(std::move(random)))
{
    static_cast<Controls &>(*this) = Controls(form);
}

QString DrillWindow::start()
{
    if (!complete())
        return u"a control is missing"_s;
    form.show();
    form.activateWindow();
    if (!QTest::qWaitForWindowActive(&form))
        return u"the window never became active"_s;
    return {};
}

QString DrillWindow::switchAwayAndBack(QWidget &elsewhere)
{
    elsewhere.show();
    elsewhere.activateWindow();
    if (!QTest::qWaitForWindowActive(&elsewhere))
        return u"the other window never became active"_s;
    form.activateWindow();
    if (!QTest::qWaitForWindowActive(&form))
        return u"the window never became active again"_s;
    elsewhere.hide();
    return {};
}

QWidget *DrillWindow::focus()
{
    return QApplication::focusWidget();
}

void DrillWindow::key(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(form.windowHandle(), key, modifiers);
}

void DrillWindow::hold(Qt::Key key, int repeats)
{
    QWindow *window = form.windowHandle();
    const char ascii = QTest::keyToAscii(key);
    const QString text = ascii ? QString(QChar::fromLatin1(ascii)) : QString();
    QTest::simulateEvent(window, true, key, Qt::NoModifier, text, false);
    for (int i = 0; i < repeats; ++i)
        QTest::simulateEvent(window, true, key, Qt::NoModifier, text, true);
    QTest::simulateEvent(window, false, key, Qt::NoModifier, text, false);
}

void DrillWindow::type(const QString &text)
{
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype length = text.at(at).isHighSurrogate() && at + 1 < text.size()
                && text.at(at + 1).isLowSurrogate()
            ? 2
            : 1;
        const QString unit = text.mid(at, length);
        const char16_t c = unit.at(0).unicode();
        const Qt::Key code = length == 1 && c > 0x20 && c < 0x7f ? QTest::asciiToKey(char(c))
            : c == u' '                                          ? Qt::Key_Space
                                                                 : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, form.windowHandle(), code, unit, Qt::NoModifier);
        at += length;
    }
}

void DrillWindow::answer(const QString &text)
{
    type(text);
    key(Qt::Key_Return);
    key(Qt::Key_Return);
}

// Where an input method would write, if it offers itself there at all.
static QObject *inputMethodTarget()
{
    QObject *target = QGuiApplication::focusObject();
    QInputMethodQueryEvent query(Qt::ImEnabled);
    if (!target || !QCoreApplication::sendEvent(target, &query)
        || !query.value(Qt::ImEnabled).toBool())
        return nullptr;
    return target;
}

void DrillWindow::compose(const QString &stage)
{
    if (QObject *target = inputMethodTarget()) {
        QInputMethodEvent composing(stage, {{QInputMethodEvent::Cursor, int(stage.size()), 1, {}}});
        QCoreApplication::sendEvent(target, &composing);
    }
}

void DrillWindow::commit(const QString &text)
{
    if (QObject *target = inputMethodTarget()) {
        QInputMethodEvent committing;
        committing.setCommitString(text);
        QCoreApplication::sendEvent(target, &committing);
        QCoreApplication::processEvents();
    }
}

void DrillWindow::click(QPoint at, Qt::MouseButton button)
{
    QTest::mouseClick(form.windowHandle(), button, {}, at);
}

void DrillWindow::click(QWidget *control, QPoint at)
{
    QWidget *window = control->window();
    if (at.isNull())
        at = control->rect().center();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, control->mapTo(window, at));
}

void DrillWindow::doubleClick(QPoint at)
{
    QTest::mouseDClick(form.windowHandle(), Qt::LeftButton, {}, at);
}

void DrillWindow::drag(QPoint from, QPoint to)
{
    QTest::mousePress(form.windowHandle(), Qt::LeftButton, {}, from);
    QTest::mouseMove(form.windowHandle(), to);
    QTest::mouseRelease(form.windowHandle(), Qt::LeftButton, {}, to);
}

ScriptedWindow::ScriptedWindow()
    : ScriptedWindow(new ScriptedRandom)
{ }

ScriptedWindow::ScriptedWindow(ScriptedRandom *random)
    : DrillWindow(std::unique_ptr<RandomGenerator>(random))
    , random(random)
{ }

void ScriptedWindow::poseProblem(int divisor, int quotient)
{
    random->queue(divisor, quotient, form.rangeLimit);
    key(Qt::Key_Return);
}
