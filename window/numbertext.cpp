#include "numbertext.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <system_error>

static int digitValue(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'０' && c <= u'９')
        return c.unicode() - u'０';
    return -1;
}

// Every form of minus that a keyboard or an input method gives for the minus key. The long-vowel
// mark is what a Japanese input method types for it; hyphens and dashes come from its candidates
// and from other layouts. Before a number each is a minus to a pupil, and elsewhere the reading
// finds no number anyway.
static bool isMinus(char16_t c)
{
    return c == u'-' || c == u'－' || c == u'−' || c == u'ー' || c == u'ｰ'
        || (c >= u'\u2010' && c <= u'\u2015') || c == u'\uFE63';
}

double readNumber(QStringView text)
{
    qsizetype at = 0;
    while (at < text.size() && text[at].isSpace())
        ++at;

    bool negative = false;
    if (at < text.size()) {
        const char16_t c = text[at].unicode();
        if (isMinus(c)) {
            negative = true;
            ++at;
        } else if (c == u'+' || c == u'＋') {
            ++at;
        }
    }

    // The prefix is copied into plain ASCII so that the standard library does the rounding.
    std::string digits;
    bool nonZeroWholePart = false;
    for (; at < text.size() && digitValue(text[at]) >= 0; ++at) {
        digits += char('0' + digitValue(text[at]));
        nonZeroWholePart = nonZeroWholePart || digits.back() != '0';
    }
    if (at + 1 < text.size() && (text[at] == u'.' || text[at] == u'．')
        && digitValue(text[at + 1]) >= 0) {
        digits += '.';
        for (++at; at < text.size() && digitValue(text[at]) >= 0; ++at)
            digits += char('0' + digitValue(text[at]));
    }
    if (digits.empty())
        return 0.0;

    double value = 0.0;
#if defined(__cpp_lib_to_chars)
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    Q_UNUSED(end);
    if (error == std::errc::result_out_of_range) {
        value = nonZeroWholePart ? std::numeric_limits<double>::infinity() : 0.0;
    }
#else
    // The browser's C++ library reads no double with from_chars. Its C library's strtod takes the
    // point as '.' in every locale and gives the nearest double, infinity or a subnormal number
    // included; the range error it reports for a subnormal one must not turn it into 0, or a tiny
    // answer would equal 0.
    Q_UNUSED(nonZeroWholePart);
    value = std::strtod(digits.c_str(), nullptr);
#endif
    return negative ? -value : value;
}

QString decimalText(double wholeNumber)
{
    return QString::number(wholeNumber, 'f', 0);
}
