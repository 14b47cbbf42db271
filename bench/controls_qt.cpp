// The floor of the start-up figures for a window with the drill's controls: a bare Qt Widgets
// window of the drill's size with the same nine controls, in the same places, fonts, texts and
// pictures, shown or hidden as the drill shows them at start, written as any Qt program would
// write them. Nothing else: no colours, no icon, no title, no descriptions, no handlers.

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>

#ifdef Q_OS_WASM
#include "bundledfonts.h"
#endif

using namespace Qt::StringLiterals;

static QFont gothic(const QString &face, int pixelSize, bool bold)
{
    QFont font(QStringList {face, u"Noto Sans CJK JP"_s});
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

static QLabel *label(QWidget *window, const QString &text, const QFont &font, const QRect &place)
{
    auto *label = new QLabel(text, window);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(place);
    label->hide();
    return label;
}

static QLabel *picture(QWidget *window, const QString &file, const QRect &place)
{
    auto *picture = new QLabel(window);
    picture->setPixmap(QPixmap(file));
    picture->setAlignment(Qt::AlignCenter);
    picture->setGeometry(place);
    return picture;
}

static QPushButton *button(QWidget *window, const QString &text, const QRect &place)
{
    auto *button = new QPushButton(text, window);
    button->setFont(gothic(u"ＭＳ ゴシック"_s, 21, true));
    button->setGeometry(place);
    return button;
}

int main(int argc, char *argv[])
{
#ifdef Q_OS_WASM
    // As the drill in the browser: main returns to the page, and the application and the window
    // outlive it, with a command line of their own.
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    static int count = 1;
    static char name[] = "bench_controls_qt";
    static char *arguments[] = {name, nullptr};
    static QApplication application(count, arguments);
    // the browser has no Japanese face to find: the drill's own stand-in, as the drill adds it
    addBundledFonts();
    static QWidget window;
#else
    QApplication application(argc, argv);
    QWidget window;
#endif
    window.setFixedSize(416, 207);

    const QString msGothic = u"ＭＳ ゴシック"_s;
    label(&window, QString(), gothic(u"ＤＨＰ特太ゴシック体"_s, 48, false), {8, 120, 337, 49});
    label(&window, u"第0問"_s, gothic(msGothic, 32, false), {8, 80, 153, 33});
    label(&window, QString(), gothic(msGothic, 32, true), {8, 128, 265, 41});
    label(&window, QString(), gothic(msGothic, 48, true), {352, 120, 57, 49});
    picture(&window, u":/pictures/credit.gif"_s, {136, 176, 277, 26});
    picture(&window, u":/pictures/banner.gif"_s, {8, 8, 401, 65});
    auto *box = new QLineEdit(&window);
    box->setFont(gothic(msGothic, 32, true));
    box->setGeometry(272, 128, 73, 33);
    box->hide();
    button(&window, u"出題"_s, {248, 80, 81, 33});
    button(&window, u"判定"_s, {328, 80, 81, 33})->hide();

    window.show();
#ifdef Q_OS_WASM
    return 0;
#else
    return QApplication::exec();
#endif
}
