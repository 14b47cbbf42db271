#ifndef TESTS_SUPPORT_STATEDWINDOW_H
#define TESTS_SUPPORT_STATEDWINDOW_H

#include <QRect>
#include <QRgb>
#include <QSize>
#include <QStringView>

// The drill's window as its description gives it, in pixels at 96 dpi (the twips divided by 15).
// Written out here rather than read from the program's layout table, so that a test that checks
// the window against these agrees with the description, not with whatever the table says.
namespace Stated {

inline constexpr QSize client {416, 207};

inline constexpr QRect banner {8, 8, 401, 65};
inline constexpr QRect number {8, 80, 153, 33};
inline constexpr QRect pose {248, 80, 81, 33};
inline constexpr QRect judge {328, 80, 81, 33};
inline constexpr QRect row {8, 120, 337, 49};
inline constexpr QRect problem {8, 128, 265, 41};
inline constexpr QRect box {272, 128, 73, 33};
inline constexpr QRect mark {352, 120, 57, 49};
inline constexpr QRect credit {136, 176, 277, 26};

inline constexpr QRgb lightGreen = qRgb(192, 255, 192); // the window
inline constexpr QRgb lightYellow = qRgb(255, 255, 128); // the problem row and the mark
inline constexpr QRgb red = qRgb(255, 0, 0); // the problem number, and the mark's text

// Each control: where it stands and, where it has text, the font it is set in and every
// character it may show.
struct Control
{
    const char *name; // as Controls::byName knows it
    QRect place;
    QStringView face = {}; // none for a picture
    int pixelSize = 0;
    bool bold = false;
    Qt::Alignment alignment = {};
    QStringView characters = {};
};

inline constexpr QStringView gothic = u"ＭＳ ゴシック";

inline constexpr Control controls[] {
    {"banner", banner},
    {"number", number, gothic, 32, false, Qt::AlignCenter, u"第0123456789問"},
    {"pose", pose, gothic, 21, true, Qt::AlignCenter, u"出題"},
    {"judge", judge, gothic, 21, true, Qt::AlignCenter, u"判定"},
    // never has a text
    {"row", row, u"ＤＨＰ特太ゴシック体", 48, false, Qt::AlignLeft | Qt::AlignVCenter, u""},
    {"problem", problem, gothic, 32, true, Qt::AlignCenter, u"()+-0123456789÷＝"},
    {"box", box, gothic, 32, true, Qt::AlignCenter, u"-.0123456789"},
    {"mark", mark, gothic, 48, true, Qt::AlignCenter, u"○×？"},
    {"credit", credit},
};

} // namespace Stated

#endif // TESTS_SUPPORT_STATEDWINDOW_H
