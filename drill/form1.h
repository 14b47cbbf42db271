#ifndef DRILL_FORM1_H
#define DRILL_FORM1_H

#include "randomgenerator.h"
#include "screenreaderhooks.h"
#include "verdictvoice.h"

#include <QString>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

// The drill's one window: a signed division problem at a time, an answer box and a verdict mark.
class Form1 final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Form1)

public:
    // The program always draws from a generator seeded by the clock; a test may hand in its own.
    explicit Form1(std::unique_ptr<RandomGenerator> random = std::make_unique<RandomGenerator>(),
        QWidget *parent = nullptr);
    ~Form1() override;

    // The drill state, in this order, read and written directly by the handlers.
    qint16 questionNo = 0; // problems posed so far: the number on show as 第n問
    qint16 rangeLimit = 0; // N: both numbers of a problem are drawn from -N to N-1
    float divisor = 0;
    qint16 quotient = 0; // the expected answer; the dividend is always quotient * divisor
    QString problemText;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void form_load();
    void command1_click();
    void command2_click();
    void text1_gotfocus();
    void text1_lostfocus();
    void text1_keypress(int keyAscii);
    void focusMoved(QWidget *from, QWidget *to);
    QString showMark(const QString &mark);
    void emptyBox();
    void withdrawRefusal();

    std::unique_ptr<RandomGenerator> random;
    ScreenReaderHooks screenReader;
    VerdictVoice verdictVoice;

    QLabel *Label5;
    QLabel *Label2;
    QLabel *Label3;
    QLabel *Label4;
    QLabel *Image1;
    QLabel *Image2;
    QLineEdit *Text1;
    QPushButton *Command1;
    QPushButton *Command2;
};

#endif // DRILL_FORM1_H
