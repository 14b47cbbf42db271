#include "screenreaderhooks.h"
#include "verdictvoice.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWidget>

using namespace Qt::StringLiterals;

// Announcements that reach the platform's side, as "name: text".
static QStringList announced;

static void record(QAccessibleEvent *event)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    if (event->type() == QAccessible::Announcement) {
        announced << event->object()->objectName() + u": "_s
                + static_cast<QAccessibleAnnouncementEvent *>(event)->message();
    }
#else
    Q_UNUSED(event);
#endif
}

// Where a verdict goes for a screen reader: into the description of the control the focus moves
// to before Qt 6.8, announced from 6.8 on; never both, so that it is not said twice. What the
// notice is named, a refusal, is announced from 6.8 on whatever has the focus; before, the notice
// shows, which reaches no handler offscreen.
class VerdictVoiceTest : public QObject
{
    Q_OBJECT

private slots:
    void heardOnce_data()
    {
        QTest::addColumn<QString>("meaning");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QStringList>("said");
        const QString refusal = u"999より大きい数は入りません"_s;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        QTest::newRow("a verdict")
            << u"正解"_s << u""_s << u"出題ボタン"_s << QStringList {u"Notice: 正解"_s};
        QTest::newRow("a refusal")
            << u""_s << refusal << u"出題ボタン"_s << QStringList {u"Notice: "_s + refusal};
#else
        QTest::newRow("a verdict") << u"正解"_s << u""_s << u"正解、出題ボタン"_s << QStringList {};
        QTest::newRow("a refusal") << u""_s << refusal << u"出題ボタン"_s << QStringList {};
#endif
        QTest::newRow("none") << u""_s << u""_s << u"出題ボタン"_s << QStringList {};
    }

    void heardOnce()
    {
        QFETCH(QString, meaning);
        QFETCH(QString, refusal);
        QFETCH(QString, description);
        QFETCH(QStringList, said);

        announced.clear();
        const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(record);
        {
            QWidget window;
            ScreenReaderHooks hooks(&window, u"Notice");
            auto *notice = new QLabel(&window);
            notice->setObjectName(u"Notice"_s);
            auto *button = new QPushButton(&window);
            button->setAccessibleDescription(u"出題ボタン"_s);
            const VerdictVoice voice(hooks);

            voice.carry(button, meaning, u"出題ボタン"_s);
            QCOMPARE(button->accessibleDescription(), description);
            if (!meaning.isEmpty())
                voice.say(meaning);
            if (!refusal.isEmpty()) {
                notice->setAccessibleName(refusal);
                voice.sayNotice();
            }
            QCOMPARE(announced, said);
        }
        QAccessible::installUpdateHandler(previous);
    }
};

QTEST_MAIN(VerdictVoiceTest)
#include "tst_verdictvoice.moc"
