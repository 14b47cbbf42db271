// In-process figures of the drill, in its real window on the offscreen platform: posing a problem
// against the bare drawing loop, the emptying of the box and the mark inside that loop, a whole
// judgement cycle through key events, and the memory held after many cycles. Times are of the
// thread's CPU clock.
//
//   bench_drill [--quick] [Google Benchmark flags]
//
// --quick runs every benchmark a few times only, to show that it still works.

#include "drillwindow.h"
#include "seededrandom.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <utility>
#include <vector>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The window and the bare loop draw from the program's generator on this seed: the very same
// series, and so the same number of attempts for the same number of problems.
constexpr std::uint32_t fixedSeed = 20240611;
constexpr qint16 largestRange = 32767;

struct Problem
{
    float divisor = 0;
    qint16 quotient = 0;
    long long attempts = 0;
};

// The drill's drawing rules with no widget: both numbers from -N to N-1, again while the divisor
// is 0 or the dividend would pass 150. Out of line and through a reference, so that the draws are
// virtual calls, as they are in the window.
[[gnu::noinline]] void drawProblem(RandomGenerator &random, double n, Problem &problem)
{
    for (;;) {
        ++problem.attempts;
        problem.divisor = float(std::floor(double(random.next()) * n * 2) - n);
        problem.quotient = qint16(std::floor(double(random.next()) * n * 2) - n);
        if (problem.divisor == 0)
            continue;
        if (std::abs(problem.quotient * problem.divisor) > 150)
            continue;
        return;
    }
}

// A benchmark that could not measure what it names; the run then ends in failure, so that a quick
// run under CTest catches it.
int failures = 0;

void skip(benchmark::State &state, const char *why)
{
    ++failures;
    state.SkipWithError(why);
}

long residentKib()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The right answer to the problem on show, given as a pupil gives it; true when it was judged
// right and 出題 has the focus.
bool answerRight(DrillWindow &drill)
{
    drill.answer(QString::number(drill.form.quotient));
    return drill.focus() == drill.pose;
}

// One whole cycle: the right answer, Enter on 出題 for the next problem, and the painting.
void judgementCycle(DrillWindow &drill, qint16 n)
{
    answerRight(drill);
    // the range is held, so that every cycle poses at the same cost
    drill.form.rangeLimit = n;
    drill.key(Qt::Key_Return);
    QCoreApplication::processEvents();
}

// Every window benchmark starts by posing one problem at the first range, so the bare loop
// draws that one first too.
constexpr qint16 firstRange = 10;

// Starts the window and poses that first problem; false, and the benchmark failed, where it did
// not start.
bool startWithFirstProblem(benchmark::State &state, DrillWindow &drill)
{
    if (const QString trouble = drill.start(); !trouble.isEmpty()) {
        skip(state, qPrintable(trouble));
        return false;
    }
    drill.pose->click();
    return true;
}

// The time this thread has run: on a shared machine, unlike the clock on the wall, it leaves out
// the moments when others had the processor. Google Benchmark's own CPU figures are of it too.
double threadSeconds()
{
    timespec time {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return double(time.tv_sec) + double(time.tv_nsec) / 1e9;
}

// One activation of 出題 in the window, timed alone, each after a right answer at range n; the
// answering and the painting before it are not timed.
void poseInWindow(benchmark::State &state, qint16 n, bool withPainting)
{
    DrillWindow drill(std::make_unique<SeededRandom>(fixedSeed));
    if (!startWithFirstProblem(state, drill))
        return;
    long long poses = 0;
    for (auto _ : state) {
        if (!answerRight(drill)) {
            skip(state, "a right answer did not hand the focus to 出題");
            return;
        }
        drill.form.rangeLimit = n;
        QCoreApplication::processEvents();
        const double start = threadSeconds();
        drill.pose->click();
        if (withPainting)
            QCoreApplication::processEvents();
        state.SetIterationTime(threadSeconds() - start);
        ++poses;
    }

    // The same series again without the window: it must arrive at the same problem, or the two
    // figures would not be of the same work.
    SeededRandom random(fixedSeed);
    random.seedFromClock();
    Problem problem;
    drawProblem(random, firstRange, problem);
    problem.attempts = 0;
    for (long long i = 0; i < poses; ++i)
        drawProblem(random, n, problem);
    if (problem.divisor != drill.form.divisor || problem.quotient != drill.form.quotient
        || drill.judge->isHidden() || drill.focus() != drill.box) {
        skip(state, "the window did not pose as the bare loop draws");
        return;
    }
    state.counters["attempts"]
        = benchmark::Counter(double(problem.attempts), benchmark::Counter::kAvgIterations);
}

void bareLoop(benchmark::State &state, qint16 n)
{
    SeededRandom random(fixedSeed);
    random.seedFromClock();
    Problem problem;
    drawProblem(random, firstRange, problem);
    problem.attempts = 0;
    for (auto _ : state) {
        drawProblem(random, n, problem);
        benchmark::DoNotOptimize(problem);
    }
    state.counters["attempts"]
        = benchmark::Counter(double(problem.attempts), benchmark::Counter::kAvgIterations);
}

// The emptying of the box and the mark as the posing loop makes it on every attempt after the
// first (a look at each, both being empty already), and for comparison the toolkit calls that
// an unguarded loop would make: on empty controls, while 出題 has the focus.
enum class Emptying { AsTheLoopDoes, BoxText, MarkText, MarkDescription };

void emptyingWhenEmpty(benchmark::State &state, Emptying emptying)
{
    DrillWindow drill(std::make_unique<SeededRandom>(fixedSeed));
    if (!startWithFirstProblem(state, drill))
        return;
    drill.pose->show();
    drill.pose->setFocus();
    QCoreApplication::processEvents();
    if (!drill.box->text().isEmpty() || !drill.mark->text().isEmpty()
        || drill.focus() != drill.pose) {
        skip(state, "the window is not as the posing loop finds it");
        return;
    }
    // what an empty mark tells a screen reader, set again as it stands
    const QString emptyMarkDescription = drill.mark->accessibleDescription();
    for (auto _ : state) {
        switch (emptying) {
        case Emptying::AsTheLoopDoes:
            if (!drill.box->text().isEmpty())
                drill.box->setText(u""_s);
            if (!drill.mark->text().isEmpty())
                drill.mark->setText(u""_s);
            break;
        case Emptying::BoxText:
            drill.box->setText(u""_s);
            break;
        case Emptying::MarkText:
            drill.mark->setText(u""_s);
            break;
        case Emptying::MarkDescription:
            drill.mark->setAccessibleDescription(emptyMarkDescription);
            break;
        }
    }
}

void judgementCycles(benchmark::State &state)
{
    DrillWindow drill(std::make_unique<SeededRandom>(fixedSeed));
    if (!startWithFirstProblem(state, drill))
        return;
    const int first = drill.form.questionNo;
    long long cycles = 0;
    for (auto _ : state) {
        judgementCycle(drill, 10);
        ++cycles;
    }
    if (drill.form.questionNo != qMin<long long>(first + cycles, largestRange)
        || drill.focus() != drill.box) {
        skip(state, "a cycle did not end on a new problem");
        return;
    }
}

// Resident memory after `few` cycles and after `many`: what a long session keeps growing.
void cycleMemory(benchmark::State &state, int few, int many)
{
    DrillWindow drill(std::make_unique<SeededRandom>(fixedSeed));
    if (!startWithFirstProblem(state, drill))
        return;
    long before = 0, after = 0;
    for (auto _ : state) {
        for (int i = 0; i < few; ++i)
            judgementCycle(drill, 10);
        before = residentKib();
        for (int i = few; i < many; ++i)
            judgementCycle(drill, 10);
        after = residentKib();
    }
    if (drill.form.questionNo != qMin(1 + many, int(largestRange))) {
        skip(state, "a cycle did not end on a new problem");
        return;
    }
    state.counters["cycles_few"] = few;
    state.counters["cycles_many"] = many;
    state.counters["rss_few_kib"] = double(before);
    state.counters["rss_many_kib"] = double(after);
    state.counters["growth_kib"] = double(after - before);
}

} // namespace

