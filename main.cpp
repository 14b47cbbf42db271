#include "form1.h"

#include <QApplication>

using namespace Qt::StringLiterals;

int main()
{
    // The drill takes no command line: the toolkit starts from a fixed description of the program.
    int argc = 1;
    char name[] = "velmorand";
    char *argv[] = {name, nullptr};
    QApplication application(argc, argv);
    QApplication::setApplicationName(u"velmorand"_s);
    // the installed desktop entry's name, so that desktops show the window with its menu entry
    QApplication::setDesktopFileName(u"io.github.velmorand.Velmorand"_s);

    Form1 form1;
    form1.show();
    return QApplication::exec();
}
