#include "drillwindow.h"
#include "screenreaderhooks.h"
#include "steps.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMetaEnum>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

// What reaches a handler, as "Event ObjectName", and what it then does: a stand-in for the
// platform's bridge, or for another program part with a handler of its own.
struct Heard
{
    QStringList events;
    QAccessible::UpdateHandler previous = nullptr;
    std::function<void()> onNext; // run once, as the next event is handled
};
static Heard recorder, later;

static QString described(QAccessibleEvent *event)
{
    const QMetaEnum events = QMetaEnum::fromType<QAccessible::Event>();
    return QLatin1StringView(events.valueToKey(event->type())) + u' '
        + (event->object() ? event->object()->objectName() : u"?"_s);
}

static void hear(Heard &heard, QAccessibleEvent *event)
{
    heard.events << described(event);
    if (heard.onNext)
        std::exchange(heard.onNext, {})();
}

// The recorder passes nothing on; the later handler passes everything on, like a good neighbour.
static void record(QAccessibleEvent *event)
{
    hear(recorder, event);
}

static void recordThenPassOn(QAccessibleEvent *event)
{
    hear(later, event);
    if (later.previous)
        later.previous(event);
}

static QAccessible::UpdateHandler installedHandler()
{
    const QAccessible::UpdateHandler current = QAccessible::installUpdateHandler(nullptr);
    QAccessible::installUpdateHandler(current);
    return current;
}

// Hands an event to the installed handler, as the toolkit does while assistive technology
// listens: with none listening (offscreen), it hands the handler nothing of its own.
static void feed(QAccessibleEvent *event)
{
    installedHandler()(event);
}

// The recorder in place for one test, before any hooks.
// A handler in place for one test, put back as it was found however the test ends: a test that
// fails half-way leaves the next ones as they would be.
struct Installed
{
    Q_DISABLE_COPY_MOVE(Installed)
    Installed(Heard &heard, QAccessible::UpdateHandler handler)
        : heard(heard)
    {
        heard = {{}, QAccessible::installUpdateHandler(handler), {}};
    }
    ~Installed() { QAccessible::installUpdateHandler(heard.previous); }
    Heard &heard;
};

// The recorder, before any hooks.
struct Recording : Installed
{
    Recording()
        : Installed(recorder, record)
    { }
};

// A window of the test's own with the hooks in it: a box, another text, a button, the notice and
// a plain label.
struct SmallWindow
{
    Q_DISABLE_COPY_MOVE(SmallWindow)

    SmallWindow()
        : hooks(&window, u"notice")
    {
        const char *names[] {"box", "other", "button", "notice", "label"};
        box = new QLineEdit(&window);
        other = new QLineEdit(&window);
        button = new QPushButton(u"OK"_s, &window);
        notice = new QLabel(&window);
        label = new QLabel(&window);
        int i = 0;
        for (QWidget *control :
            std::initializer_list<QWidget *> {box, other, button, notice, label})
            control->setObjectName(QLatin1StringView(names[i++]));
    }

    bool active()
    {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }

    QWidget *byName(const QString &name) { return window.findChild<QWidget *>(name); }

    QWidget window;
    ScreenReaderHooks hooks;
    QLineEdit *box;
    QLineEdit *other;
    QPushButton *button;
    QLabel *notice;
    QLabel *label;
};

static std::unique_ptr<QAccessibleEvent> madeEvent(QAccessible::Event type, QObject *object)
{
    switch (type) {
    case QAccessible::TextInserted:
        return std::make_unique<QAccessibleTextInsertEvent>(object, 0, u"8"_s);
    case QAccessible::TextRemoved:
        return std::make_unique<QAccessibleTextRemoveEvent>(object, 0, u"8"_s);
    case QAccessible::TextUpdated:
        return std::make_unique<QAccessibleTextUpdateEvent>(object, 0, u"8"_s, u""_s);
    case QAccessible::TextCaretMoved:
        return std::make_unique<QAccessibleTextCursorEvent>(object, 0);
    case QAccessible::TextSelectionChanged:
        return std::make_unique<QAccessibleTextSelectionEvent>(object, 0, 1);
    default:
        return std::make_unique<QAccessibleEvent>(object, type);
    }
}

static void feed(QAccessible::Event type, QObject *object)
{
    feed(madeEvent(type, object).get());
}

