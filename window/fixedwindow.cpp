#include "fixedwindow.h"

#include <QGuiApplication>
#include <QResizeEvent>
#include <QWidget>
#include <QWindow>

using namespace Qt::StringLiterals;

FixedWindow::FixedWindow(QWidget *window, bool sizeFromCompositor)
    : QObject(window)
    , window(window)
    , sizeFromCompositor(sizeFromCompositor)
{
    window->installEventFilter(this);
}

bool FixedWindow::onWayland()
{
    return QGuiApplication::platformName().startsWith(u"wayland"_s);
}

bool FixedWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != window) {
        // What the compositor reports of the window's state reaches only the platform window
        // when the widget already holds that state.
        if (event->type() == QEvent::WindowStateChange)
            window->update();
        return QObject::eventFilter(watched, event);
    }

    switch (event->type()) {
    case QEvent::Show:
        // the platform window exists from here on; installed again, a filter still runs once
        window->windowHandle()->installEventFilter(this);
        break;
    case QEvent::WindowStateChange:
        if (window->windowState() & Qt::WindowMaximized)
            window->setWindowState(window->windowState() & ~Qt::WindowMaximized);
        break;
    case QEvent::Resize: {
        const QSize asked = static_cast<QResizeEvent *>(event)->size();
        const QSize bounded
            = asked.expandedTo(window->minimumSize()).boundedTo(window->maximumSize());
        if (sizeFromCompositor && bounded != asked) {
            window->resize(bounded);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
