#ifndef WINDOW_TOOLKITSTART_H
#define WINDOW_TOOLKITSTART_H

#include <QApplication>
#include <QFont>
#include <QWidgetList>

#include <optional>
#include <utility>

// The toolkit started as the program needs it on the system it runs on, for as long as the object
// lives: every set-up that depends on the system rather than on the window is made here, before
// the window. The program takes no command line: the toolkit starts from a fixed description of
// it.
class ToolkitStart final
{
    Q_DISABLE_COPY_MOVE(ToolkitStart)

public:
    ToolkitStart();

    // A window as the program makes it, in the tests as in the program: with the answer box's
    // font as the application's while it is made. A box lays its text out as it is made, in the
    // application's font, before it has its own, whatever its window's font: in the system's font
    // that would load a font that nothing in the window shows. The system's font is back before
    // anything is shown.
    template <class Window, class... Arguments> static Window made(Arguments &&...arguments)
    {
        beforeFirstWindow();
        const BoxFontLent lent;
        return Window(std::forward<Arguments>(arguments)...);
    }

private:
    // What the system does not bring and every window needs, once, before the first is made.
    static void beforeFirstWindow();

    class BoxFontLent final
    {
        Q_DISABLE_COPY_MOVE(BoxFontLent)

    public:
        BoxFontLent();
        ~BoxFontLent();

    private:
        QFont system;
        QWidgetList before;
    };

    int argc = 1;
    char name[10] = "velmorand";
    char *argv[2] = {name, nullptr};
    std::optional<QApplication> application;
};

#endif // WINDOW_TOOLKITSTART_H
