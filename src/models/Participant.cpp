#include "models/Participant.h"

#include "platform/calendar/CalendarEvent.h"
#include "core/TextRules.h"

#include <QUrl>

namespace {

// The last component of the address's path, percent-decoded; for a
// "mailto:" address that is the address itself.
QString lastPathComponent(const QString& url)
{
    const QString path = QUrl(url).path(QUrl::FullyDecoded);
    QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return path.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString();
    return parts.last();
}

QString nfc(const QString& s) { return s.normalized(QString::NormalizationForm_C); }

} // namespace

Participant::Participant(QString id, QString name, std::optional<QString> email, bool isOrganizer)
    : id_(std::move(id))
    , name_(std::move(name))
    , email_(std::move(email))
    , isOrganizer_(isOrganizer)
{
}

Participant::Participant(const CalendarAttendee& attendee)
    : id_(attendee.url)
    , name_(attendee.name ? *attendee.name : lastPathComponent(attendee.url))
    // Only the lower-case scheme is removed: "MAILTO:" stays in the address.
    , email_(QString(attendee.url).remove(QStringLiteral("mailto:")))
    , isOrganizer_(attendee.role == CalendarAttendee::Role::chair)
{
}

bool operator==(const Participant& a, const Participant& b)
{
    if (a.isOrganizer_ != b.isOrganizer_ || a.email_.has_value() != b.email_.has_value())
        return false;
    return TextRules::canonicallyEqual(a.id_, b.id_) && TextRules::canonicallyEqual(a.name_, b.name_)
        && (!a.email_ || TextRules::canonicallyEqual(*a.email_, *b.email_));
}

size_t qHash(const Participant& p, size_t seed)
{
    // Hash the canonical forms so equal values hash alike.
    QtPrivate::QHashCombine combine;
    seed = combine(seed, nfc(p.id()));
    seed = combine(seed, nfc(p.name()));
    seed = combine(seed, p.email().has_value());
    if (p.email())
        seed = combine(seed, nfc(*p.email()));
    return combine(seed, p.isOrganizer());
}
