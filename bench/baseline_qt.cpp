// The toolkit's own floor for the start-up figures: a bare Qt Widgets window of the drill's size
// with one label of Japanese text in the drill's fonts, and nothing else.

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QWidget>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);

    QWidget window;
    window.setFixedSize(416, 207);

    auto *label = new QLabel(u"第1問　(+56)÷(-7)＝"_s, &window);
    QFont font(QStringList {u"ＭＳ ゴシック"_s, u"Noto Sans CJK JP"_s});
    font.setPixelSize(32);
    font.setBold(true);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(0, 0, 416, 207);

    window.show();
    return QApplication::exec();
}
