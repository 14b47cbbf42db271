#ifndef WINDOW_LAYOUT_H
#define WINDOW_LAYOUT_H

#include <QRect>
#include <QRgb>
#include <QString>

#include <optional>

class QFont;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The drill window as it is created. Places and sizes are in twips, the unit the layout was
// drawn in; at 96 dpi 15 twips make one pixel, and on denser screens the toolkit scales the
// whole window rather than laying it out again.
namespace Layout {

inline constexpr int twipsPerPixel = 15;

inline constexpr QStringView gothic = u"ＭＳ ゴシック";
inline constexpr QStringView extraBoldGothic = u"ＤＨＰ特太ゴシック体";
// Where the faces above are missing, Japanese gothics stand in, in this order. On Windows: the
// gothic under the English name that a Windows in another language gives it, then the one that
// every Windows 10 and 11 ships. On Linux, where neither is: Noto's.
#ifdef Q_OS_WIN
inline constexpr QStringView standInGothics[] = {u"MS Gothic", u"Yu Gothic"};
#else
inline constexpr QStringView standInGothics[] = {u"Noto Sans CJK JP"};
#endif

struct Font
{
    QStringView face;
    int pixelSize; // at 96 dpi: 15.75 pt is 21 px, 24 pt is 32 px, 36 pt is 48 px
    bool bold;
};

struct Control
{
    QStringView name;
    int left, top, width, height; // twips
    QStringView text; // the text at creation, or the resource path of a picture
    Font font;
    std::optional<QRgb> textColour; // none: the system's default
    std::optional<QRgb> background; // none: the system's default
    Qt::Alignment alignment;
    bool visible;
    // what a screen reader adds: what the control is, or the words a picture shows
    QStringView description;
};

struct Window
{
    QStringView caption;
    int width, height; // of the client area, twips
    QRgb background;
    QStringView icon;
};

inline constexpr QRgb yellow = qRgb(255, 255, 128);
inline constexpr QRgb red = qRgb(255, 0, 0);
inline constexpr Qt::Alignment centred = Qt::AlignCenter;
inline constexpr Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;

inline constexpr Window form1 {
    u"Velmorand", 6240, 3105, qRgb(192, 255, 192), u":/pictures/icon.png"};

// clang-format off
//                                        left   top  width height  text                           font                               text colour  background  alignment visible  description
inline constexpr Control image2   { u"Image2",    120,  120, 6015,  975, u":/pictures/banner.gif", {},                                {},          {},         centred, true,  u"Velmorand" };
inline constexpr Control label2   { u"Label2",    120, 1200, 2295,  495, u"第100問",               { gothic, 32, false },             {},          red,        centred, false, u"問題番号" };
inline constexpr Control command1 { u"Command1", 3720, 1200, 1215,  495, u"出題",                  { gothic, 21, true },              {},          {},         centred, true,  u"出題ボタン" };
inline constexpr Control command2 { u"Command2", 4920, 1200, 1215,  495, u"判定",                  { gothic, 21, true },              {},          {},         centred, true,  u"判定ボタン" };
inline constexpr Control label5   { u"Label5",    120, 1800, 5055,  735, u"",                      { extraBoldGothic, 48, false },    {},          yellow,     left,    false, u"" };
inline constexpr Control label3   { u"Label3",    120, 1920, 3975,  615, u"",                      { gothic, 32, true },              {},          yellow,     centred, false, u"問題" };
inline constexpr Control text1    { u"Text1",    4080, 1920, 1095,  495, u"",                      { gothic, 32, true },              {},          yellow,     centred, false, u"答えの欄" };
inline constexpr Control label4   { u"Label4",   5280, 1800,  855,  735, u"○",                     { gothic, 48, true },              red,         yellow,     centred, false, u"" };
inline constexpr Control image1   { u"Image1",   2040, 2640, 4155,  390, u":/pictures/credit.gif", {},                                {},          {},         centred, true,  u"© Velmorand authors" };
// clang-format on

QRect pixels(const Control &control);
QFont font(const Font &font);

// The window at a fixed size, which it keeps whatever is asked of it (see FixedWindow).
void setUpWindow(QWidget *window, const Window &layout);
// Each makes one control of the window from its row above.
QPushButton *makePushButton(const Control &layout, QWidget *window);
QLineEdit *makeTextBox(const Control &layout, QWidget *window);
QLabel *makeLabel(const Control &layout, QWidget *window);
QLabel *makePicture(const Control &layout, QWidget *window);

} // namespace Layout

#endif // WINDOW_LAYOUT_H
