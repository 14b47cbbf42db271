#include "form1.h"
#include "layout.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;

// Run at several scale factors (QT_SCALE_FACTOR, set by CTest): the window keeps its layout in
// logical pixels and the toolkit scales all of it.

static QImage rgb(const QImage &image)
{
    return image.convertToFormat(QImage::Format_RGB32);
}

// Mean difference per channel, 0 to 255, of two pictures of one size.
static double meanDifference(const QImage &a, const QImage &b)
{
    Q_ASSERT(a.size() == b.size());
    double total = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            total += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q))
                + std::abs(qBlue(p) - qBlue(q));
        }
    return total / (3.0 * a.width() * a.height());
}

class HiDpiTest : public QObject
{
    Q_OBJECT

private:
    qreal scale = 1;

private slots:
    void initTestCase()
    {
        scale = qApp->devicePixelRatio();
        qInfo("device pixel ratio %g", scale);
        QVERIFY(qEnvironmentVariableIsSet("QT_SCALE_FACTOR"));
        QCOMPARE(scale, qEnvironmentVariable("QT_SCALE_FACTOR").toDouble());
    }

    void wholeWindowScalesWithoutRelayout()
    {
        Form1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.size(), QSize(416, 207));
        for (const Layout::Control *row : {&Layout::image2, &Layout::label2, &Layout::command1,
                 &Layout::command2, &Layout::label5, &Layout::label3, &Layout::text1,
                 &Layout::label4, &Layout::image1}) {
            const auto *control = form.findChild<QWidget *>(row->name.toString());
            QCOMPARE(control->geometry(), Layout::pixels(*row));
            // fonts stay in logical pixels: the toolkit draws them larger, not the layout
            if (row->font.pixelSize)
                QCOMPARE(control->font().pixelSize(), row->font.pixelSize);
        }

        const QPixmap shot = form.grab();
        QCOMPARE(shot.devicePixelRatio(), scale);
        QCOMPARE(shot.size(), QSize(qRound(416 * scale), qRound(207 * scale)));
    }

    void picturesDrawnFromTheirDenseRenderings_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("picture");
        QTest::newRow("banner") << u"Image2"_s << u"banner"_s;
        QTest::newRow("credit") << u"Image1"_s << u"credit"_s;
    }

    void picturesDrawnFromTheirDenseRenderings()
    {
        QFETCH(QString, control);
        QFETCH(QString, picture);
        const QImage single = rgb(QImage(u":/pictures/"_s + picture + u".gif"_s));
        const QImage dense = rgb(QImage(u":/pictures/"_s + picture + u"@2x.gif"_s));
        QCOMPARE(dense.size(), single.size() * 2);

        Form1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const auto *label = form.findChild<QLabel *>(control);
        const QPixmap held = label->pixmap();
        QCOMPARE(held.devicePixelRatio(), scale);
        QCOMPARE(held.deviceIndependentSize().toSize(), single.size());

        // the picture on the screen, from the window's own drawing, in device pixels
        const QImage shot = rgb(form.grab().toImage());
        const QPoint at = label->geometry().topLeft() * scale;
        const QImage shown = shot.copy(QRect(at, held.size()));

        if (scale == 1) {
            QCOMPARE(shown, single);
        } else if (scale == 2) {
            // pixel for pixel the double-size rendering, not the small one blown up
            QCOMPARE(shown, dense);
            QVERIFY(shown != single.scaled(dense.size()));
        } else {
            // in between, the double-size rendering made smaller looks like what is shown; the
            // small one made larger does not
            const double fromDense = meanDifference(
                shown, dense.scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            const double fromSingle = meanDifference(shown,
                single.scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            qInfo("mean difference from the dense rendering %.2f, from the small one %.2f",
                fromDense, fromSingle);
            QVERIFY(fromDense < fromSingle);
        }
    }

    void textDrawnAtDeviceResolution()
    {
        if (scale < 2)
            QSKIP("only a dense screen can show that text is not the small drawing blown up");
        Form1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QImage shot = rgb(form.grab().toImage());
        const auto *pose = form.findChild<QPushButton *>(u"Command1"_s);
        const QRect area(pose->geometry().topLeft() * scale, pose->size() * scale);

        // Text blown up from a one-to-one drawing comes in 2x2 blocks of a single colour; drawn
        // at the device's resolution the edges of the strokes split many of those blocks.
        int blocks = 0, split = 0;
        for (int y = area.top(); y + 1 <= area.bottom(); y += 2)
            for (int x = area.left(); x + 1 <= area.right(); x += 2) {
                const QRgb p = shot.pixel(x, y);
                ++blocks;
                if (shot.pixel(x + 1, y) != p || shot.pixel(x, y + 1) != p
                    || shot.pixel(x + 1, y + 1) != p)
                    ++split;
            }
        qInfo("%d of %d blocks split", split, blocks);
        QVERIFY(split * 20 > blocks);
    }
};

QTEST_MAIN(HiDpiTest)
#include "tst_hidpi.moc"
