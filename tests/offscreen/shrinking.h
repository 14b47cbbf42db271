#ifndef TESTS_OFFSCREEN_SHRINKING_H
#define TESTS_OFFSCREEN_SHRINKING_H

#include "actions.h"

#include <QString>

#include <cstdint>
#include <functional>

// Cutting a failing sequence down, and printing it as a row for the regression table.
namespace Sequence {

// Cuts a failing list down until leaving out any one more action makes it pass.
Actions shrink(Actions actions, const std::function<bool(const Actions &)> &fails);

// C++ source for a text: plain where it can be, a repeated unit where the text is long.
QString sourceFor(const QString &text);
// A row of the regression table that replays the sequence.
QString sourceFor(std::uint32_t seed, const Actions &actions);

} // namespace Sequence

#endif // TESTS_OFFSCREEN_SHRINKING_H
