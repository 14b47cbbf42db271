// The floor of the start-up figures: the least a program can do to put a window of the drill's size
// on the screen and draw into it, with bare Xlib and no toolkit.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <unistd.h>

static constexpr unsigned int width = 416;
static constexpr unsigned int height = 207;
static constexpr unsigned long green = 0xc0ffc0; // the drill's window colour

int main()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "bench_floor_xlib: cannot open the display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);

    // No background: the server paints nothing, so the window shows only what this program draws,
    // as a toolkit's window does.
    XSetWindowAttributes attributes {};
    attributes.background_pixmap = None;
    attributes.event_mask = ExposureMask | StructureNotifyMask;
    const Window window = XCreateWindow(display, RootWindow(display, screen), 0, 0, width, height,
        0, CopyFromParent, InputOutput, CopyFromParent, CWBackPixmap | CWEventMask, &attributes);

    XStoreName(display, window, "floor");
    XSizeHints hints {};
    hints.flags = PMinSize | PMaxSize;
    hints.min_width = hints.max_width = int(width);
    hints.min_height = hints.max_height = int(height);
    XSetWMNormalHints(display, window, &hints);
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &deleteWindow, 1);
    const long pid = getpid();
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
        PropModeReplace, reinterpret_cast<const unsigned char *>(&pid), 1);

    const GC gc = XCreateGC(display, window, 0, nullptr);
    XSetForeground(display, gc, green);
    XMapWindow(display, window);

    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == Expose && event.xexpose.count == 0) {
            XFillRectangle(display, window, gc, 0, 0, width, height);
            XFlush(display);
        } else if (event.type == ClientMessage && Atom(event.xclient.data.l[0]) == deleteWindow) {
            break;
        }
    }

    XFreeGC(display, gc);
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return 0;
}
