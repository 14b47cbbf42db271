#include "randomgenerator.h"

#include <chrono>

void RandomGenerator::seedFromClock()
{
    const auto ticks = std::chrono::system_clock::now().time_since_epoch().count();
    std::seed_seq sequence {std::uint32_t(ticks), std::uint32_t(std::uint64_t(ticks) >> 32)};
    engine.seed(sequence);
}

float RandomGenerator::next()
{
    return float(engine() >> 8) * 0x1p-24f;
}
