#ifndef TESTS_SUPPORT_SCRIPTEDRANDOM_H
#define TESTS_SUPPORT_SCRIPTEDRANDOM_H

#include "randomgenerator.h"

#include <QList>

// Hands out chosen draws, so that a test decides the problems posed; when they run out it draws
// from an unseeded generator, the same series on every run.
class ScriptedRandom final : public RandomGenerator
{
public:
    void seedFromClock() override { ++seedings; }
    float next() override
    {
        ++drawsTaken;
        return draws.isEmpty() ? RandomGenerator::next() : draws.takeFirst();
    }

    // the draw that maps to `number` in the range -n to n-1
    static float drawFor(int number, int n) { return float((number + n + 0.5) / (2.0 * n)); }

    // one attempt of posing: the divisor is drawn first, then the quotient
    void queue(int divisor, int quotient, int n)
    {
        draws << drawFor(divisor, n) << drawFor(quotient, n);
    }

    QList<float> draws;
    int seedings = 0;
    int drawsTaken = 0;
};

#endif // TESTS_SUPPORT_SCRIPTEDRANDOM_H
