#ifndef TESTS_OFFSCREEN_ORACLE_H
#define TESTS_OFFSCREEN_ORACLE_H

#include <QStringView>

#include <optional>

// The number a pupil means by what the random sequences type, worked out apart from the program:
// blanks first, then one sign, digits, and a point with more digits; the first other character
// ends the number, and no digit at all means 0. What each character is comes from a table of its
// own, so a character the program reads wrongly shows as a wrong judgement. None for a text with a
// character the table does not know.
std::optional<double> meantNumber(QStringView text);

#endif // TESTS_OFFSCREEN_ORACLE_H
