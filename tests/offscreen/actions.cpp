#include "actions.h"

#include "drillwindow.h"
#include "statedwindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMetaEnum>

using namespace Qt::StringLiterals;
using namespace DrillScreen;

namespace Sequence {

QString kindName(Kind kind)
{
    return QString::fromLatin1(QMetaEnum::fromType<Kind>().valueToKey(int(kind)));
}

// Every way a keyboard or an input method gives the minus key: the ASCII and the full-width
// hyphen-minus, the minus sign, the long-vowel mark (an input method's katakana) in both widths,
// the hyphens and dashes of other layouts and candidates, and the small hyphen-minus.
const QStringList minusForms {u"-"_s, u"－"_s, u"\u2212"_s, u"ー"_s, u"ｰ"_s, u"\u2010"_s,
    u"\u2011"_s, u"\u2012"_s, u"\u2013"_s, u"\u2014"_s, u"\u2015"_s, u"\uFE63"_s};

// The answer written in one of the ways a pupil may write it; all read as the same number.
QString writeAnswer(double value, const QString &style)
{
    QString plain = QString::number(value, 'g', 17);
    if (style.startsWith(u"minus "_s)) {
        if (plain.startsWith(u'-'))
            plain.replace(0, 1, style.mid(6));
        return plain;
    }
    if (style == u"blank"_s)
        return u" "_s + plain;
    if (style == u"ideographic"_s)
        return u"\u3000"_s + plain;
    if (style == u"point"_s)
        return plain.contains(u'.') ? plain : plain + u".0"_s;
    if (style == u"trailing"_s)
        return plain + u"円"_s;
    if (style == u"plus"_s)
        return value >= 0 ? u"+"_s + plain : plain;
    // full width, as an input method gives it, with the minus key as a full-width minus or,
    // converted to katakana, as the long-vowel mark
    if (style == u"wide"_s || style == u"long vowel"_s) {
        for (QChar &c : plain) {
            if (c.isDigit())
                c = QChar(c.unicode() - u'0' + u'０');
            else if (c == u'-')
                c = style == u"wide"_s ? u'－' : u'ー';
            else if (c == u'.')
                c = u'．';
        }
    }
    return plain;
}

// The things a pupil may type, one character at a time: every kind of digit, sign, blank and
// letter that could reach the box, characters that look like a minus and are none (the wave dash,
// the katakana middle dot, the double vertical line just past the dashes), and characters outside
// the BMP.
static const QStringList typedCharacters
    = QStringList {u"0"_s, u"1"_s, u"2"_s, u"5"_s, u"7"_s, u"9"_s, u"+"_s, u" "_s, u"."_s, u","_s,
          u"a"_s, u"Z"_s, u"e"_s, u"x"_s, u"!"_s, u"("_s, u"０"_s, u"５"_s, u"９"_s, u"＋"_s,
          u"．"_s, u"\u3000"_s, u"〜"_s, u"・"_s, u"\u2016"_s, u"あ"_s, u"円"_s, u"\U0001F600"_s,
          u"\U0002000B"_s, u"\u0301"_s}
    + minusForms;

static const QStringList pastedTexts {u"1２a－. "_s.repeated(834), u"7"_s.repeated(5000),
    u"9"_s.repeated(400), u"-"_s + u"1"_s.repeated(400), u"0."_s + u"0"_s.repeated(399) + u"1"_s,
    u"－１２"_s, u"１０００"_s, u"\U0001F600\U0001F600"_s, u"\u3000７"_s, u"３．５"_s, u"12"_s,
    u"-0"_s, u"999.5"_s, u" 4 "_s, u"\n3"_s, u"ー１２"_s, u"ーー４"_s, u"ｰ7"_s, u"\u2015３"_s};

static const QStringList refusedTexts {u"1000"_s, u"99999"_s, u"999.5"_s, u"１０００"_s, u"+1000"_s,
    u" 5000"_s, u"1000abc"_s, u"9"_s.repeated(400)};

// "minus" stands for "minus " and one of the minus forms, drawn with it
static const QStringList answerStyles {u"plain"_s, u"plain"_s, u"blank"_s, u"ideographic"_s,
    u"point"_s, u"trailing"_s, u"plus"_s, u"wide"_s, u"long vowel"_s, u"minus"_s};

template <typename T> static const T &pick(std::mt19937 &random, const QList<T> &from)
{
    return from.at(qsizetype(random() % std::uint32_t(from.size())));
}

// Where the controls stand, and where the problem is written.
static const QList<QPoint> places {
    Stated::pose.center(), Stated::judge.center(), Stated::box.center(), Stated::problem.center()};

Action draw(std::mt19937 &random, Kind kind)
{
    const QRect window(QPoint(0, 0), Stated::client);
    switch (kind) {
    case Kind::ClickAt:
        return {kind, {},
            {1 + int(random() % std::uint32_t(window.width() - 1)),
                1 + int(random() % std::uint32_t(window.height() - 1))}};
    case Kind::DoubleClick:
        return {kind, {}, pick(random, places)};
    case Kind::Drag:
        return {kind, {}, pick(random, places), pick(random, places)};
    case Kind::ContextMenu: {
        static const QStringList items {u"edit-paste"_s, u"edit-undo"_s, u"edit-cut"_s, u"delete"_s,
            u"select-all"_s, u"escape"_s};
        return {kind, pick(random, items), pick(random, places)};
    }
    case Kind::TypeRight: {
        const QString &style = pick(random, answerStyles);
        if (style == u"minus"_s)
            return {kind, style + u' ' + pick(random, minusForms)};
        return {kind, style};
    }
    case Kind::TypeWrong: {
        static const QStringList deltas {u"1"_s, u"-1"_s, u"2"_s, u"-5"_s, u"0.5"_s, u"100"_s};
        return {kind, pick(random, deltas)};
    }
    case Kind::TypeRefused:
        return {kind, pick(random, refusedTexts)};
    case Kind::Type: {
        QString text;
        for (int length = 1 + int(random() % 6); length > 0; --length)
            text += pick(random, typedCharacters);
        return {kind, text};
    }
    case Kind::Paste:
    case Kind::Commit:
        return {kind, pick(random, pastedTexts)};
    default:
        return {kind};
    }
}

Action next(std::mt19937 &random, double sensibleShare, const Situation &situation)
{
    std::uniform_real_distribution<double> unit(0, 1);
    if (unit(random) >= sensibleShare)
        return draw(random, Kind(random() % kindCount));
    QList<Kind> sensible;
    switch (situation.screen) {
    case Screen::Start:
        sensible = {Kind::ClickPose, Kind::Enter, Kind::Space};
        break;
    case Screen::Asking:
        if (!situation.focusInBox)
            sensible = {Kind::Enter, Kind::Space, Kind::ClickJudge};
        else if (situation.boxEmpty)
            sensible = {Kind::TypeRight, Kind::TypeRight, Kind::TypeWrong, Kind::TypeRefused,
                Kind::Enter, Kind::ClickJudge};
        else
            sensible = {Kind::Enter, Kind::ClickJudge, Kind::Tab};
        break;
    case Screen::Answered:
        sensible = {Kind::Enter, Kind::Space, Kind::ClickPose, Kind::ClickBox};
        break;
    }
    return draw(random, pick(random, sensible));
}

// The box's menu offers the editing commands by name; anything else that opens is left
// with Escape.
static QString contextMenu(DrillWindow &drill, const Action &action)
{
    drill.click(action.at, Qt::RightButton);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu)
        return {};
    QAction *item = nullptr;
    for (QAction *candidate : menu->actions())
        if (candidate->objectName() == action.text)
            item = candidate;
    if (item && item->isEnabled())
        drill.click(menu, menu->actionGeometry(item).center());
    // an open menu takes the keys
    for (int tries = 0; QApplication::activePopupWidget() && tries < 3; ++tries)
        drill.key(Qt::Key_Escape);
    if (QApplication::activePopupWidget())
        return u"a menu stays open"_s;
    return {};
}

