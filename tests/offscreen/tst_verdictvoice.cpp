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
// to before Qt 6.8, announced from 6.8 on; never both, so that it is not said twice.
class VerdictVoiceTest : public QObject
{
    Q_OBJECT

private slots:
    void verdictHeardOnce_data()
    {
        QTest::addColumn<QString>("meaning");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QStringList>("said");
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        QTest::newRow("a verdict")
            << u"正解"_s << u"出題ボタン"_s << QStringList {u"Notice: 正解"_s};
        QTest::newRow("none") << u""_s << u"出題ボタン"_s << QStringList {};
#else
        QTest::newRow("a verdict") << u"正解"_s << u"正解、出題ボタン"_s << QStringList {};
        QTest::newRow("none") << u""_s << u"出題ボタン"_s << QStringList {};
#endif
    }

    void verdictHeardOnce()
    {
        QFETCH(QString, meaning);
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
            QCOMPARE(announced, said);
        }
        QAccessible::installUpdateHandler(previous);
    }

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // What the notice is named is announced once, whatever has the focus. (Before 6.8 the notice
    // shows instead, which reaches no handler offscreen.)
    void noticeAnnouncedOnce()
    {
        announced.clear();
        const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(record);
        {
            QWidget window;
            ScreenReaderHooks hooks(&window, u"Notice");
            auto *notice = new QLabel(&window);
            notice->setObjectName(u"Notice"_s);
            notice->setAccessibleName(u"999より大きい数は入りません"_s);
            const VerdictVoice voice(hooks);

            voice.sayNotice();
            QCOMPARE(announced, QStringList {u"Notice: 999より大きい数は入りません"_s});
        }
        QAccessible::installUpdateHandler(previous);
    }
#endif
};

QTEST_MAIN(VerdictVoiceTest)
#include "tst_verdictvoice.moc"
