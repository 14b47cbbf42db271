#ifndef TESTS_SUPPORT_STATEDWINDOW_H
#define TESTS_SUPPORT_STATEDWINDOW_H

#include <QRect>
#include <QRgb>
#include <QSize>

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

} // namespace Stated

#endif // TESTS_SUPPORT_STATEDWINDOW_H
