#ifndef WINDOW_FIXEDWINDOW_H
#define WINDOW_FIXEDWINDOW_H

#include <QObject>

class QWidget;

// Keeps a window of fixed size at its size and where it is, whatever a title bar or a compositor
// asks of it:
// - Where the compositor leaves the title bar to the toolkit (GNOME on Wayland), the toolkit's
//   own offers maximise although the window asks for none: the maximise is refused.
// - A compositor moves a window back from where a maximise put it only with a frame drawn after
//   its last request, and the toolkit draws none when the size stays the same: every state the
//   compositor reports is answered with a new frame, or a refused maximise could leave the window
//   in the corner.
// - From Qt 6.7 on, the Wayland plugin takes whatever size the compositor asks for, also beyond
//   the window's own bounds (sway's resize command): the window goes back to its size, as the
//   toolkit itself kept it before. Under X11 the window manager has the last word, and asking it
//   again would only bring the same answer back.
//
// It lives as long as the window.
class FixedWindow final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FixedWindow)

public:
    // `sizeFromCompositor`: whether the platform may hand the window a size beyond its bounds;
    // by default, on Wayland
    explicit FixedWindow(QWidget *window, bool sizeFromCompositor = onWayland());

    static bool onWayland();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *window;
    bool sizeFromCompositor;
};

#endif // WINDOW_FIXEDWINDOW_H
