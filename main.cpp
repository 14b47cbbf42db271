// Velmorand, a drill in dividing signed integers for school pupils: one window, Form1, poses a
// problem such as (+56)÷(-7)＝ at a time and judges the answer typed in. It takes no command line,
// reads and writes no files, and keeps nothing once the window is closed.

#include "form1.h"

#include "layout.h"
#include "librarysearch.h"
#ifdef Q_OS_WASM
#include "bundledfonts.h"
#include "pagescreenreader.h"
#endif

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QLoggingCategory>

using namespace Qt::StringLiterals;

// Qt 6.8 on GNOME's Wayland warns of the input-method leave that the compositor sends for the
// window just closed: the window's surface is gone by then, as it must be. Nothing for a pupil to
// read, and only what comes after the window is silenced.
static void quietAfterLastWindow()
{
    QLoggingCategory::setFilterRules(u"qt.qpa.wayland.textinput.warning=false"_s);
}

// The command line is declared, as the toolkit's start on Windows calls main with one, and never
// read.
int main(int, char **)
{
    keepLibrarySearchToProgramAndSystem();
    // The drill takes no command line: the toolkit starts from a fixed description of the program.
    int argc = 1;
    char name[] = "velmorand";
    char *argv[] = {name, nullptr};
    QApplication application(argc, argv);
    QApplication::setApplicationName(u"velmorand"_s);
    // the installed desktop entry's name, so that desktops show the window with its menu entry
    QApplication::setDesktopFileName(u"io.github.velmorand.Velmorand"_s);
#ifdef Q_OS_WASM
    addBundledFonts();
    installPageScreenReader();
#endif

    // The window is made with the answer box's font as the application's. A box lays its text
    // out as it is made, in the application's font, before it has its own, whatever its window's
    // font: in the system's font that would load a font that nothing in the window shows. The
    // system's font is back before anything is shown; until the event loop runs, the toolkit
    // leaves telling the window to us.
    const QFont systemFont = QApplication::font();
    QApplication::setFont(Layout::font(Layout::text1.font));
    Form1 form1;
    QApplication::setFont(systemFont);
    QEvent fontChange(QEvent::ApplicationFontChange);
    QApplication::sendEvent(&form1, &fontChange);
    QObject::connect(&application, &QGuiApplication::lastWindowClosed, &quietAfterLastWindow);
    form1.show();
    return QApplication::exec();
}
