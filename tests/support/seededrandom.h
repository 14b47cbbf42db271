#ifndef TESTS_SUPPORT_SEEDEDRANDOM_H
#define TESTS_SUPPORT_SEEDEDRANDOM_H

#include "randomgenerator.h"

#include <cstdint>

// Draws the series that belongs to one seed, so that a run can be replayed and two runs draw the
// very same problems.
class SeededRandom final : public RandomGenerator
{
public:
    explicit SeededRandom(std::uint32_t seedValue)
        : seedValue(seedValue)
    { }
    void seedFromClock() override { seed(seedValue); }

private:
    std::uint32_t seedValue;
};

#endif // TESTS_SUPPORT_SEEDEDRANDOM_H
