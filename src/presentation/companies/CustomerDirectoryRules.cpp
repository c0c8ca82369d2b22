/*
 * Decides what the companies directory shows: which names match a search, how names, people and
 * meetings are ordered, and how counts, delete questions and folder labels are worded. The
 * functions keep no state of their own; countsLine builds on transcriptionsText, and canSaveName
 * on trimmedName. Both sorters work on a local list of pointers, so the customer's own order stays
 * as it was.
 */
#include "presentation/companies/CustomerDirectoryRules.h"

#include "core/TextRules.h"
#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "models/Customer.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"

#include <QFileInfo>

#include <algorithm>

namespace CustomerDirectoryRules {

bool matchesSearch(const QString& name, const QString& searchText)
{
    return searchText.isEmpty() || TextRules::localizedCaseInsensitiveContains(name, searchText);
}

bool nameLess(const QString& a, const QString& b) { return TextRules::scalarLess(a, b); }

QString countsLine(int participants, std::optional<int> transcriptions, int terms, bool reading)
{
    QStringList parts {L10n::participantCount(participants), transcriptionsText(transcriptions, reading)};
    if (terms > 0)
        parts << L10n::termCount(terms);
    return parts.join(QStringLiteral(" · "));
}

QString transcriptionsText(std::optional<int> transcriptions, bool reading)
{
    // Reading outranks a count already at hand: with 5 and reading set, no number is shown.
    if (reading)
        return localized("Transkripte werden gelesen …");
    return transcriptions ? L10n::transcriptCount(*transcriptions) : localized("Transkripte nicht gelesen");
}

DeleteTexts deleteTexts(const QStringList& names)
{
    if (names.size() == 1)
        return {L10n::deleteCustomerTitle(names.front()), L10n::deleteCustomerCascadeWarning(names.front())};
    // An empty list also lands here and is worded with 0.
    return {L10n::deleteCustomersTitle(int(names.size())), L10n::deleteCustomersCascadeWarning(int(names.size()))};
}

QString trimmedName(const QString& typed) { return TextRules::trimWhitespace(typed); }

bool canSaveName(const QString& typed) { return !trimmedName(typed).isEmpty(); }

QList<StoredParticipant*> sortedParticipants(const Customer& customer)
{
    QList<StoredParticipant*> people = customer.participants();
    QList<QPair<QString, StoredParticipant*>> keyed;
    keyed.reserve(people.size());
    // Each name is composed once, not at every comparison; uncomposed, an "e" plus a separate
    // accent would sort apart from a single "é".
    for (StoredParticipant* p : people)
        keyed.append({p->name().normalized(QString::NormalizationForm_C), p});
    std::stable_sort(keyed.begin(), keyed.end(),
        [](const auto& a, const auto& b) { return TextRules::scalarLess(a.first, b.first); });
    people.clear();
    for (const auto& k : keyed)
        people.append(k.second);
    return people;
}

QList<Transcription*> sortedTranscriptions(const Customer& customer)
{
    QList<Transcription*> meetings = customer.transcriptions();
    // The comparison must stay strict: with >=, equal dates would break the ordering
    // std::stable_sort requires.
    std::stable_sort(meetings.begin(), meetings.end(),
        [](const Transcription* a, const Transcription* b) { return a->meetingDate() > b->meetingDate(); });
    return meetings;
}

QString roleSuffix(const std::optional<QString>& role)
{
    if (!role || role->isEmpty())
        return QString();
    return QStringLiteral("· ") + *role;
}

QString folderLabel(const QUrl& folder)
{
    QString path = folder.isLocalFile() ? folder.toLocalFile() : folder.path();
    // QFileInfo gives an empty name for a path ending in a slash, so "/a/Kunden//" becomes
    // "/a/Kunden" first. The root "/" is kept and yields an empty label.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return QFileInfo(path).fileName();
}
}