class ScreenReaderHooksTest : public QObject
{
    Q_OBJECT

private slots:
    void whatIsPassedOn_data()
    {
        QTest::addColumn<QString>("control"); // "elsewhere": a button in another window
        QTest::addColumn<QAccessible::Event>("event");
        QTest::addColumn<bool>("quiet"); // the box is being emptied as the event goes out
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("noticeSays");
        QTest::addColumn<bool>("passedOn");

        const QString refused = u"999より大きい数は入りません"_s;
        // the box emptied as the focus moves into it: no text or caret event of it goes out
        for (const auto event :
            {QAccessible::TextInserted, QAccessible::TextRemoved, QAccessible::TextUpdated,
                QAccessible::TextCaretMoved, QAccessible::TextSelectionChanged}) {
            const QString kind
                = QLatin1StringView(QMetaEnum::fromType<QAccessible::Event>().valueToKey(event));
            QTest::addRow("%s of the box being emptied", qPrintable(kind))
                << u"box"_s << event << true << u"box"_s << QString() << false;
            QTest::addRow("%s of the box typed in", qPrintable(kind))
                << u"box"_s << event << false << u"box"_s << QString() << true;
        }
        QTest::newRow("text of another control while the box is emptied")
            << u"other"_s << QAccessible::TextInserted << true << u"box"_s << QString() << true;
        QTest::newRow("the name of the box being emptied")
            << u"box"_s << QAccessible::NameChanged << true << u"box"_s << QString() << true;
        QTest::newRow("the focus of the box being emptied")
            << u"box"_s << QAccessible::Focus << true << u"box"_s << QString() << true;

        // a focus event goes out only for the control that still has the focus
        QTest::newRow("focus of the control that has it")
            << u"button"_s << QAccessible::Focus << false << u"button"_s << QString() << true;
        QTest::newRow("focus of a control that gave it back")
            << u"button"_s << QAccessible::Focus << false << u"box"_s << QString() << false;
        QTest::newRow("focus in another window")
            << u"elsewhere"_s << QAccessible::Focus << false << u"box"_s << QString() << true;

        // the notice announces only what it is given to say
        QTest::newRow("the notice shown empty")
            << u"notice"_s << QAccessible::ObjectShow << false << u"box"_s << QString() << false;
        QTest::newRow("the notice shown with a refusal")
            << u"notice"_s << QAccessible::ObjectShow << false << u"box"_s << refused << true;
        QTest::newRow("the notice hidden")
            << u"notice"_s << QAccessible::ObjectHide << false << u"box"_s << QString() << true;
        QTest::newRow("a plain label shown empty")
            << u"label"_s << QAccessible::ObjectShow << false << u"box"_s << QString() << true;
    }

    void whatIsPassedOn()
    {
        QFETCH(QString, control);
        QFETCH(QAccessible::Event, event);
        QFETCH(bool, quiet);
        QFETCH(QString, focus);
        QFETCH(QString, noticeSays);
        QFETCH(bool, passedOn);

        const Recording recording;
        SmallWindow small;
        QWidget elsewhere;
        auto *away = new QPushButton(u"away"_s, &elsewhere);
        away->setObjectName(u"elsewhere"_s);
        elsewhere.show();
        QVERIFY(small.active());
        small.byName(focus)->setFocus();
        QCOMPARE(QApplication::focusWidget(), small.byName(focus));
        small.notice->setAccessibleName(noticeSays);
        QWidget *source = control == u"elsewhere"_s ? away : small.byName(control);

        const auto raised = madeEvent(event, source);
        recorder.events.clear();
        {
            std::optional<ScreenReaderHooks::Quiet> emptying;
            if (quiet)
                emptying.emplace(small.hooks, small.box);
            feed(raised.get());
        }
        QCOMPARE(
            recorder.events, passedOn ? QStringList {described(raised.get())} : QStringList {});
    }

    // The notice is a notification to assistive technology; the other labels are what they are.
    void noticeIsANotification()
    {
        SmallWindow small;
        QCOMPARE(
            QAccessible::queryAccessibleInterface(small.notice)->role(), QAccessible::Notification);
        QCOMPARE(
            QAccessible::queryAccessibleInterface(small.label)->role(), QAccessible::StaticText);
    }

