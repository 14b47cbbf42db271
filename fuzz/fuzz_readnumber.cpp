// Feeds readNumber any text at all. The first byte says how the rest is read: as UTF-8, or as
// raw UTF-16 with unpaired surrogates and all.

#include "numbertext.h"

#include <QString>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

using namespace Qt::StringLiterals;

[[noreturn]] static void fail(const char *what, QStringView text, double read, double expected)
{
    std::fprintf(stderr, "%s: \"%s\" read as %.17g, expected %.17g\n", what,
        text.left(80).toUtf8().constData(), read, expected);
    std::abort();
}

static bool isDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'０' && c <= u'９');
}

// The plain ASCII decimal the text starts with (an optional '-', digits, an optional '.' and
// digits), when readNumber must read exactly that and strtod can say what it is worth; empty when
// the text starts otherwise or goes on in a way readNumber would still take in.
static std::string plainDecimal(QStringView text)
{
    std::string prefix;
    qsizetype at = 0;
    if (at < text.size() && text[at] == u'-')
        prefix += char(text[at++].unicode());
    bool digits = false;
    for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at, digits = true)
        prefix += char(text[at].unicode());
    if (at + 1 < text.size() && text[at] == u'.' && text[at + 1] >= u'0' && text[at + 1] <= u'9') {
        prefix += '.';
        for (++at; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at, digits = true)
            prefix += char(text[at].unicode());
    }
    if (!digits || (at < text.size() && isDigit(text[at])))
        return {};
    const bool point = prefix.find('.') != std::string::npos;
    if (!point && at + 1 < text.size() && (text[at] == u'.' || text[at] == u'．')
        && isDigit(text[at + 1]))
        return {};
    return prefix;
}

// Every other form the minus key can give; each must read exactly as '-' does in its place.
static constexpr char16_t otherMinusSigns[] = {u'－', u'−', u'ー', u'ｰ', u'\u2010', u'\u2011',
    u'\u2012', u'\u2013', u'\u2014', u'\u2015', u'\uFE63'};

static bool same(double a, double b)
{
    return a == b && std::signbit(a) == std::signbit(b);
}

static void check(QStringView text)
{
    const double read = readNumber(text);
    if (std::isnan(read))
        fail("not a number", text, read, 0);

    if (const std::string prefix = plainDecimal(text); !prefix.empty()) {
        const double expected = std::strtod(prefix.c_str(), nullptr);
        if (!same(read, expected))
            fail("differs from strtod", text, read, expected);
    }

    if (!text.isEmpty()
        && std::find(std::begin(otherMinusSigns), std::end(otherMinusSigns), text[0].unicode())
            != std::end(otherMinusSigns)) {
        const double ascii = readNumber(u'-' + text.mid(1).toString());
        if (!same(read, ascii))
            fail("differs from '-'", text, read, ascii);
    }

    // a whole number reads back from its own digits
    if (std::isfinite(read) && read == std::trunc(read) && std::abs(read) < 1e15) {
        const double again = readNumber(decimalText(read));
        if (again != read)
            fail("does not read back", text, again, read);
    }
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    std::setlocale(LC_ALL, "C");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0) {
        check({});
        return 0;
    }
    const bool utf16 = data[0] & 1;
    ++data;
    --size;
    if (utf16) {
        // copied, so that the characters are aligned as QChar needs
        std::u16string units(size / 2, u'\0');
        std::memcpy(units.data(), data, units.size() * sizeof(char16_t));
        check(QStringView(units));
    } else {
        check(QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)));
    }
    return 0;
}
