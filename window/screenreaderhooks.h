#ifndef WINDOW_SCREENREADERHOOKS_H
#define WINDOW_SCREENREADERHOOKS_H

#include <QString>
#include <QtGlobal>

class QAccessibleEvent;
class QAccessibleInterface;
class QObject;
class QWidget;

// What the toolkit tells assistive technology about one window, less two things that mislead a
// screen reader (Orca):
// - a control's text and caret events while it is changed in the same turn as a focus move into
//   it (see Quiet): they come just before the focus event, and Orca takes the control as focused
//   already and says nothing of the move;
// - the focus event of a control that lost the focus again before the event went out, as when
//   the answer box takes back the focus that a button was given: Orca would say the button has it.
// One of the window's labels, the notice, is a notification to assistive technology: a place
// that announces what its name is set to, and that says nothing while it shows without one.
//
// The hooks are in place while the object lives. The toolkit keeps one update handler for the
// whole process, so every window's hooks share one, installed with the first and removed with the
// last. It is removed only if it is still the installed one: a handler installed after it has it
// as the handler it passes events on to, and keeps it, passing everything on from then on; the
// windows made while it is held there are filtered through that handler. (One that drops it
// instead of putting it back leaves no trace of that here: later windows then go unfiltered.)
class ScreenReaderHooks final
{
    Q_DISABLE_COPY_MOVE(ScreenReaderHooks)

public:
    // `notice`: the object name of the label among the window's children that announces. Made
    // before that label: the toolkit keeps the first interface it makes for a control.
    ScreenReaderHooks(QWidget *window, QStringView notice);
    ~ScreenReaderHooks();

    // the label that announces, which assistive technology takes as a notification
    QWidget *noticeLabel() const;

    // Held while `control` is changed in the same turn as the focus moves into it.
    class Quiet final
    {
        Q_DISABLE_COPY_MOVE(Quiet)

    public:
        Quiet(ScreenReaderHooks &hooks, const QObject *control);
        ~Quiet();

    private:
        ScreenReaderHooks &hooks;
        const QObject *previous;
    };

private:
    bool keepsBack(QAccessibleEvent *event) const;
    bool isNotice(const QObject *object) const;

    static void filter(QAccessibleEvent *event);
    static QAccessibleInterface *noticeInterface(const QString &className, QObject *object);
    struct Installation;
    static Installation &installation();

    QWidget *window;
    QString notice;
    const QObject *quiet = nullptr;
};

#endif // WINDOW_SCREENREADERHOOKS_H
