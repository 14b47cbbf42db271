#ifndef TESTS_RELIABILITY_PUPIL_H
#define TESTS_RELIABILITY_PUPIL_H

#include <QTest>
#include <QWidget>
#include <QWindow>

// Input as a pupil makes it: every event goes through the window system to whatever lies under
// the pointer or holds the focus at that moment, never straight to a chosen widget, so that a
// hidden control can be neither clicked nor typed into.
namespace Pupil {

// Where a pupil clicks a control: the middle of its place, whether it shows there or not.
inline QPoint centre(const QRect &place)
{
    return place.center();
}

inline void click(QWidget &window, QPoint at)
{
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at);
}

inline void doubleClick(QWidget &window, QPoint at)
{
    QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, {}, at);
}

inline void key(QWidget &window, Qt::Key key, const QString &text = {},
    Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::sendKeyEvent(QTest::Click, window.windowHandle(), key, text, modifiers);
}

// Holding a key down: the press, a few repeats as the keyboard sends them, the release.
inline void hold(QWidget &window, Qt::Key key, const QString &text, int repeats)
{
    QWindow *handle = window.windowHandle();
    QTest::simulateEvent(handle, true, key, Qt::NoModifier, text, false);
    for (int i = 0; i < repeats; ++i)
        QTest::simulateEvent(handle, true, key, Qt::NoModifier, text, true);
    QTest::simulateEvent(handle, false, key, Qt::NoModifier, text, false);
}

// One key press per character; a character outside the BMP comes as one event with both halves.
inline void type(QWidget &window, const QString &text)
{
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype length = text.at(at).isHighSurrogate() && at + 1 < text.size()
                && text.at(at + 1).isLowSurrogate()
            ? 2
            : 1;
        const QString unit = text.mid(at, length);
        const char16_t c = unit.at(0).unicode();
        const Qt::Key code = length == 1 && c > 0x20 && c < 0x7f ? QTest::asciiToKey(char(c))
            : c == u' '                                          ? Qt::Key_Space
                                                                 : Qt::Key_unknown;
        key(window, code, unit);
        at += length;
    }
}

} // namespace Pupil

#endif // TESTS_RELIABILITY_PUPIL_H
