/*
 * Shows a real top-level window of 416 by 207 and checks how it holds its state and size against
 * requests from outside. Each test builds its own window, waits until it is exposed, disturbs it
 * through the widget or its native window, then lets events run before comparing. The repaint
 * counter serves as evidence that a frame was drawn.
 */
#include "fixedwindow.h"

#include <QPaintEvent>
#include <QTest>
#include <QWidget>
#include <QWindow>

// A window of fixed size, shown, counting the frames it draws.
class Window : public QWidget
{
public:
    explicit Window(bool sizeFromCompositor)
    {
        setFixedSize(416, 207);
        new FixedWindow(this, sizeFromCompositor);
    }

    int frames = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++frames; }
};

class FixedWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void stateAsked_data()
    {
        QTest::addColumn<Qt::WindowStates>("asked");
        QTest::addColumn<Qt::WindowStates>("kept");
        QTest::newRow("maximise: refused")
            << Qt::WindowStates(Qt::WindowMaximized) << Qt::WindowStates(Qt::WindowNoState);
        QTest::newRow("minimise: as asked")
            << Qt::WindowStates(Qt::WindowMinimized) << Qt::WindowStates(Qt::WindowMinimized);
    }

    void stateAsked()
    {
        QFETCH(Qt::WindowStates, asked);
        QFETCH(Qt::WindowStates, kept);

        Window window(false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setWindowState(asked);
        QCoreApplication::processEvents();
        QCOMPARE(window.windowState(), kept);
        QCOMPARE(window.size(), QSize(416, 207));
    }

    void stateReportedIsAnsweredWithAFrame()
    {
        // the compositor moves the window back only with a frame drawn after its report
        Window window(false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Exposure may come before the first paint, so wait for that and drain the queue;
        // otherwise a late first frame could pass for the answer.
        QTRY_VERIFY(window.frames > 0);
        QCoreApplication::processEvents();
        const int before = window.frames;

        // The constructor takes the old state. The window's state never changes here, so the event
        // alone must bring the new frame.
        QWindowStateChangeEvent reported(Qt::WindowNoState);
        QCoreApplication::sendEvent(window.windowHandle(), &reported);
        QTRY_VERIFY(window.frames > before);
    }

    void sizeAskedBeyondBounds_data()
    {
        QTest::addColumn<bool>("sizeFromCompositor");
        QTest::addColumn<QSize>("kept");
        // the platform window takes the size; on Wayland the window goes back to its own
        QTest::newRow("Wayland") << true << QSize(416, 207);
        QTest::newRow("X11: the window manager's answer stands") << false << QSize(600, 400);
    }

    void sizeAskedBeyondBounds()
    {
        QFETCH(bool, sizeFromCompositor);
        QFETCH(QSize, kept);

        Window window(sizeFromCompositor);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Resizing the QWindow goes past the widget's fixed size, which would clamp
        // QWidget::resize() back to 416 by 207. The handle exists only once the window is shown.
        window.windowHandle()->resize(600, 400);
        QCoreApplication::processEvents();
        QCOMPARE(window.size(), kept);
    }
};

QTEST_MAIN(FixedWindowTest)
#include "tst_fixedwindow.moc"
