#ifndef WINDOW_NUMBERTEXT_H
#define WINDOW_NUMBERTEXT_H

#include <QString>
#include <QStringView>

// Reads the number at the start of a text, as a pupil may type it: leading blanks (the
// ideographic space too) are skipped, then an optional sign and decimal digits with an optional
// decimal point, each in ASCII or full-width form. A minus may also be written as U+2212, a hyphen
// or dash (U+2010 to U+2015, U+FE63) or the long-vowel mark (U+30FC, U+FF70) that a Japanese input
// method types for the minus key; it counts only with the number right after it, so two signs
// read as no number. Reading stops at the first character that does not fit; a text with no
// number reads as 0, and a number too large for a double as an infinity.
double readNumber(QStringView text);

// The decimal digits of a whole number: no blank, no grouping, no decimal point.
QString decimalText(double wholeNumber);

#endif // WINDOW_NUMBERTEXT_H
