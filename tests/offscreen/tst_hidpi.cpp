#include "drillwindow.h"
#include "statedwindow.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;

// Run at several scale factors (QT_SCALE_FACTOR, set by CTest): the window keeps its layout in
// logical pixels and the toolkit scales all of it. Whether the pictures and the text then look
// sharp on a real screen is judged there, from screenshots of the program.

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

    void wholeWindowScalesWithoutRelayout_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QRect>("place");
        QTest::addColumn<int>("pixelSize"); // 0: a picture
        for (const Stated::Control &control : Stated::controls)
            QTest::newRow(control.name)
                << QString::fromLatin1(control.name) << control.place << control.pixelSize;
    }

    // Places, sizes and fonts stay in logical pixels, as at 96 dpi: the toolkit draws them
    // larger, the layout is not made again.
    void wholeWindowScalesWithoutRelayout()
    {
        QFETCH(QString, control);
        QFETCH(QRect, place);
        QFETCH(int, pixelSize);
        DrillWindow drill;
        QCOMPARE(drill.start(), QString());
        QCOMPARE(drill.form.size(), Stated::client);
        const QWidget *widget = drill.byName(control);
        QCOMPARE(widget->geometry(), place);
        if (pixelSize)
            QCOMPARE(widget->font().pixelSize(), pixelSize);

        const QPixmap shot = drill.form.grab();
        QCOMPARE(shot.devicePixelRatio(), scale);
        QCOMPARE(shot.size(),
            QSize(qRound(Stated::client.width() * scale), qRound(Stated::client.height() * scale)));
    }

    void picturesMadeFromTheirDenseRenderings_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("picture");
        QTest::newRow("banner") << u"banner"_s << u"banner"_s;
        QTest::newRow("credit") << u"credit"_s << u"credit"_s;
    }

    // The picture each label holds, which only a test inside the program can see; whether the
    // screen then shows it sharp is judged on a real screen.
    void picturesMadeFromTheirDenseRenderings()
    {
        QFETCH(QString, control);
        QFETCH(QString, picture);
        const QImage single = rgb(QImage(u":/pictures/"_s + picture + u".gif"_s));
        const QImage dense = rgb(QImage(u":/pictures/"_s + picture + u"@2x.gif"_s));
        QCOMPARE(dense.size(), single.size() * 2);

        DrillWindow drill;
        const auto *label = qobject_cast<QLabel *>(drill.byName(control));
        QVERIFY(label);
        const QPixmap held = label->pixmap();
        QCOMPARE(held.devicePixelRatio(), scale);
        QCOMPARE(held.deviceIndependentSize().toSize(), single.size());
        const QImage image = rgb(held.toImage());

        if (scale == 1) {
            QCOMPARE(image, single);
        } else if (scale == 2) {
            // pixel for pixel the double-size rendering, not the small one blown up
            QCOMPARE(image, dense);
        } else {
            // in between, the double-size rendering made smaller, not the small one made larger
            const double fromDense = meanDifference(
                image, dense.scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            const double fromSingle = meanDifference(image,
                single.scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            qInfo("mean difference from the dense rendering %.2f, from the small one %.2f",
                fromDense, fromSingle);
            QVERIFY(fromDense < fromSingle);
        }
    }
};

QTEST_MAIN(HiDpiTest)
#include "tst_hidpi.moc"
