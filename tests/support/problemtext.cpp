#include "problemtext.h"

#include <QRegularExpression>
#include <QString>

using namespace Qt::StringLiterals;

std::optional<Problem> readProblem(QStringView text)
{
    // [0-9], not \d, which would take any script's digits; six digits at most keep an int whole
    static const QRegularExpression form(
        u"^(?:0|\\(([+-])([1-9][0-9]{0,5})\\))÷\\(([+-])([1-9][0-9]{0,5})\\)＝$"_s);
    // the QString form, which every Qt 6 has: matchView is 6.5 on, match(view) goes with 6.8
    const QRegularExpressionMatch match = form.match(text.toString());
    if (!match.hasMatch())
        return std::nullopt;
    Problem problem {0, 0};
    if (match.hasCaptured(2))
        problem.dividend = (match.captured(1) == u"-"_s ? -1 : 1) * match.captured(2).toInt();
    problem.divisor = (match.captured(3) == u"-"_s ? -1 : 1) * match.captured(4).toInt();
    if (problem.dividend % problem.divisor != 0)
        return std::nullopt;
    return problem;
}
