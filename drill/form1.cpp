#include "form1.h"

#include "inputmethodguard.h"
#include "layout.h"
#include "numbertext.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

static constexpr qint16 counterLimit = std::numeric_limits<qint16>::max();
static constexpr float largestDividend = 150;

// "第3問"
static QString counterText(qint16 questionNo)
{
    return u"第"_s + decimalText(questionNo) + u"問"_s;
}

// "(+56)", "(-7)", and a bare "0": the sign is always written, so a zero needs none.
static QString signedNumberText(float number)
{
    if (number == 0)
        return decimalText(0);
    return (number > 0 ? u"(+"_s : u"(-"_s) + decimalText(std::abs(number)) + u')';
}

// A problem as a screen reader should say it: the signs as words, which a speech synthesiser
// reading the brackets and signs shown may drop. "第1問 プラス56 わる マイナス7 は".
static QString spokenNumber(float number)
{
    if (number == 0)
        return decimalText(0);
    return (number > 0 ? u"プラス"_s : u"マイナス"_s) + decimalText(std::abs(number));
}

Form1::Form1(std::unique_ptr<RandomGenerator> randomGenerator, QWidget *parent)
    : QWidget(parent)
    , random(std::move(randomGenerator))
    // The backdrop of the problem row shows nothing of its own: it is where the window says what
    // the box refuses, which a screen reader speaks whatever has the focus.
    , screenReader(this, Layout::label5.name)
    , verdictVoice(screenReader)
{
    Layout::setUpWindow(this, Layout::form1);
    // made from the bottom of the stack up: each control lies above those made before it
    Label5 = Layout::makeLabel(Layout::label5, this);
    Label2 = Layout::makeLabel(Layout::label2, this);
    Label3 = Layout::makeLabel(Layout::label3, this);
    Label4 = Layout::makeLabel(Layout::label4, this);
    Image1 = Layout::makePicture(Layout::image1, this);
    Image2 = Layout::makePicture(Layout::image2, this);
    Text1 = Layout::makeTextBox(Layout::text1, this);
    Command1 = Layout::makePushButton(Layout::command1, this);
    Command2 = Layout::makePushButton(Layout::command2, this);
    setTabOrder(Command1, Text1);
    setTabOrder(Text1, Command2);

    connect(Command1, &QPushButton::clicked, this, &Form1::command1_click);
    connect(Command2, &QPushButton::clicked, this, &Form1::command2_click);
    // Whole moves of the focus, not single focus events: the box must have finished losing the
    // focus before the rule that may hand it straight back runs.
    connect(qApp, &QApplication::focusChanged, this, &Form1::focusMoved);
    Text1->installEventFilter(this);
    Command1->installEventFilter(this);
    Command2->installEventFilter(this);
    // after the window's own filter, so that it sees a key before Enter moves the focus
    new InputMethodGuard(Text1);

    form_load();
}

Form1::~Form1()
{
    // Taking a shown window down moves the focus out of it, after this part of the window is
    // gone: the handler must not run on what is left.
    disconnect(qApp, &QApplication::focusChanged, this, &Form1::focusMoved);
}

// The mark is only a shape: a screen reader says what it means too, on the mark, and as the focus
// moves after a judgement. Returns the meaning.
QString Form1::showMark(const QString &mark)
{
    // Both are in place before the new mark is announced; empty, the mark still tells itself
    // apart from the backdrop.
    QString meaning;
    if (mark == u"○"_s)
        meaning = u"正解"_s;
    else if (mark == u"×"_s)
        meaning = u"不正解"_s;
    else if (mark == u"？"_s)
        meaning = u"未入力"_s;
    Label4->setAccessibleDescription(meaning.isEmpty() ? u"判定の印"_s : u"判定の印："_s + meaning);
    // where the focus comes back after a wrong or empty answer
    verdictVoice.carry(Text1, meaning, Layout::text1.description.toString());
    Label4->setText(mark);
    return meaning;
}

void Form1::form_load()
{
    random->seedFromClock();
    questionNo = 0;
    rangeLimit = 10;
    Label2->setText(counterText(questionNo));
    Text1->setText(u""_s);
    showMark(u""_s);
    Command1->setVisible(true);
    Command2->setVisible(false);
}

