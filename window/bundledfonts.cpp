/*
 * Registers the files directly under the resource folder :/fonts as application fonts; an empty
 * folder adds none.
 */
#include "bundledfonts.h"

#include <QDir>
#include <QFontDatabase>

using namespace Qt::StringLiterals;

void addBundledFonts()
{
    const QDir fonts(u":/fonts"_s);
    for (const QString &name : fonts.entryList(QDir::Files))
        QFontDatabase::addApplicationFont(fonts.filePath(name));
}
