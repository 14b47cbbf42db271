#include "problemtext.h"

#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(std::optional<Problem>)

class ProblemTextTest : public QObject
{
    Q_OBJECT

private slots:
    void readProblem_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<Problem>>("problem");
        const std::optional<Problem> none;

        // the forms the drill writes
        QTest::newRow("both signed") << u"(+56)÷(-7)＝"_s << std::optional(Problem {56, -7});
        QTest::newRow("negative dividend") << u"(-15)÷(+5)＝"_s << std::optional(Problem {-15, 5});
        QTest::newRow("bare zero") << u"0÷(+9)＝"_s << std::optional(Problem {0, 9});
        QTest::newRow("zero over a negative") << u"0÷(-10)＝"_s << std::optional(Problem {0, -10});
        QTest::newRow("largest dividend")
            << u"(+150)÷(-10)＝"_s << std::optional(Problem {150, -10});
        QTest::newRow("widest divisor") << u"0÷(-32767)＝"_s << std::optional(Problem {0, -32767});

        // anything else
        QTest::newRow("unsigned dividend") << u"56÷(-7)＝"_s << none;
        QTest::newRow("unclosed bracket") << u"(+56÷(-7)＝"_s << none;
        QTest::newRow("unsigned divisor") << u"(+56)÷(7)＝"_s << none;
        QTest::newRow("divisor without brackets") << u"(+56)÷-7＝"_s << none;
        QTest::newRow("signed zero dividend") << u"(+0)÷(+9)＝"_s << none;
        QTest::newRow("negative zero dividend") << u"(-0)÷(+9)＝"_s << none;
        QTest::newRow("zero in brackets") << u"(0)÷(+9)＝"_s << none;
        QTest::newRow("zero divisor") << u"0÷(+0)＝"_s << none;
        QTest::newRow("leading zero in the dividend") << u"(+056)÷(-7)＝"_s << none;
        QTest::newRow("leading zero in the divisor") << u"(+56)÷(-07)＝"_s << none;
        QTest::newRow("blank inside") << u"(+56) ÷(-7)＝"_s << none;
        QTest::newRow("blank before") << u" (+56)÷(-7)＝"_s << none;
        QTest::newRow("blank after") << u"(+56)÷(-7)＝ "_s << none;
        QTest::newRow("ASCII equals sign") << u"(+56)÷(-7)="_s << none;
        QTest::newRow("no equals sign") << u"(+56)÷(-7)"_s << none;
        QTest::newRow("slash for ÷") << u"(+56)/(-7)＝"_s << none;
        QTest::newRow("full-width digits") << u"(+５６)÷(-7)＝"_s << none;
        QTest::newRow("full-width minus") << u"(+56)÷(－7)＝"_s << none;
        QTest::newRow("arabic-indic digits") << u"(+\u0665)÷(+\u0665)＝"_s << none;
        QTest::newRow("no whole quotient") << u"(+7)÷(+2)＝"_s << none;
        QTest::newRow("seven digits") << u"(+1000000)÷(+1)＝"_s << none;
        QTest::newRow("empty") << u""_s << none;
    }

    void readProblem()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<Problem>, problem);
        const std::optional<Problem> read = ::readProblem(text);
        QCOMPARE(read.has_value(), problem.has_value());
        if (problem) {
            QCOMPARE(read->dividend, problem->dividend);
            QCOMPARE(read->divisor, problem->divisor);
        }
    }

    void quotientIsWhole()
    {
        QCOMPARE(::readProblem(u"(+56)÷(-7)＝"_s)->quotient(), -8);
        QCOMPARE(::readProblem(u"(-15)÷(+5)＝"_s)->quotient(), -3);
        QCOMPARE(::readProblem(u"0÷(-10)＝"_s)->quotient(), 0);
    }
};

QTEST_GUILESS_MAIN(ProblemTextTest)
#include "tst_problemtext.moc"
