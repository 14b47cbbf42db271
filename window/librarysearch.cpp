#include "librarysearch.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

void keepLibrarySearchToProgramAndSystem()
{
#ifdef Q_OS_WIN
    // Loading by name: the program's folder, System32 and nothing else, as Windows advises.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    // Loading a plugin by its path looks for what the plugin needs in the plugin's folder, then
    // the system's, then the current one: this takes the current one out.
    SetDllDirectoryW(L"");
#endif
}
