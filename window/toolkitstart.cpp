#include "toolkitstart.h"

#include "layout.h"
#include "librarysearch.h"
#ifdef Q_OS_WASM
#include "bundledfonts.h"
#include "pagescreenreader.h"
#endif

#include <QEvent>
#include <QLoggingCategory>
#include <QWidget>

using namespace Qt::StringLiterals;

// Qt 6.8 on GNOME's Wayland warns of the input-method leave that the compositor sends for the
// window just closed: the window's surface is gone by then, as it must be. Nothing for a pupil to
// read, and only what comes after the window is silenced.
static void quietAfterLastWindow()
{
    QLoggingCategory::setFilterRules(u"qt.qpa.wayland.textinput.warning=false"_s);
}

ToolkitStart::ToolkitStart()
{
    // before the toolkit loads its first plugin
    keepLibrarySearchToProgramAndSystem();
    application.emplace(argc, argv);
    QApplication::setApplicationName(u"velmorand"_s);
    // the installed desktop entry's name, so that desktops show the window with its menu entry
    QApplication::setDesktopFileName(u"io.github.velmorand.Velmorand"_s);
    QObject::connect(&*application, &QGuiApplication::lastWindowClosed, &quietAfterLastWindow);
}

// In the browser: the stand-in gothic, which comes with the drill, and the page's own layer for
// screen readers, in place before the window's screen-reader hooks, which pass it what they pass
// on.
void ToolkitStart::beforeFirstWindow()
{
#ifdef Q_OS_WASM
    static const bool prepared = [] {
        addBundledFonts();
        installPageScreenReader();
        return true;
    }();
    Q_UNUSED(prepared);
#endif
}

ToolkitStart::BoxFontLent::BoxFontLent()
    : system(QApplication::font())
    , before(QApplication::topLevelWidgets())
{
    QApplication::setFont(Layout::font(Layout::text1.font));
}

ToolkitStart::BoxFontLent::~BoxFontLent()
{
    QApplication::setFont(system);
    // Until the event loop runs, the toolkit leaves telling the windows made meanwhile to us.
    QEvent fontChange(QEvent::ApplicationFontChange);
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!before.contains(window))
            QApplication::sendEvent(window, &fontChange);
    }
}
