// Velmorand, a drill in dividing signed integers for school pupils: one window, Form1, poses a
// problem such as (+56)÷(-7)＝ at a time and judges the answer typed in. It reads and writes no
// files, and keeps nothing once the window is closed.

#include "form1.h"
#include "toolkitstart.h"

// The command line is declared, as the toolkit's start on Windows calls main with one.
int main(int, char **)
{
#ifdef Q_OS_WASM
    // In the browser main returns to the page and the toolkit goes on from the page's events, so
    // the toolkit and the window outlive it. The toolkit's exec() would leave main by throwing
    // through it, which destroys them on the way out.
    static const ToolkitStart toolkit;
    static Form1 form1 = ToolkitStart::made<Form1>();
    form1.show();
    return 0;
#else
    const ToolkitStart toolkit;
    Form1 form1 = ToolkitStart::made<Form1>();
    form1.show();
    return QApplication::exec();
#endif
}
