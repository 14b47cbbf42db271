#include "screenreaderhooks.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QLabel>
#include <QList>
#include <QWidget>

#include <utility>

// The toolkit takes plain functions as its update handler and its interface factories: what they
// need to know is kept for the whole process.
struct ScreenReaderHooks::Installation
{
    QList<ScreenReaderHooks *> live;
    QAccessible::UpdateHandler previous = nullptr; // where the filter passes events on to
    bool chained = false; // the filter is installed, or held by a handler installed after it
};

ScreenReaderHooks::Installation &ScreenReaderHooks::installation()
{
    static Installation installed;
    return installed;
}

ScreenReaderHooks::ScreenReaderHooks(QWidget *window, QStringView notice)
    : window(window)
    , notice(notice.toString())
{
    Installation &installed = installation();
    if (installed.live.isEmpty()) {
        QAccessible::installFactory(noticeInterface);
        const QAccessible::UpdateHandler current = QAccessible::installUpdateHandler(filter);
        if (installed.chained && current && current != filter) {
            // Left in the chain of a handler installed after it, the filter is reached through
            // that one: installed again, it would pass events on to a handler that passes them
            // back. (With no handler installed, nothing holds it any more.)
            QAccessible::installUpdateHandler(current);
        } else if (current != filter) {
            installed.previous = current;
            installed.chained = true;
        }
    }
    installed.live.append(this);
}

ScreenReaderHooks::~ScreenReaderHooks()
{
    Installation &installed = installation();
    installed.live.removeOne(this);
    if (!installed.live.isEmpty())
        return;
    QAccessible::removeFactory(noticeInterface);
    const QAccessible::UpdateHandler current
        = QAccessible::installUpdateHandler(installed.previous);
    if (current == filter)
        installed.chained = false;
    else
        QAccessible::installUpdateHandler(current);
}

ScreenReaderHooks::Quiet::Quiet(ScreenReaderHooks &hooks, const QObject *control)
    : hooks(hooks)
    , previous(std::exchange(hooks.quiet, control))
{ }

ScreenReaderHooks::Quiet::~Quiet()
{
    hooks.quiet = previous;
}

QWidget *ScreenReaderHooks::noticeLabel() const
{
    return window->findChild<QLabel *>(notice, Qt::FindDirectChildrenOnly);
}

bool ScreenReaderHooks::isNotice(const QObject *object) const
{
    return object && object->parent() == window && object->objectName() == notice
        && qobject_cast<const QLabel *>(object);
}

bool ScreenReaderHooks::keepsBack(QAccessibleEvent *event) const
{
    switch (event->type()) {
    case QAccessible::TextInserted:
    case QAccessible::TextRemoved:
    case QAccessible::TextUpdated:
    case QAccessible::TextCaretMoved:
    case QAccessible::TextSelectionChanged:
        return quiet && event->object() == quiet;
    case QAccessible::ObjectShow:
        if (isNotice(event->object())) {
            QAccessibleInterface *shown = event->accessibleInterface();
            return shown && shown->text(QAccessible::Name).isEmpty();
        }
        return false;
    case QAccessible::Focus:
        if (auto *control = qobject_cast<QWidget *>(event->object()))
            return control->window() == window && control != QApplication::focusWidget();
        return false;
    default:
        return false;
    }
}

void ScreenReaderHooks::filter(QAccessibleEvent *event)
{
    const Installation &installed = installation();
    for (const ScreenReaderHooks *hooks : installed.live) {
        if (hooks->keepsBack(event))
            return;
    }
    if (installed.previous) {
        installed.previous(event);
        return;
    }
    // No handler came before: the toolkit's own way to the platform's bridge, which only
    // updateAccessibility takes, and only while no handler is installed.
    const QAccessible::UpdateHandler current = QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(current);
}

QAccessibleInterface *ScreenReaderHooks::noticeInterface(const QString &, QObject *object)
{
    for (const ScreenReaderHooks *hooks : installation().live) {
        if (hooks->isNotice(object))
            return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Notification);
    }
    return nullptr;
}
