#ifndef WINDOW_VERDICTVOICE_H
#define WINDOW_VERDICTVOICE_H

#include <QString>
#include <QtGlobal>

class QWidget;
class ScreenReaderHooks;

// Where a screen reader hears a verdict, which a mark only shows. From Qt 6.8 on it is announced
// once the focus has moved on from where it was given, so that what is said of the move does not
// cut it short; a description would not do, since Orca 48 says one it has said within about 2 s
// as it was then. Before 6.8 there are no announcements: the controls the focus may move to
// carry the verdict ahead of their own descriptions, said as the focus arrives.
class VerdictVoice final
{
    Q_DISABLE_COPY_MOVE(VerdictVoice)

public:
    explicit VerdictVoice(ScreenReaderHooks &hooks);

    // Before the focus moves: `control` carries `meaning` (none when empty) ahead of its own
    // `description`, where descriptions carry verdicts.
    void carry(QWidget *control, const QString &meaning, const QString &description) const;
    // After the focus has moved: says `meaning`, where verdicts are announced.
    void say(const QString &meaning) const;

private:
    ScreenReaderHooks &hooks;
};

#endif // WINDOW_VERDICTVOICE_H
