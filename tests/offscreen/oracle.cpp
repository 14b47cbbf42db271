#include "oracle.h"

#include <QList>
#include <QString>

#include <charconv>
#include <cstdlib>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

namespace {

enum class Is { Digit, Minus, Plus, Point, Blank, Other };

struct Character
{
    char32_t code;
    Is is;
    char digit = 0;
};

// Every character the sequences may type, paste or commit.
constexpr Character characters[] {
    {U'0', Is::Digit, '0'},
    {U'1', Is::Digit, '1'},
    {U'2', Is::Digit, '2'},
    {U'3', Is::Digit, '3'},
    {U'4', Is::Digit, '4'},
    {U'5', Is::Digit, '5'},
    {U'6', Is::Digit, '6'},
    {U'7', Is::Digit, '7'},
    {U'8', Is::Digit, '8'},
    {U'9', Is::Digit, '9'},
    {U'０', Is::Digit, '0'},
    {U'１', Is::Digit, '1'},
    {U'２', Is::Digit, '2'},
    {U'３', Is::Digit, '3'},
    {U'４', Is::Digit, '4'},
    {U'５', Is::Digit, '5'},
    {U'６', Is::Digit, '6'},
    {U'７', Is::Digit, '7'},
    {U'８', Is::Digit, '8'},
    {U'９', Is::Digit, '9'},
    {U'-', Is::Minus},
    {U'－', Is::Minus}, // full width
    {U'\u2212', Is::Minus}, // the minus sign
    // what a Japanese input method types for the minus key once converted to katakana
    {U'ー', Is::Minus},
    {U'ｰ', Is::Minus}, // the same in half width
    // hyphens and dashes, from other layouts and from an input method's candidates
    {U'\u2010', Is::Minus}, // hyphen
    {U'\u2011', Is::Minus}, // non-breaking hyphen
    {U'\u2012', Is::Minus}, // figure dash
    {U'\u2013', Is::Minus}, // en dash
    {U'\u2014', Is::Minus}, // em dash
    {U'\u2015', Is::Minus}, // horizontal bar
    {U'\uFE63', Is::Minus}, // small hyphen-minus
    {U'+', Is::Plus},
    {U'＋', Is::Plus},
    {U'.', Is::Point},
    {U'．', Is::Point},
    {U' ', Is::Blank},
    {U'\u3000', Is::Blank}, // the ideographic space
    {U'\n', Is::Blank},
    {U'\t', Is::Blank},
    {U',', Is::Other},
    {U'!', Is::Other},
    {U'(', Is::Other},
    {U'a', Is::Other},
    {U'b', Is::Other},
    {U'c', Is::Other},
    {U'e', Is::Other},
    {U'x', Is::Other},
    {U'Z', Is::Other},
    {U'あ', Is::Other},
    {U'円', Is::Other},
    {U'\u0301', Is::Other}, // a combining accent
    // they look like a minus, and are none
    {U'〜', Is::Other}, // wave dash
    {U'・', Is::Other}, // katakana middle dot
    {U'\u2016', Is::Other}, // double vertical line
    {U'\U0001F600', Is::Other},
    {U'\U0002000B', Is::Other},
};

std::optional<Character> lookUp(char32_t code)
{
    for (const Character &c : characters)
        if (c.code == code)
            return c;
    return std::nullopt;
}

} // namespace

std::optional<double> meantNumber(QStringView text)
{
    std::vector<Character> typed;
    for (char32_t code : text.toUcs4()) {
        const std::optional<Character> c = lookUp(code);
        if (!c)
            return std::nullopt;
        typed.push_back(*c);
    }

    std::size_t at = 0;
    while (at < typed.size() && typed[at].is == Is::Blank)
        ++at;
    bool negative = false;
    if (at < typed.size() && (typed[at].is == Is::Minus || typed[at].is == Is::Plus))
        negative = typed[at++].is == Is::Minus;
    std::string whole, fraction;
    for (; at < typed.size() && typed[at].is == Is::Digit; ++at)
        whole += typed[at].digit;
    // a point counts only with a digit after it
    if (at + 1 < typed.size() && typed[at].is == Is::Point && typed[at + 1].is == Is::Digit)
        for (++at; at < typed.size() && typed[at].is == Is::Digit; ++at)
            fraction += typed[at].digit;
    if (whole.empty() && fraction.empty())
        return 0.0;

    const std::string digits = (whole.empty() ? "0" : whole) + "." + fraction + "0";
    double value = 0;
#if defined(__cpp_lib_to_chars)
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error == std::errc::result_out_of_range) // beyond any double, or too small for one
        value = whole.find_first_not_of('0') != std::string::npos
            ? std::numeric_limits<double>::infinity()
            : 0.0;
#else
    // the browser's C++ library has no from_chars for double; strtod rounds alike
    value = std::strtod(digits.c_str(), nullptr);
#endif
    return negative ? -value : value;
}
