#include "steps.h"

#include "drillwindow.h"

#include <QPushButton>

using namespace Qt::StringLiterals;

namespace Steps {

QString take(DrillWindow &drill, QStringView step)
{
    const qsizetype blank = step.indexOf(u' ');
    const QStringView word = blank < 0 ? step : step.left(blank);
    const QString text = blank < 0 ? QString() : step.mid(blank + 1).toString();
    const bool bare = blank < 0;

    if (bare && (word == u"pose" || word == u"judge")) {
        const QPushButton *button = word == u"pose" ? drill.pose : drill.judge;
        if (DrillWindow::focus() != button)
            return u"\"%1\": %2 does not hold the focus, %3 does"_s.arg(step, button->text(),
                DrillWindow::focus() ? DrillWindow::focus()->objectName() : u"nothing"_s);
        drill.key(Qt::Key_Return);
    } else if (bare && word == u"enter") {
        drill.key(Qt::Key_Return);
    } else if (bare && word == u"tab") {
        drill.key(Qt::Key_Tab);
    } else if (bare && word == u"backtab") {
        drill.key(Qt::Key_Backtab, Qt::ShiftModifier);
    } else if (!bare && word == u"type") {
        drill.type(text);
    } else if (!bare && word == u"click") {
        QWidget *control = drill.byName(text);
        if (!control)
            return u"\"%1\": no control is called %2"_s.arg(step, text);
        drill.click(control);
    } else if (word == u"compose") {
        drill.compose(text);
    } else if (!bare && word == u"commit") {
        drill.commit(text);
    } else {
        return u"\"%1\": no such step"_s.arg(step);
    }
    return {};
}

QString take(DrillWindow &drill, const QStringList &steps)
{
    for (const QString &step : steps)
        if (QString trouble = take(drill, step); !trouble.isEmpty())
            return trouble;
    return {};
}

} // namespace Steps