    // Tests make many windows, some alive at once: the handler stays until the last one goes,
    // and the one before it is put back then.
    void windowsShareTheHandler_data()
    {
        QTest::addColumn<bool>("recording"); // a handler installed before the windows
        QTest::addColumn<bool>("firstGoesFirst");
        QTest::newRow("after a handler, the first window going first") << true << true;
        QTest::newRow("after a handler, the last window going first") << true << false;
        QTest::newRow("alone, the first window going first") << false << true;
        QTest::newRow("alone, the last window going first") << false << false;
    }

    void windowsShareTheHandler()
    {
        QFETCH(bool, recording);
        QFETCH(bool, firstGoesFirst);

        std::optional<Recording> recorded;
        if (recording)
            recorded.emplace();
        const QAccessible::UpdateHandler before = installedHandler();
        auto first = std::make_unique<SmallWindow>();
        const QAccessible::UpdateHandler hooks = installedHandler();
        QVERIFY(hooks != before);
        auto second = std::make_unique<SmallWindow>();
        QVERIFY(installedHandler() == hooks);

        std::unique_ptr<SmallWindow> &going = firstGoesFirst ? first : second;
        std::unique_ptr<SmallWindow> &staying = firstGoesFirst ? second : first;
        going.reset();
        QVERIFY(installedHandler() == hooks);
        // the one left still keeps its box quiet
        recorder.events.clear();
        {
            const ScreenReaderHooks::Quiet emptying(staying->hooks, staying->box);
            feed(QAccessible::TextRemoved, staying->box);
            // passing an event on leaves the handler installed
            feed(QAccessible::NameChanged, staying->box);
        }
        QVERIFY(installedHandler() == hooks);
        if (recording)
            QCOMPARE(recorder.events, QStringList {u"NameChanged box"_s});

        staying.reset();
        QVERIFY(installedHandler() == before);
    }

    // A handler installed after the hooks has them as the one it passes events on to: it keeps
    // its place, and the hooks stay in its chain until it puts them back.
    void aHandlerInstalledAfterKeepsItsPlace()
    {
        const Recording recording;
        auto window = std::make_unique<SmallWindow>();
        std::optional<Installed> installedLater;
        installedLater.emplace(later, recordThenPassOn);

        auto quietBoxAndName = [](SmallWindow &small) {
            recorder.events.clear();
            later.events.clear();
            const ScreenReaderHooks::Quiet emptying(small.hooks, small.box);
            feed(QAccessible::TextRemoved, small.box);
            feed(QAccessible::NameChanged, small.box);
        };
        quietBoxAndName(*window);
        QCOMPARE(later.events, (QStringList {u"TextRemoved box"_s, u"NameChanged box"_s}));
        QCOMPARE(recorder.events, QStringList {u"NameChanged box"_s});
        QVERIFY(installedHandler() == &recordThenPassOn);

        // with no window left, what the later handler passes on reaches the recorder untouched
        window.reset();
        QVERIFY(installedHandler() == &recordThenPassOn);
        recorder.events.clear();
        QWidget plain;
        plain.setObjectName(u"plain"_s);
        feed(QAccessible::NameChanged, &plain);
        QCOMPARE(recorder.events, QStringList {u"NameChanged plain"_s});

        // a window made now is kept quiet through the later handler's chain
        window = std::make_unique<SmallWindow>();
        QVERIFY(installedHandler() == &recordThenPassOn);
        quietBoxAndName(*window);
        QCOMPARE(recorder.events, QStringList {u"NameChanged box"_s});

        // the later handler puts the hooks back, and they put back the recorder as they go
        installedLater.reset();
        window.reset();
        QVERIFY(installedHandler() == &record);
    }

    // What a handler does with an event it is passed, such as raising another, goes through the
    // hooks too.
    void eventsRaisedWhilePassingOnAreFiltered()
    {
        const Recording recording;
        SmallWindow small;
        const ScreenReaderHooks::Quiet emptying(small.hooks, small.box);
        recorder.events.clear();
        recorder.onNext = [&small] { feed(QAccessible::TextInserted, small.box); };
        feed(QAccessible::NameChanged, small.box);
        QCOMPARE(recorder.events, QStringList {u"NameChanged box"_s});
    }

