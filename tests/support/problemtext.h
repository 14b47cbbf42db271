#ifndef TESTS_SUPPORT_PROBLEMTEXT_H
#define TESTS_SUPPORT_PROBLEMTEXT_H

#include <QStringView>

#include <optional>

struct Problem
{
    int dividend;
    int divisor;
    int quotient() const { return dividend / divisor; }
    friend bool operator==(const Problem &, const Problem &) = default;
};

// A problem exactly as the drill writes it: "(+56)÷(-7)＝", a signed dividend or a bare 0, a
// signed divisor other than 0, no leading zeros, no blanks, the full-width equals sign, and a
// whole quotient. Anything else reads as no problem at all.
std::optional<Problem> readProblem(QStringView text);

#endif // TESTS_SUPPORT_PROBLEMTEXT_H