int main(int argc, char *argv[])
{
    // the measures are of the drill's own work: no display, no screen to wait for
    qputenv("QT_QPA_PLATFORM", "offscreen");

    // the toolkit takes only the program's name: every argument is the benchmark library's
    int qtCount = 1;
    char *qtArguments[] = {argv[0], nullptr};
    QApplication application(qtCount, qtArguments);

    std::vector<char *> arguments;
    bool quick = false;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0)
            quick = true;
        else
            arguments.push_back(argv[i]);
    }
    int count = int(arguments.size());
    arguments.push_back(nullptr);

    // Both sides of a comparison pose the same problems; fewer at wide ranges, where a problem
    // takes tens of thousands of attempts.
    struct Range
    {
        qint16 n;
        int poses;
    };
    const std::vector<Range> ranges = quick
        ? std::vector<Range> {{10, 100}, {200, 100}, {1000, 20}, {largestRange, 2}}
        : std::vector<Range> {{10, 5000}, {200, 5000}, {1000, 1000}, {largestRange, 100}};

    std::vector<benchmark::internal::Benchmark *> timed;
    for (const Range &range : ranges) {
        const std::string n = std::to_string(range.n);
        timed.push_back(
            benchmark::RegisterBenchmark(("pose/window/" + n).c_str(), poseInWindow, range.n, false)
                ->Iterations(range.poses)
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond));
        auto *bare = benchmark::RegisterBenchmark(("pose/bare/" + n).c_str(), bareLoop, range.n);
        timed.push_back(bare->Iterations(range.poses)->Unit(benchmark::kMicrosecond));
    }
    timed.push_back(
        benchmark::RegisterBenchmark("pose/window+paint/10", poseInWindow, qint16(10), true)
            ->Iterations(quick ? 100 : 5000)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond));
    const std::pair<const char *, Emptying> emptyings[] = {
        {"emptying/as-the-loop-does", Emptying::AsTheLoopDoes},
        {"emptying/box-text", Emptying::BoxText},
        {"emptying/mark-text", Emptying::MarkText},
        {"emptying/mark-description", Emptying::MarkDescription},
    };
    for (const auto &[name, emptying] : emptyings) {
        auto *timedEmptying = benchmark::RegisterBenchmark(name, emptyingWhenEmpty, emptying);
        timed.push_back(timedEmptying->Unit(benchmark::kNanosecond));
        if (quick)
            timed.back()->Iterations(1000);
    }
    timed.push_back(
        benchmark::RegisterBenchmark("cycle/time", judgementCycles)->Unit(benchmark::kMicrosecond));
    if (quick)
        timed.back()->Iterations(50);
    // on a shared machine a single run can land on a busy moment: the median of five is kept
    if (!quick) {
        for (benchmark::internal::Benchmark *registered : timed)
            registered->Repetitions(5)->DisplayAggregatesOnly(true);
    }
    benchmark::RegisterBenchmark("cycle/memory", cycleMemory, 10, quick ? 200 : 10000)
        ->Iterations(1)
        ->Repetitions(1)
        ->Unit(benchmark::kMillisecond);

    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
        return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return failures == 0 ? 0 : 1;
}
