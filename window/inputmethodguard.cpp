#include "inputmethodguard.h"

#include <QInputMethodEvent>
#include <QWidget>

InputMethodGuard::InputMethodGuard(QWidget *box)
    : QObject(box)
{
    box->installEventFilter(this);
}

bool InputMethodGuard::staleCommit(const QInputMethodEvent *event)
{
    const QString commit = event->commitString();
    const QString preedit = event->preeditString();
    if (!commit.isEmpty() && preedit.isEmpty() && composition.isEmpty()
        && commit == spentComposition) {
        spentComposition.clear();
        justCommitted.clear();
        return true;
    }
    if (commit.isEmpty() && preedit.isEmpty() && !composition.isEmpty())
        spentComposition = composition;
    else if (!preedit.isEmpty())
        spentComposition.clear();
    justCommitted = !commit.isEmpty() && commit == composition ? commit : QString();
    composition = preedit;
    return false;
}

bool InputMethodGuard::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::InputMethod:
        if (staleCommit(static_cast<QInputMethodEvent *>(event)))
            return true;
        break;
    case QEvent::FocusOut:
        // A composition committed as the focus leaves is the toolkit's own copy (a key pressed
        // after it would have reached the box first): IBus may send it once more.
        if (!justCommitted.isEmpty())
            spentComposition = justCommitted;
        break;
    case QEvent::KeyPress:
        justCommitted.clear();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
