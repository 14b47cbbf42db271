#include "form1.h"
#include "scriptedrandom.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

// A Japanese input method hands the box its text as input method events, never as key presses:
// the Enter that ends a composition stays inside the input method.
static void compose(QWidget *target, const QStringList &preedits, const QString &commit)
{
    for (const QString &preedit : preedits) {
        QInputMethodEvent composing(
            preedit, {{QInputMethodEvent::Cursor, int(preedit.size()), 1, {}}});
        QCoreApplication::sendEvent(target, &composing);
    }
    QInputMethodEvent committing;
    committing.setCommitString(commit);
    QCoreApplication::sendEvent(target, &committing);
}

class InputMethodTest : public QObject
{
    Q_OBJECT

private slots:
    void committedAnswerIsJudgedByItsValue_data()
    {
        QTest::addColumn<QStringList>("preedits");
        QTest::addColumn<QString>("commit");
        QTest::addColumn<int>("quotient");
        QTest::addColumn<QString>("mark");

        QTest::newRow("１２") << QStringList {u"１"_s, u"１２"_s} << u"１２"_s << 12 << u"○"_s;
        QTest::newRow("－１２") << QStringList {u"－"_s, u"－１"_s, u"－１２"_s} << u"－１２"_s
                                << -12 << u"○"_s;
        QTest::newRow("＋１２") << QStringList {u"＋１２"_s} << u"＋１２"_s << 12 << u"○"_s;
        QTest::newRow("１２．０") << QStringList {u"１２．０"_s} << u"１２．０"_s << 12 << u"○"_s;
        QTest::newRow("committed without composing") << QStringList {} << u"１２"_s << 12 << u"○"_s;
        // a full-width minus is a sign, not a character to skip
        QTest::newRow("－１２ against 12")
            << QStringList {u"－１２"_s} << u"－１２"_s << 12 << u"×"_s;
        QTest::newRow("１３ against 12") << QStringList {u"１３"_s} << u"１３"_s << 12 << u"×"_s;
        // the minus key gives the long-vowel mark when the composition is turned into katakana
        QTest::newRow("ー４") << QStringList {u"ー"_s, u"ー４"_s} << u"ー４"_s << -4 << u"○"_s;
        QTest::newRow("ー４ against 4") << QStringList {u"ー４"_s} << u"ー４"_s << 4 << u"×"_s;
        QTest::newRow("ーー４ against -4")
            << QStringList {u"ーー４"_s} << u"ーー４"_s << -4 << u"×"_s;
    }

    void committedAnswerIsJudgedByItsValue()
    {
        QFETCH(QStringList, preedits);
        QFETCH(QString, commit);
        QFETCH(int, quotient);
        QFETCH(QString, mark);

        auto *random = new ScriptedRandom;
        Form1 form(std::unique_ptr<RandomGenerator>(random), nullptr);
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // a range wide enough for a quotient of 12 without answering twelve problems first
        form.rangeLimit = 20;
        random->queue(3, quotient, 20);
        auto *box = form.findChild<QLineEdit *>(u"Text1"_s);
        auto *judge = form.findChild<QPushButton *>(u"Command2"_s);
        auto *markLabel = form.findChild<QLabel *>(u"Label4"_s);
        QTest::keyClick(form.findChild<QPushButton *>(u"Command1"_s), Qt::Key_Return);
        QCOMPARE(form.quotient, quotient);
        QCOMPARE(QApplication::focusWidget(), box);

        compose(box, preedits, commit);
        // the commit fills the box and leaves the focus in it: nothing is judged yet
        QCOMPARE(box->text(), commit);
        QCOMPARE(QApplication::focusWidget(), box);
        QCOMPARE(markLabel->text(), u""_s);

        // the pupil's own Enter, after the composition, goes on to 判定, which judges
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), judge);
        QTest::keyClick(judge, Qt::Key_Return);
        QCOMPARE(markLabel->text(), mark);
    }

    void compositionAloneLeavesTheBoxEmpty()
    {
        // text still being composed is not an answer: Enter in the box then stays put
        Form1 form(std::make_unique<ScriptedRandom>(), nullptr);
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        auto *box = form.findChild<QLineEdit *>(u"Text1"_s);
        QTest::keyClick(form.findChild<QPushButton *>(u"Command1"_s), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), box);

        QInputMethodEvent composing(u"１２"_s, {});
        QCoreApplication::sendEvent(box, &composing);
        QCOMPARE(box->text(), u""_s);
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), box);
        QCOMPARE(form.findChild<QLabel *>(u"Label4"_s)->text(), u""_s);
    }
};

QTEST_MAIN(InputMethodTest)
#include "tst_inputmethod.moc"
