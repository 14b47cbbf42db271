#ifndef WINDOW_INPUTMETHODGUARD_H
#define WINDOW_INPUTMETHODGUARD_H

#include <QObject>
#include <QString>

class QInputMethodEvent;
class QWidget;

// IBus through the toolkit's plugin hands a text box a composition it no longer shows. With
// Qt 6.4, as the focus leaves the box the plugin commits its own copy of the composition and asks
// IBus to reset, and IBus answers by committing the same text again, by then into a box that may
// have been emptied. With Qt 6.4 and 6.8 a composition withdrawn from the box (mozc's Escape)
// stays in the plugin, which commits it as the focus next leaves or at the next Enter. Either
// comes with nothing being composed: text the user has not seen there since, which the guard
// keeps out of the box.
//
// It lives as long as the box. Filters run last installed first: made after any filter of the
// window's own that may move the focus on a key, it sees the key before that move.
class InputMethodGuard final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InputMethodGuard)

public:
    explicit InputMethodGuard(QWidget *box);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool staleCommit(const QInputMethodEvent *event);

    // What the input method shows in the box as being composed; a composition just committed
    // there, until anything else reaches the box; and one the user no longer sees in it.
    QString composition;
    QString justCommitted;
    QString spentComposition;
};

#endif // WINDOW_INPUTMETHODGUARD_H
