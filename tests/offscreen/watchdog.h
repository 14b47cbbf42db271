#ifndef TESTS_OFFSCREEN_WATCHDOG_H
#define TESTS_OFFSCREEN_WATCHDOG_H

#include <QtGlobal>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#if QT_CONFIG(thread)
// Aborts with the seed in hand if a step never comes back: a hang cannot be caught in the step.
class Watchdog
{
public:
    Watchdog()
        : thread([this] { watch(); })
    { }
    ~Watchdog()
    {
        {
            const std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        thread.join();
    }
    void step(std::uint32_t seed, int index)
    {
        const std::lock_guard lock(mutex);
        currentSeed = seed;
        currentStep = index;
        ++ticks;
    }

private:
    void watch()
    {
        std::unique_lock lock(mutex);
        std::uint64_t seen = ticks;
        while (!wake.wait_for(lock, std::chrono::seconds(60), [this] { return stopping; })) {
            if (ticks == seen) {
                std::fprintf(stderr,
                    "No step finished in 60 s: seed %u hangs at step %d "
                    "(replay with RELIABILITY_SEED=%u RELIABILITY_SEQUENCES=1)\n",
                    currentSeed, currentStep, currentSeed);
                std::fflush(stderr);
                std::abort();
            }
            seen = ticks;
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::uint64_t ticks = 0;
    std::uint32_t currentSeed = 0;
    int currentStep = 0;
    std::thread thread;
};
#else
// In the browser there is no second thread to watch from: the runner's deadline ends a hang.
class Watchdog
{
public:
    void step(std::uint32_t, int) { }
};
#endif

#endif // TESTS_OFFSCREEN_WATCHDOG_H
