#include "drillwindow.h"
#include "steps.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

// A Japanese input method hands the box its text as input method events, never as key presses:
// the Enter that ends a composition stays inside the input method.
class InputMethodTest : public QObject
{
    Q_OBJECT

private slots:
    void committedAnswerIsJudgedByItsValue_data()
    {
        QTest::addColumn<QStringList>("preedits");
        QTest::addColumn<QString>("commit");
        QTest::addColumn<int>("quotient");
        QTest::addColumn<QString>("verdict");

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
        QFETCH(QString, verdict);

        ScriptedWindow drill;
        QCOMPARE(drill.start(), QString());
        // a range wide enough for a quotient of 12 without answering twelve problems first
        drill.form.rangeLimit = 20;
        drill.poseProblem(3, quotient);
        QCOMPARE(drill.form.quotient, quotient);
        QCOMPARE(drill.focus(), drill.box);

        for (const QString &preedit : preedits)
            drill.compose(preedit);
        drill.commit(commit);
        // the commit fills the box and leaves the focus in it: nothing is judged yet
        QCOMPARE(drill.box->text(), commit);
        QCOMPARE(drill.focus(), drill.box);
        QCOMPARE(drill.mark->text(), u""_s);

        // the pupil's own Enter, after the composition, goes on to 判定, which judges
        drill.key(Qt::Key_Return);
        QCOMPARE(drill.focus(), drill.judge);
        drill.key(Qt::Key_Return);
        QCOMPARE(drill.mark->text(), verdict);
    }

    // IBus through the toolkit's plugin: as the focus leaves the box the plugin commits its copy
    // of the composition and asks IBus to reset, which commits the same text once more, by then
    // into the box the drill has emptied after ×; a composition mozc withdrew (Escape) stays in
    // the plugin, which commits it as the focus next leaves. Neither shows in the box when it
    // arrives.
    void compositionCutShortComesBackOnlyIfShown_data()
    {
        // In the words of steps.h: the composition and how it ends (the plugin's copy committed
        // as the press on 判定 takes the focus; withdrawn with Escape, then that click; or
        // committed by the input method, then the pupil's Enter twice), and what comes after.
        QTest::addColumn<QStringList>("composing");
        QTest::addColumn<QStringList>("afterwards");
        QTest::addColumn<QString>("mark");
        QTest::addColumn<QString>("box");

        const QStringList clicked {u"compose １３"_s, u"commit １３"_s, u"click judge"_s};
        // what IBus sends after the reset: the composition cleared, then committed
        QTest::newRow("committed again after ×")
            << clicked << QStringList {u"compose"_s, u"commit １３"_s} << u"×"_s << u""_s;
        QTest::newRow("a chosen candidate committed again after ×")
            << QStringList {u"compose ⁸"_s, u"commit ⁸"_s, u"click judge"_s}
            << QStringList {u"compose"_s, u"commit ⁸"_s} << u"×"_s << u""_s;
        QTest::newRow("withdrawn, then judged")
            << QStringList {u"compose １３"_s, u"compose"_s, u"commit １３"_s, u"click judge"_s}
            << QStringList {} << u"？"_s << u""_s;
        // what the pupil composes and commits next is an answer, even the same one again
        QTest::newRow("composed again after ×")
            << clicked
            << QStringList {u"compose"_s, u"compose １"_s, u"compose １３"_s, u"commit １３"_s}
            << u"×"_s << u"１３"_s;
        QTest::newRow("another answer after ×")
            << clicked << QStringList {u"compose １２"_s, u"commit １２"_s} << u"×"_s << u"１２"_s;
        // keys pressed after the commit: no copy of the toolkit's, nothing to refuse
        QTest::newRow("committed with Enter, judged by keys")
            << QStringList {u"compose １３"_s, u"commit １３"_s, u"enter"_s, u"judge"_s}
            << QStringList {u"commit １３"_s} << u"×"_s << u"１３"_s;
    }

    void compositionCutShortComesBackOnlyIfShown()
    {
        QFETCH(QStringList, composing);
        QFETCH(QStringList, afterwards);
        QFETCH(QString, mark);
        QFETCH(QString, box);

        ScriptedWindow drill;
        QCOMPARE(drill.start(), QString());
        drill.poseProblem(3, 4);
        QCOMPARE(Steps::take(drill, composing), QString());
        QCOMPARE(drill.mark->text(), mark);
        QCOMPARE(drill.focus(), drill.box);
        QCOMPARE(drill.box->text(), u""_s);

        QCOMPARE(Steps::take(drill, afterwards), QString());
        QCOMPARE(drill.box->text(), box);
        QCOMPARE(drill.focus(), drill.box);
    }

    void compositionAloneLeavesTheBoxEmpty()
    {
        // text still being composed is not an answer: Enter in the box then stays put
        ScriptedWindow drill;
        QCOMPARE(drill.start(), QString());
        drill.poseProblem(3, 4);
        QCOMPARE(drill.focus(), drill.box);

        drill.compose(u"１２"_s);
        QCOMPARE(drill.box->text(), u""_s);
        drill.key(Qt::Key_Return);
        QCOMPARE(drill.focus(), drill.box);
        QCOMPARE(drill.mark->text(), u""_s);
    }
};

QTEST_MAIN(InputMethodTest)
#include "tst_inputmethod.moc"
