#include "inputmethodguard.h"

#include <QApplication>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

using namespace Qt::StringLiterals;

// A box with the guard, fed what IBus and the toolkit's plugin hand it. The steps: "~text" the
// composition shown as text ("~" alone: withdrawn), "=text" text committed, "out" the focus
// leaving, "clear" the box emptied, "key" a key pressed.
class InputMethodGuardTest : public QObject
{
    Q_OBJECT

private slots:
    void commitsReachTheBoxOnlyIfShown_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("box");

        QTest::newRow("composed and committed")
            << QStringList {u"~１"_s, u"~１３"_s, u"=１３"_s} << u"１３"_s;
        QTest::newRow("committed without composing") << QStringList {u"=１２"_s} << u"１２"_s;
        // the plugin's copy as the focus leaves, then IBus's answer to the reset
        QTest::newRow("committed again after the focus left")
            << QStringList {u"~１３"_s, u"=１３"_s, u"out"_s, u"clear"_s, u"~"_s, u"=１３"_s}
            << u""_s;
        QTest::newRow("withdrawn, then committed as the focus leaves")
            << QStringList {u"~１３"_s, u"~"_s, u"=１３"_s, u"out"_s} << u""_s;
        // what is composed again is an answer, even the same one
        QTest::newRow("composed again after the focus left") << QStringList {u"~１３"_s, u"=１３"_s,
            u"out"_s, u"clear"_s, u"~１"_s, u"~１３"_s, u"=１３"_s}
                                                             << u"１３"_s;
        QTest::newRow("another text after the focus left")
            << QStringList {u"~１３"_s, u"=１３"_s, u"out"_s, u"clear"_s, u"=１２"_s} << u"１２"_s;
        // a key after the commit reached the box first: the commit was not the plugin's copy
        QTest::newRow("a key between the commit and the focus leaving") << QStringList {u"~１３"_s,
            u"=１３"_s, u"key"_s, u"out"_s, u"clear"_s, u"=１３"_s} << u"１３"_s;
        // only an unseen composition is refused, and only once
        QTest::newRow("the same text committed twice more")
            << QStringList {u"~１３"_s, u"~"_s, u"=１３"_s, u"=１３"_s} << u"１３"_s;
    }

    void commitsReachTheBoxOnlyIfShown()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, box);

        QLineEdit edit;
        new InputMethodGuard(&edit);
        for (const QString &step : steps) {
            if (step.startsWith(u'~')) {
                QInputMethodEvent composing(step.mid(1), {});
                QApplication::sendEvent(&edit, &composing);
            } else if (step.startsWith(u'=')) {
                QInputMethodEvent committing;
                committing.setCommitString(step.mid(1));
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
