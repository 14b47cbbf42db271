#include "drillwindow.h"
#include "statedwindow.h"

#include <QTest>

// What a title bar may ask of the window: where the compositor leaves the title bar to the
// toolkit (GNOME on Wayland), Qt's own offers maximise and minimise although the window asks for
// neither.
class WindowStateTest : public QObject
{
    Q_OBJECT

private slots:
    void titleBarAsks_data()
    {
        QTest::addColumn<Qt::WindowStates>("asked");
        QTest::addColumn<Qt::WindowStates>("kept");
        QTest::newRow("maximise: refused, the window stays as it was")
            << Qt::WindowStates(Qt::WindowMaximized) << Qt::WindowStates(Qt::WindowNoState);
        QTest::newRow("minimise: hidden like any other window")
            << Qt::WindowStates(Qt::WindowMinimized) << Qt::WindowStates(Qt::WindowMinimized);
    }

    void titleBarAsks()
    {
        QFETCH(Qt::WindowStates, asked);
        QFETCH(Qt::WindowStates, kept);

        ScriptedWindow drill;
        QCOMPARE(drill.start(), QString());
        const QRect before = drill.form.geometry();
        drill.form.setWindowState(asked);
        // the platform's answer to the request comes back through the event loop
        QCoreApplication::processEvents();
        QCOMPARE(drill.form.windowState(), kept);
        QCOMPARE(drill.form.size(), Stated::client);
        QCOMPARE(drill.form.geometry(), before);
    }
};

QTEST_MAIN(WindowStateTest)
#include "tst_windowstate.moc"
