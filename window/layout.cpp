#include "layout.h"

#include "fixedwindow.h"

#include <QFont>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QWidget>

#include <limits>

namespace Layout {

QRect pixels(const Control &control)
{
    return {control.left / twipsPerPixel, control.top / twipsPerPixel,
        control.width / twipsPerPixel, control.height / twipsPerPixel};
}

QFont font(const Font &font)
{
    QStringList families {font.face.toString()};
    for (const QStringView standIn : standInGothics)
        families.append(standIn.toString());
    QFont result(families);
    // pixels, not points: the window must look the same whatever dpi the screen reports
    result.setPixelSize(font.pixelSize);
    result.setBold(font.bold);
    result.setStyleHint(QFont::SansSerif);
    return result;
}

static void place(QWidget *control, const Control &layout)
{
    control->setObjectName(layout.name.toString());
    control->setAccessibleDescription(layout.description.toString());
    control->setGeometry(pixels(layout));
    control->setVisible(layout.visible);
}

static void colour(QWidget *control, QPalette::ColorRole textRole,
    QPalette::ColorRole backgroundRole, const Control &layout)
{
    QPalette palette = control->palette();
    if (layout.textColour)
        palette.setColor(textRole, QColor(*layout.textColour));
    if (layout.background)
        palette.setColor(backgroundRole, QColor(*layout.background));
    control->setPalette(palette);
}

void setUpWindow(QWidget *window, const Window &layout)
{
    // a fixed single border with the window menu and the close button, no minimise, no maximise
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    window->setWindowTitle(layout.caption.toString());
    // In the browser the page's icons are the drill's: the toolkit would only scale this one and
    // write it out again as a PNG, at every start, for a title bar that it never shows there.
#ifndef Q_OS_WASM
    // Named as PNG outright: guessing the format would load every image plugin at start-up.
    QImageReader icon(layout.icon.toString(), "png");
    icon.setAutoDetectImageFormat(false);
    window->setWindowIcon(QIcon(QPixmap::fromImage(icon.read())));
#endif
    window->setFixedSize(layout.width / twipsPerPixel, layout.height / twipsPerPixel);
    new FixedWindow(window);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, QColor(layout.background));
    window->setPalette(palette);
    window->setAutoFillBackground(true);
}

QPushButton *makePushButton(const Control &layout, QWidget *window)
{
    auto *button = new QPushButton(layout.text.toString(), window);
    button->setFont(font(layout.font));
    // outside a dialog a focused button answers Enter only as an auto-default button
    button->setAutoDefault(true);
    place(button, layout);
    return button;
}

QLineEdit *makeTextBox(const Control &layout, QWidget *window)
{
    auto *box = new QLineEdit(layout.text.toString(), window);
    box->setFont(font(layout.font));
    box->setFrame(false);
    box->setAlignment(layout.alignment);
    box->setMaxLength(std::numeric_limits<int>::max());
    colour(box, QPalette::Text, QPalette::Base, layout);
    place(box, layout);
    return box;
}

QLabel *makeLabel(const Control &layout, QWidget *window)
{
    auto *label = new QLabel(layout.text.toString(), window);
    label->setFont(font(layout.font));
    label->setAlignment(layout.alignment);
    label->setTextFormat(Qt::PlainText);
    // opaque: a shown label hides whatever lies beneath it
    label->setAutoFillBackground(true);
    colour(label, QPalette::WindowText, QPalette::Window, layout);
    place(label, layout);
    return label;
}

QLabel *makePicture(const Control &layout, QWidget *window)
{
    auto *picture = new QLabel(window);
    const QRect area = pixels(layout);
    const qreal ratio = window->devicePixelRatioF();
    QString file = layout.text.toString();
    // On a dense screen the double-size rendering (the @2x file), brought to the screen's own
    // measure, so that no picture is drawn blown up and blurred; at 1.5 the icon engine would
    // hand out the small one.
    if (ratio > 1)
        file.insert(file.lastIndexOf(u'.'), u"@2x");
    QImage image(file);
    const QSize deviceSize = area.size() * ratio;
    if (ratio > 1 && image.size() != deviceSize)
        image = image.scaled(deviceSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(ratio);
    picture->setPixmap(pixmap);
    picture->setAlignment(layout.alignment);
    place(picture, layout);
    return picture;
}

} // namespace Layout
