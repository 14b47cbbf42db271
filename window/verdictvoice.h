#ifndef WINDOW_VERDICTVOICE_H
#define WINDOW_VERDICTVOICE_H

#include <QString>
#include <QtGlobal>

class QWidget;
class ScreenReaderHooks;

// Where a screen reader hears what the window only shows: a verdict, which a mark shows, and
// what the notice is named, such as a refusal. The one place that knows which Qt has
// announcements (6.8 and later).
//
// A verdict is announced once the focus has moved on from where it was given, so that what is
// said of the move does not cut it short; a description would not do, since Orca 48 says one it
// has said within about 2 s as it was then. Orca presents an announcement at once, cutting short
// what it is saying. Before 6.8 the controls the focus may move to carry the verdict ahead of
// their own descriptions, said as the focus arrives, and the notice is heard by showing.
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
    // Says what the window has named the notice, whatever has the focus.
    void sayNotice() const;

private:
    void announce(const QString &text) const;

    ScreenReaderHooks &hooks;
};

#endif // WINDOW_VERDICTVOICE_H
