#include "models/Participant.h"

#include "platform/calendar/CalendarEvent.h"
#include "core/TextRules.h"

#include <QUrl>

#include <algorithm>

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

// Only a "mailto:" value is an address; other calendar IDs ("urn:uuid:…")
// identify an invitee but reach nobody.
std::optional<QString> mailtoAddress(const QString& url)
{
    static const QString scheme = QStringLiteral("mailto:");
    if (!url.startsWith(scheme, Qt::CaseInsensitive))
        return std::nullopt;
    const QString address = QUrl::fromPercentEncoding(url.mid(scheme.size()).toUtf8()).trimmed();
    if (address.isEmpty())
        return std::nullopt;
    return address;
}

// Quotes and angle brackets around a name say nothing about it.
QString unwrapped(QString text)
{
    static const QString wrappers = QStringLiteral("\"'`<>„“”‘’«»");
    text = text.trimmed();
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && (wrappers.contains(text.at(from)) || text.at(from).isSpace()))
        ++from;
    while (to > from && (wrappers.contains(text.at(to - 1)) || text.at(to - 1).isSpace()))
        --to;
    return text.mid(from, to - from);
}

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
    , email_(mailtoAddress(attendee.url))
    , isOrganizer_(attendee.role == CalendarAttendee::Role::chair)
{
}

bool Participant::isOnlyAnAddress(const QString& text)
{
    const QString inner = unwrapped(text);
    const qsizetype at = inner.indexOf(QLatin1Char('@'));
    if (at <= 0 || at == inner.size() - 1 || inner.indexOf(QLatin1Char('@'), at + 1) >= 0)
        return false;
    return std::none_of(inner.cbegin(), inner.cend(), [](QChar c) { return c.isSpace(); });
}

bool Participant::hasOwnName() const
{
    const QString inner = unwrapped(name_);
    if (inner.isEmpty() || isOnlyAnAddress(inner))
        return false;
    if (email_ && inner.compare(email_->trimmed(), Qt::CaseInsensitive) == 0)
        return false;
    // Without a name in the calendar, the name is the ID's last piece.
    if (email_ || id_.startsWith(QStringLiteral("mailto:"), Qt::CaseInsensitive))
        return true;
    return inner != unwrapped(lastPathComponent(id_)) && inner != unwrapped(id_);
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