QString perform(DrillWindow &drill, QWidget &elsewhere, const Action &action, double right)
{
    switch (action.kind) {
    case Kind::ClickPose:
        drill.click(Stated::pose.center());
        break;
    case Kind::ClickJudge:
        drill.click(Stated::judge.center());
        break;
    case Kind::ClickBox:
        drill.click(Stated::box.center());
        break;
    case Kind::ClickAt:
        drill.click(action.at);
        break;
    case Kind::DoubleClick:
        drill.doubleClick(action.at);
        break;
    case Kind::Drag:
        drill.drag(action.at, action.to);
        break;
    case Kind::ContextMenu:
        if (QString trouble = contextMenu(drill, action); !trouble.isEmpty())
            return trouble;
        break;
    case Kind::Tab:
        drill.key(Qt::Key_Tab);
        break;
    case Kind::BackTab:
        drill.key(Qt::Key_Backtab, Qt::ShiftModifier);
        break;
    case Kind::Enter:
        drill.key(Qt::Key_Return);
        break;
    case Kind::KeypadEnter:
        drill.key(Qt::Key_Enter, Qt::KeypadModifier);
        break;
    case Kind::HoldEnter:
        drill.hold(Qt::Key_Return, 3);
        break;
    case Kind::Space:
        drill.key(Qt::Key_Space);
        break;
    case Kind::Escape:
        drill.key(Qt::Key_Escape);
        break;
    case Kind::Backspace:
        drill.key(Qt::Key_Backspace);
        break;
    case Kind::SelectAll:
        drill.key(Qt::Key_A, Qt::ControlModifier);
        break;
    case Kind::Undo:
        drill.key(Qt::Key_Z, Qt::ControlModifier);
        break;
    case Kind::TypeRight:
        drill.type(writeAnswer(right, action.text));
        break;
    case Kind::TypeWrong:
        drill.type(writeAnswer(right + action.text.toDouble(), u"plain"_s));
        break;
    case Kind::TypeRefused:
    case Kind::Type:
        drill.type(action.text);
        break;
    case Kind::Paste:
        QGuiApplication::clipboard()->setText(action.text);
        drill.key(Qt::Key_V, Qt::ControlModifier);
        break;
    case Kind::Commit:
        drill.compose(action.text);
        drill.commit(action.text);
        break;
    case Kind::SwitchAway:
        if (QString trouble = drill.switchAwayAndBack(elsewhere); !trouble.isEmpty())
            return trouble;
        break;
    case Kind::Count:
        break;
    case Kind::Tamper:
        drill.form.rangeLimit = qint16(drill.form.rangeLimit + 7);
        break;
    }
    return {};
}

} // namespace Sequence
