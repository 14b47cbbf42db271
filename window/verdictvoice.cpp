#include "verdictvoice.h"

#include "screenreaderhooks.h"

#include <QAccessible>
#include <QWidget>

VerdictVoice::VerdictVoice(ScreenReaderHooks &hooks)
    : hooks(hooks)
{ }

void VerdictVoice::carry(QWidget *control, const QString &meaning, const QString &description) const
{
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    control->setAccessibleDescription(
        meaning.isEmpty() ? description : meaning + u'、' + description);
#else
    Q_UNUSED(control);
    Q_UNUSED(meaning);
    Q_UNUSED(description);
#endif
}

void VerdictVoice::say(const QString &meaning) const
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    announce(meaning);
#else
    Q_UNUSED(meaning);
#endif
}

void VerdictVoice::sayNotice() const
{
    QWidget *notice = hooks.noticeLabel();
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    announce(notice->accessibleName());
#else
    QAccessibleEvent shown(notice, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
#endif
}

void VerdictVoice::announce(const QString &text) const
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QAccessibleAnnouncementEvent said(hooks.noticeLabel(), text);
    QAccessible::updateAccessibility(&said);
#else
    Q_UNUSED(text);
#endif
}
