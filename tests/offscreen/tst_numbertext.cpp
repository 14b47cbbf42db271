#include "numbertext.h"

#include <QLocale>
#include <QTest>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

class NumberTextTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // a locale with a decimal comma and digit grouping must change nothing
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }

    void readNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");

        QTest::newRow("empty") << u""_s << 0.0;
        QTest::newRow("whole") << u"12"_s << 12.0;
        QTest::newRow("negative") << u"-8"_s << -8.0;
        QTest::newRow("decimal equal to whole") << u"8.0"_s << 8.0;
        QTest::newRow("fraction") << u"999.5"_s << 999.5;
        QTest::newRow("leading fraction point") << u".5"_s << 0.5;
        QTest::newRow("point without digits after") << u"8."_s << 8.0;
        QTest::newRow("leading zeros") << u"007"_s << 7.0;
        QTest::newRow("letters") << u"abc"_s << 0.0;
        QTest::newRow("blanks") << u"   "_s << 0.0;
        QTest::newRow("blanks before") << u"  42"_s << 42.0;
        QTest::newRow("ideographic space before") << u"\u300042"_s << 42.0;
        QTest::newRow("blank inside ends it") << u"1 2"_s << 1.0;
        QTest::newRow("letters after") << u"12abc"_s << 12.0;
        QTest::newRow("no exponent") << u"1e3"_s << 1.0;
        QTest::newRow("no hexadecimal") << u"0x10"_s << 0.0;
        QTest::newRow("plus sign") << u"+7"_s << 7.0;
        QTest::newRow("sign alone") << u"-"_s << 0.0;
        QTest::newRow("sign then blank") << u"- 5"_s << 0.0;
        QTest::newRow("two signs") << u"--5"_s << 0.0;
        QTest::newRow("comma is no decimal point") << u"1,5"_s << 1.0;
        QTest::newRow("full-width digits") << u"１２"_s << 12.0;
        QTest::newRow("full-width minus") << u"－８"_s << -8.0;
        QTest::newRow("full-width plus") << u"＋３"_s << 3.0;
        QTest::newRow("minus sign U+2212") << u"\u22125"_s << -5.0;
        QTest::newRow("full-width point") << u"８．５"_s << 8.5;
        // the minus key through a Japanese input method, and the dashes of other keyboards
        QTest::newRow("long-vowel mark") << u"ー４"_s << -4.0;
        QTest::newRow("half-width long-vowel mark") << u"ｰ4"_s << -4.0;
        QTest::newRow("long-vowel mark before a point") << u"ー．５"_s << -0.5;
        QTest::newRow("long-vowel mark alone") << u"ー"_s << 0.0;
        QTest::newRow("long-vowel mark then blank") << u"ー\u3000５"_s << 0.0;
        QTest::newRow("long-vowel mark after the number") << u"５ー"_s << 5.0;
        QTest::newRow("two long-vowel marks") << u"ーー５"_s << 0.0;
        QTest::newRow("long-vowel mark and minus") << u"ー−５"_s << 0.0;
        QTest::newRow("hyphen U+2010") << u"\u20103"_s << -3.0;
        QTest::newRow("en dash U+2013") << u"\u20133"_s << -3.0;
        QTest::newRow("horizontal bar U+2015") << u"\u2015３"_s << -3.0;
        QTest::newRow("small hyphen-minus U+FE63") << u"\uFE633"_s << -3.0;
        QTest::newRow("double vertical line U+2016 is no sign") << u"\u20163"_s << 0.0;
        QTest::newRow("katakana middle dot is no sign") << u"・３"_s << 0.0;
        QTest::newRow("wave dash is no sign") << u"〜３"_s << 0.0;
        QTest::newRow("mixed widths") << u"1２.５"_s << 12.5;
        QTest::newRow("arabic-indic digits are no digits") << u"\u0661\u0662"_s << 0.0;
        QTest::newRow("999") << u"999"_s << 999.0;
        QTest::newRow("1000") << u"1000"_s << 1000.0;
        QTest::newRow("-5000") << u"-5000"_s << -5000.0;
        QTest::newRow("long-vowel mark before 1000") << u"ー１０００"_s << -1000.0;
        QTest::newRow("two long-vowel marks before 1000") << u"ーー１０００"_s << 0.0;
        QTest::newRow("correctly rounded") << u"0.1"_s << 0.1;
        QTest::newRow("400 digits")
            << (u"1"_s + QString(399, u'0')) << std::numeric_limits<double>::infinity();
        QTest::newRow("400 digits negative")
            << (u"-9"_s + QString(399, u'9')) << -std::numeric_limits<double>::infinity();
        QTest::newRow("400 zero digits") << QString(400, u'0') << 0.0;
        QTest::newRow("vanishing fraction") << (u"0."_s + QString(400, u'0') + u'1') << 0.0;
        // subnormal: tiny, but not 0, so not equal to an answer of 0
        QTest::newRow("subnormal fraction") << (u"0."_s + QString(310, u'0') + u'1') << 1e-311;
        QTest::newRow("smallest subnormal")
            << (u"0."_s + QString(323, u'0') + u'5') << std::numeric_limits<double>::denorm_min();
        QTest::newRow("largest double") << QString::number(std::numeric_limits<double>::max(), 'f',
            0) << std::numeric_limits<double>::max();
    }

    void readNumber()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        const double read = ::readNumber(text);
        if (std::isinf(value))
            QCOMPARE(read, value);
        else
            // exactly, where QCOMPARE would allow a fuzzy match of doubles
            QVERIFY2(read == value,
                qPrintable(u"read %1, expected %2"_s.arg(read, 0, 'g', 17).arg(value, 0, 'g', 17)));
    }

    void minusZeroEqualsZero()
    {
        const double read = ::readNumber(u"-0"_s);
        QVERIFY(read == 0.0);
        QVERIFY(std::signbit(read));
    }

    void decimalText_data()
    {
        QTest::addColumn<double>("number");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << u"0"_s;
        QTest::newRow("one digit") << 1.0 << u"1"_s;
        QTest::newRow("two digits, no point") << 56.0 << u"56"_s;
        QTest::newRow("no grouping") << 32767.0 << u"32767"_s;
        QTest::newRow("from a float") << double(150.0f) << u"150"_s;
        QTest::newRow("negative") << -7.0 << u"-7"_s;
    }

    void decimalText()
    {
        QFETCH(double, number);
        QFETCH(QString, text);
        QCOMPARE(::decimalText(number), text);
    }
};

QTEST_GUILESS_MAIN(NumberTextTest)
#include "tst_numbertext.moc"