void Form1::command1_click()
{
    // the count stops at its largest value rather than wrapping to a negative number
    if (questionNo < counterLimit)
        ++questionNo;
    Label2->setText(counterText(questionNo));

    const double n = rangeLimit;
    for (;;) {
        // Both are empty again after the first attempt, and the toolkit redoes a whole change
        // even for an empty box: at the widest range that would cost more than the drawing.
        if (!Text1->text().isEmpty())
            emptyBox();
        if (!Label4->text().isEmpty())
            showMark(u""_s);
        divisor = float(std::floor(double(random->next()) * n * 2) - n);
        quotient = qint16(std::floor(double(random->next()) * n * 2) - n);
        if (divisor == 0)
            continue;
        // in floating point: from N = 182 on the product no longer fits in 16 bits
        if (std::abs(quotient * divisor) > largestDividend)
            continue;
        break;
    }

    problemText
        = signedNumberText(quotient * divisor) + u"÷"_s + signedNumberText(divisor) + u"＝"_s;

    Label3->setText(problemText);
    // What a screen reader says as the box gets the focus: the problem, then that this is where
    // the answer goes. 出題 is hidden from here until the next right answer.
    Text1->setAccessibleName(counterText(questionNo) + u' ' + spokenNumber(quotient * divisor)
        + u" わる "_s + spokenNumber(divisor) + u" は"_s);
    verdictVoice.carry(Command1, u""_s, Layout::command1.description.toString());
    withdrawRefusal();
    Command1->setVisible(false);
    Command2->setVisible(true);
    Label2->setVisible(true);
    Label3->setVisible(true);
    Label4->setVisible(true);
    Label5->setVisible(true);
    Text1->setVisible(true);
    Text1->setFocus();
}

void Form1::command2_click()
{
    withdrawRefusal();
    if (Text1->text().isEmpty()) {
        const QString empty = showMark(u"？"_s);
        Text1->setFocus();
        verdictVoice.say(empty);
        return;
    }

    if (readNumber(Text1->text()) == double(quotient)) {
        // the range stops widening at its largest value rather than wrapping to a negative one
        if (rangeLimit < counterLimit)
            ++rangeLimit;
        const QString right = showMark(u"○"_s);
        verdictVoice.carry(Command1, right, Layout::command1.description.toString());
        Command1->setVisible(true);
        // 出題 is shown first, so hiding the focused 判定 hands the focus to it, not through the
        // box, which would empty itself and lose the answer shown beside the mark
        Command2->setVisible(false);
        Command1->setFocus();
        verdictVoice.say(right);
        return;
    }

    const QString wrong = showMark(u"×"_s);
    emptyBox();
    Text1->setFocus();
    Command1->setVisible(false);
    Command2->setVisible(true);
    verdictVoice.say(wrong);
}

void Form1::text1_gotfocus()
{
    emptyBox();
}

void Form1::text1_lostfocus()
{
    if (readNumber(Text1->text()) > 999) {
        Text1->setFocus();
        // Taking the focus back is no move for a screen reader, which has it in the box all along:
        // the refusal is announced instead, after the focus events, so that nothing cuts it short.
        Label5->setAccessibleName(u"999より大きい数は入りません"_s);
        verdictVoice.sayNotice();
    }
}

// What the box refused is no longer news once a button acts.
void Form1::withdrawRefusal()
{
    if (!Label5->accessibleName().isEmpty())
        Label5->setAccessibleName(u""_s);
}

void Form1::emptyBox()
{
    // Emptied as the focus moves into it, the box's text events would tell a screen reader that
    // it has the focus already, and the move would go unsaid.
    const ScreenReaderHooks::Quiet quiet(screenReader, Text1);
    Text1->setText(u""_s);
}

void Form1::text1_keypress(int keyAscii)
{
    // After a right answer 判定 is hidden and cannot take the focus: Enter then does nothing.
    if (keyAscii == 13 && !Text1->text().isEmpty() && Command2->isVisible())
        Command2->setFocus();
}

void Form1::focusMoved(QWidget *from, QWidget *to)
{
    // Only moves between this window's own controls count: switching to another program and back
    // is no gain or loss of the focus for the box.
    if (!from || !to || from->window() != this || to->window() != this)
        return;
    if (from == Text1)
        text1_lostfocus();
    else if (to == Text1)
        text1_gotfocus();
}

bool Form1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Text1) {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            // Enter, on the main keyboard or the keypad, is character 13 whatever text comes
            // with it
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            const QString typed = key->text();
            text1_keypress(enter ? 13 : typed.isEmpty() ? 0 : typed.at(0).unicode());
        }
    } else if (watched == Command1 || watched == Command2) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // The press moved the focus to the button and the box took it back: the click that
            // asked for the focus must not act either.
            if (QApplication::focusWidget() == Text1)
                return true;
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
