/*
 * Makes a failing sequence short enough to read and writes it as source. shrink() replays ever
 * smaller lists through the caller's test. The three sourceFor() functions build on one another,
 * from text to action to whole table row.
 */
#include "shrinking.h"

using namespace Qt::StringLiterals;

namespace Sequence {

// Leaves out one chunk at a time and keeps the rest if it still fails. 8 actions are first cut by
// 4; if neither half can go, by 2, then by 1.
Actions shrink(Actions actions, const std::function<bool(const Actions &)> &fails)
{
    qsizetype chunks = 2;
    while (actions.size() >= 2) {
        const qsizetype size = (actions.size() + chunks - 1) / chunks;
        bool cut = false;
        for (qsizetype from = 0; from < actions.size(); from += size) {
            Actions rest = actions;
            rest.remove(from, std::min(size, actions.size() - from));
            if (fails(rest)) {
                actions = rest;
                // One chunk fewer, so the chunks stay about the same size.
                chunks = std::max<qsizetype>(chunks - 1, 2);
                cut = true;
                break;
            }
        }
        if (!cut) {
            // Every chunk was a single action already, so none can be left out.
            if (chunks >= actions.size())
                break;
            chunks = std::min(actions.size(), chunks * 2);
        }
    }
    // The loop stops at one action, so the empty list is tried here.
    if (actions.size() == 1 && fails({}))
        actions.clear();
    return actions;
}

QString sourceFor(const QString &text)
{
    const auto literal = [](const QString &part) {
        QString out = u"u\""_s;
        const QList<uint> codes = part.toUcs4();
        for (uint code : codes) {
            if (code >= 0x20 && code < 0x7f && code != '"' && code != '\\')
                out += QChar(char16_t(code));
            else if (code < 0x10000)
                out += u"\\u%1"_s.arg(code, 4, 16, QChar(u'0'));
            else
                out += u"\\U%1"_s.arg(code, 8, 16, QChar(u'0'));
        }
        return out + u"\"_s"_s;
    };
    // 400 nines become u"9"_s.repeated(400); up to two leading characters, such as a sign, may
    // differ from the repeated unit.
    if (text.size() > 40) {
        for (int prefix = 0; prefix <= 2; ++prefix) {
            for (int unit = 1; unit <= 8; ++unit) {
                const qsizetype rest = text.size() - prefix;
                if (rest % unit != 0)
                    continue;
                const QString piece = text.mid(prefix, unit);
                if (piece.repeated(rest / unit) == text.mid(prefix)) {
                    const QString repeated = literal(piece) + u".repeated(%1)"_s.arg(rest / unit);
                    return prefix == 0 ? repeated
                                       : literal(text.left(prefix)) + u" + "_s + repeated;
                }
            }
        }
    }
    return literal(text);
}

static QString sourceFor(const Action &action)
{
    QString out = u"{Kind::"_s + kindName(action.kind);
    // The fields are given by position, so an empty text is written too when a point follows.
    if (!action.text.isEmpty() || !action.at.isNull() || !action.to.isNull())
        out += u", "_s + sourceFor(action.text);
    if (!action.at.isNull() || !action.to.isNull())
        out += u", {%1, %2}"_s.arg(action.at.x()).arg(action.at.y());
    if (!action.to.isNull())
        out += u", {%1, %2}"_s.arg(action.to.x()).arg(action.to.y());
    return out + u"}"_s;
}

QString sourceFor(std::uint32_t seed, const Actions &actions)
{
    QStringList parts;
    for (const Action &action : actions)
        parts << sourceFor(action);
    // The seed goes in first, so a %1 inside an action's text is left alone.
    return u"QTest::newRow(\"seed %1\") << %1u << Actions {%2};"_s.arg(seed).arg(
        parts.join(u", "_s));
}

} // namespace Sequence