    // The drill's own window with its hooks, driven by keys: an event fed at a moment of the
    // drill, such as while the box is emptied, and whether it is passed on.
    void theDrillsHooks_data()
    {
        QTest::addColumn<QStringList>("steps"); // in the words of steps.h
        QTest::addColumn<bool>("asTheBoxChanges"); // fed in the last step, or after it
        QTest::addColumn<QString>("control");
        QTest::addColumn<QAccessible::Event>("event");
        QTest::addColumn<bool>("passedOn");

        const QStringList wrong {u"pose"_s, u"type 8"_s, u"enter"_s, u"judge"_s};
        const QStringList refused {u"pose"_s, u"type 1000"_s, u"tab"_s};
        // the box emptied as the focus moves into it: its text events are kept back
        QTest::newRow("the box emptied on a wrong answer")
            << wrong << true << u"Text1"_s << QAccessible::TextUpdated << false;
        QTest::newRow("the box emptied as Tab brings the focus back")
            << QStringList {u"pose"_s, u"type 8"_s, u"enter"_s, u"tab"_s} << true << u"Text1"_s
            << QAccessible::TextRemoved << false;
        QTest::newRow("the box emptied of 1000")
            << refused << true << u"Text1"_s << QAccessible::TextCaretMoved << false;
        QTest::newRow("the box emptied of the answer as the next problem is posed")
            << QStringList {u"pose"_s, u"type -8"_s, u"enter"_s, u"judge"_s, u"pose"_s} << true
            << u"Text1"_s << QAccessible::TextUpdated << false;
        QTest::newRow("the box typed in") << QStringList {u"pose"_s, u"type 8"_s} << true
                                          << u"Text1"_s << QAccessible::TextInserted << true;
        // the box took back the focus 判定 was given: 判定 never had it
        QTest::newRow("判定's focus after the box took it back")
            << refused << false << u"Command2"_s << QAccessible::Focus << false;
        QTest::newRow("the box's focus after it took it back")
            << refused << false << u"Text1"_s << QAccessible::Focus << true;
        QTest::newRow("判定's focus as it has it")
            << QStringList {u"pose"_s, u"type 8"_s, u"enter"_s} << false << u"Command2"_s
            << QAccessible::Focus << true;
        // the backdrop is the drill's notice: silent as it shows with the problem row
        QTest::newRow("the backdrop shown with the problem row")
            << QStringList {u"pose"_s} << false << u"Label5"_s << QAccessible::ObjectShow << false;
        QTest::newRow("the backdrop shown with the refusal")
            << refused << false << u"Label5"_s << QAccessible::ObjectShow << true;
    }

    void theDrillsHooks()
    {
        QFETCH(QStringList, steps);
        QFETCH(bool, asTheBoxChanges);
        QFETCH(QString, control);
        QFETCH(QAccessible::Event, event);
        QFETCH(bool, passedOn);

        const Recording recording;
        // (+56)÷(-7)＝, answered by -8, then (-18)÷(+2)＝ once the range has widened to 11
        ScriptedWindow drill;
        drill.random->queue(-7, -8, 10);
        drill.random->queue(2, -9, 11);
        QCOMPARE(drill.start(), QString());
        QCOMPARE(drill.form.findChild<QLabel *>(u"Label5"_s), drill.row);
        QObject *source = drill.form.findChild<QWidget *>(control);
        QVERIFY(source);
        const auto fed = madeEvent(event, source);
        const QStringList passed {described(fed.get())};
        QList<bool> outcomes; // passed on, each time it was fed
        auto feedOne = [&] {
            recorder.events.clear();
            feed(fed.get());
            outcomes << (recorder.events == passed);
        };

        const QString last = steps.takeLast();
        QCOMPARE(Steps::take(drill, steps), QString());
        QMetaObject::Connection changing;
        if (asTheBoxChanges)
            changing = connect(drill.box, &QLineEdit::textChanged, this, feedOne);
        const QString trouble = Steps::take(drill, last);
        disconnect(changing);
        QCOMPARE(trouble, QString());
        if (!asTheBoxChanges)
            feedOne();
        QVERIFY(!outcomes.isEmpty());
        QCOMPARE(outcomes, QList<bool>(outcomes.size(), passedOn));
    }
};

QTEST_MAIN(ScreenReaderHooksTest)
#include "tst_screenreaderhooks.moc"
