#ifndef WINDOW_RANDOMGENERATOR_H
#define WINDOW_RANDOMGENERATOR_H

#include <random>

// The drill's source of chance. A test may derive from it to decide the numbers drawn.
class RandomGenerator
{
public:
    RandomGenerator() = default;
    virtual ~RandomGenerator() = default;
    RandomGenerator(const RandomGenerator &) = delete;
    RandomGenerator &operator=(const RandomGenerator &) = delete;

    // Runs started at different moments pose different series of problems.
    virtual void seedFromClock();
    void seed(std::uint32_t value) { engine.seed(value); }

    // A single-precision value r with 0 <= r < 1, on a grain of 2^-24: every such value is exact in
    // a float, so r never rounds up to 1 and r * N * 2 stays exact in double precision.
    virtual float next();

private:
    std::mt19937 engine;
};

#endif // WINDOW_RANDOMGENERATOR_H
