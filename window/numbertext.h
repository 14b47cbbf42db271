#ifndef WINDOW_NUMBERTEXT_H
#define WINDOW_NUMBERTEXT_H

#include <QString>
#include <QStringView>

// Reads the number at the start of a text, as a pupil may type it: leading blanks (the
// ideographic space too) are skipped, then an optional sign and decimal digits with an optional
// decimal point, each in ASCII or full-width form. Reading stops at the first character that does
// not fit; a text with no number reads as 0, and a number too large for a double as an infinity.
double readNumber(QStringView text);

// The decimal digits of a whole number: no blank, no grouping, no decimal point.
QString decimalText(double wholeNumber);

#endif // WINDOW_NUMBERTEXT_H
