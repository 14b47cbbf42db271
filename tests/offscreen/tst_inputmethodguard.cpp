#include "inputmethodguard.h"

#include <QApplication>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

using namespace Qt::StringLiterals;

// A lone box with the guard, fed what IBus and the toolkit's plugin hand it: "compose TEXT" and
// "commit TEXT" as in the pupil's steps (tests/support/steps.h; "compose" alone withdraws the
// composition), and what only a lone box needs: "out" the focus leaving it, "clear" the box
// emptied, "key" a key pressed in it.
class InputMethodGuardTest : public QObject
{
    Q_OBJECT

private slots:
    void commitsReachTheBoxOnlyIfShown_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("box");

        QTest::newRow("composed and committed")
            << QStringList {u"compose １"_s, u"compose １３"_s, u"commit １３"_s} << u"１３"_s;
        QTest::newRow("committed without composing") << QStringList {u"commit １２"_s} << u"１２"_s;
        // the plugin's copy as the focus leaves, then IBus's answer to the reset
        QTest::newRow("committed again after the focus left") << QStringList {u"compose １３"_s,
            u"commit １３"_s, u"out"_s, u"clear"_s, u"compose"_s, u"commit １３"_s}
                                                              << u""_s;
        QTest::newRow("withdrawn, then committed as the focus leaves")
            << QStringList {u"compose １３"_s, u"compose"_s, u"commit １３"_s, u"out"_s} << u""_s;
        // what is composed again is an answer, even the same one
        QTest::newRow("composed again after the focus left") << QStringList {u"compose １３"_s,
            u"commit １３"_s, u"out"_s, u"clear"_s, u"compose １"_s, u"compose １３"_s,
            u"commit １３"_s} << u"１３"_s;
        QTest::newRow("another text after the focus left") << QStringList {u"compose １３"_s,
            u"commit １３"_s, u"out"_s, u"clear"_s, u"commit １２"_s}
                                                           << u"１２"_s;
        // a key after the commit reached the box first: the commit was not the plugin's copy
        QTest::newRow("a key between the commit and the focus leaving") << QStringList {
            u"compose １３"_s, u"commit １３"_s, u"key"_s, u"out"_s, u"clear"_s,
            u"commit １３"_s} << u"１３"_s;
        // only an unseen composition is refused, and only once
        QTest::newRow("the same text committed twice more")
            << QStringList {u"compose １３"_s, u"compose"_s, u"commit １３"_s, u"commit １３"_s}
            << u"１３"_s;
    }

    void commitsReachTheBoxOnlyIfShown()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, box);

        QLineEdit edit;
        new InputMethodGuard(&edit);
        for (const QString &step : steps) {
            if (step == u"compose"_s || step.startsWith(u"compose "_s)) {
                QInputMethodEvent composing(step.mid(8), {});
                QApplication::sendEvent(&edit, &composing);
            } else if (step.startsWith(u"commit "_s)) {
                QInputMethodEvent committing;
                committing.setCommitString(step.mid(7));
                QApplication::sendEvent(&edit, &committing);
            } else if (step == u"out"_s) {
                QFocusEvent leaving(QEvent::FocusOut, Qt::TabFocusReason);
                QApplication::sendEvent(&edit, &leaving);
            } else if (step == u"clear"_s) {
                edit.clear();
            } else if (step == u"key"_s) {
                QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
                QApplication::sendEvent(&edit, &shift);
            } else {
                QFAIL(qPrintable(u"unknown step "_s + step));
            }
        }
        QCOMPARE(edit.text(), box);
    }
};

QTEST_MAIN(InputMethodGuardTest)
#include "tst_inputmethodguard.moc"
