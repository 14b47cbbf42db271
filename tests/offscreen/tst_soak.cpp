// A long session in one window through real events.

#include "drillscreen.h"
#include "numbertext.h"
#include "seededrandom.h"
#include "statedwindow.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
// after windows.h, which it needs
#include <psapi.h>
#elif defined(Q_OS_WASM)
#include <emscripten/heap.h>
#endif

using namespace Qt::StringLiterals;
using namespace DrillScreen;

// AddressSanitizer holds freed memory back on purpose, so there the resident size grows without
// a leak; its leak checker does that job instead.
#if defined(__SANITIZE_ADDRESS__)
static constexpr bool residentSizeTells = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
static constexpr bool residentSizeTells = false;
#else
static constexpr bool residentSizeTells = true;
#endif
#else
static constexpr bool residentSizeTells = true;
#endif

// The resident size of this process in kB, as the kernel counts it (on Windows: the working set;
// in the browser: the memory the page has given the program, which grows as it needs more).
static qint64 residentKilobytes()
{
#ifdef Q_OS_WIN
    PROCESS_MEMORY_COUNTERS counters {};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return -1;
    return qint64(counters.WorkingSetSize / 1024);
#elif defined(Q_OS_WASM)
    return qint64(emscripten_get_heap_size() / 1024);
#else
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
#endif
}

class SoakTest : public QObject
{
    Q_OBJECT

private:
    // The right answer to the problem on screen, which must be well formed and drawn from -n..n-1.
    static std::optional<int> answerOnScreen(const DrillWindow &drill, int n)
    {
        const QString fault = problemFault(drill.problem->text(), n);
        if (!fault.isEmpty()) {
            qWarning("%s", qPrintable(fault));
            return std::nullopt;
        }
        return readProblem(drill.problem->text())->quotient();
    }

    static bool holds(const DrillWindow &drill, Screen screen, const QWidget *focus)
    {
        QString why;
        const std::optional<Screen> shown = classify(drill, &why);
        if (shown != screen || drill.focus() != focus) {
            qWarning("on %s with the focus on %s: %s", shown ? screenName(*shown) : "no screen",
                drill.focus() ? qPrintable(drill.focus()->objectName()) : "nothing",
                qPrintable(why));
            return false;
        }
        return drill.form.isActiveWindow();
    }

private slots:
    // SOAK_PROBLEMS sets how many; every problem meets a refused, an empty or a wrong answer
    // in turn before the right one, each given by keys or by the mouse.
    void twentyThousandProblems()
    {
        bool ok = false;
        int problems = qEnvironmentVariableIntValue("SOAK_PROBLEMS", &ok);
        if (!ok)
            problems = 20000;
        DrillWindow drill(std::make_unique<SeededRandom>(2024));
        QCOMPARE(drill.start(), QString());

        const QStringList refused {
            u"1000"_s, u"99999"_s, u"999.5"_s, u"１０００"_s, u"9"_s.repeated(400)};
        const int warmUp = std::min(500, problems / 4);
        qint64 startKilobytes = 0;
        qsizetype startObjects = 0;
        qsizetype startWidgets = 0;
        int rights = 0;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < problems; ++i) {
            if (i == warmUp) {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                startKilobytes = residentKilobytes();
                startObjects = drill.form.findChildren<QObject *>().size();
                startWidgets = QApplication::allWidgets().size();
            }
            // pose: Enter, Space or a click on 出題
            const int range = drill.form.rangeLimit;
            if (i % 3 == 0)
                drill.key(Qt::Key_Return);
            else if (i % 3 == 1)
                drill.key(Qt::Key_Space);
            else
                drill.click(Stated::pose.center());
            QVERIFY2(holds(drill, Screen::Asking, drill.box), qPrintable(u"problem %1"_s.arg(i)));
            QCOMPARE(drill.form.questionNo, qint16(std::min(i + 1, 32767)));
            const std::optional<int> answer = answerOnScreen(drill, range);
            QVERIFY2(answer, qPrintable(u"problem %1"_s.arg(i)));

            switch (i % 4) {
            case 1: { // refused, by Enter, a click on 判定 or Tab: nothing judged, the box emptied
                const QString &value = refused.at((i / 4) % refused.size());
                if (value.size() > 10) { // pasted, as nobody types four hundred digits
                    QGuiApplication::clipboard()->setText(value);
                    drill.key(Qt::Key_V, Qt::ControlModifier);
                    QCOMPARE(drill.box->text(), value);
                } else {
                    drill.type(value);
                }
                if (i % 3 == 0)
                    drill.key(Qt::Key_Return);
                else if (i % 3 == 1)
                    drill.click(Stated::judge.center());
                else
                    drill.key(Qt::Key_Tab);
                QVERIFY2(
                    holds(drill, Screen::Asking, drill.box), qPrintable(u"problem %1"_s.arg(i)));
                QCOMPARE(drill.box->text(), u""_s);
                QCOMPARE(drill.mark->text(), u""_s);
                break;
            }
            case 2: // empty: Enter does nothing, 判定 asks for an answer
                drill.key(Qt::Key_Return);
                QCOMPARE(drill.focus(), drill.box);
                drill.click(Stated::judge.center());
                QVERIFY2(
                    holds(drill, Screen::Asking, drill.box), qPrintable(u"problem %1"_s.arg(i)));
                QCOMPARE(drill.mark->text(), u"？"_s);
                break;
            case 3: // wrong
                drill.answer(QString::number(*answer + 1));
                QVERIFY2(
                    holds(drill, Screen::Asking, drill.box), qPrintable(u"problem %1"_s.arg(i)));
                QCOMPARE(drill.mark->text(), u"×"_s);
                QCOMPARE(drill.box->text(), u""_s);
                break;
            default:
                break;
            }

            // right, judged by Enter, Space or a click
            const QString written = QString::number(*answer);
            drill.type(written);
            drill.key(Qt::Key_Return);
            QCOMPARE(drill.focus(), drill.judge);
            if (i % 3 == 0)
                drill.key(Qt::Key_Return);
            else if (i % 3 == 1)
                drill.key(Qt::Key_Space);
            else
                drill.click(Stated::judge.center());
            QVERIFY2(
                holds(drill, Screen::Answered, drill.pose), qPrintable(u"problem %1"_s.arg(i)));
            QCOMPARE(drill.mark->text(), u"○"_s);
            QCOMPARE(drill.box->text(), written);
            ++rights;
            QCOMPARE(drill.form.rangeLimit, qint16(std::min(10 + rights, 32767)));
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const qint64 endKilobytes = residentKilobytes();
        std::printf("soak: %d problems in %.1f s, range now %d; resident %lld kB after %d, "
                    "%lld kB at the end\n",
            problems, double(clock.elapsed()) / 1000, drill.form.rangeLimit, startKilobytes, warmUp,
            endKilobytes);

        // nothing made along the way is left behind, and the memory stays flat
        QCOMPARE(drill.form.findChildren<QObject *>().size(), startObjects);
        QCOMPARE(QApplication::allWidgets().size(), startWidgets);
        QVERIFY(startKilobytes > 0 && endKilobytes > 0);
        if (residentSizeTells)
            QVERIFY2(endKilobytes - startKilobytes < 16 * 1024,
                qPrintable(u"grew by %1 kB"_s.arg(endKilobytes - startKilobytes)));
    }
};

QTEST_MAIN(SoakTest)
#include "tst_soak.moc"
