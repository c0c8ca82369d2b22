#pragma once

#include "services/attendees/AttendeeLike.h"
#include "services/attendees/AttendeeSuggestion.h"
#include "services/attendees/KnownPersonLike.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

class Participant;
class StoredParticipant;

// Ties the attendees of a calendar meeting to stored people: certainly one
// person (matched: an address she has, or her whole name in either order),
// possibly one of a few or a new person (a suggestion: a name within hers or
// hers within it, an address's local part, a similar name), or the signed-in
// user (no suggestion). Decisions are made on lower-case word
// pieces of names and e-mail local parts, compared through both spellings of
// the German umlauts. Pure functions; any thread.
class CalendarAttendeeMatcher {
public:
    struct MatchResult {
        QSet<QUuid> matchedPersonIDs;
        // In attendee order.
        QList<AttendeeSuggestion> suggestions;
        // Per matched person, the trimmed address of the first attendee with
        // an address that matched it; learnt only if the user keeps her.
        QHash<QUuid, QString> emailsToLearn;
    };

    static MatchResult match(const QList<AttendeeLike>& attendees, const QList<KnownPersonLike>& known,
                             const std::optional<QString>& ownerEmail);

    static QStringList tokenize(const QString& text);
    static std::optional<QString> localPart(const std::optional<QString>& email);
    static bool isSelf(const std::optional<QString>& email, const std::optional<QString>& ownerEmail);
    static QString suggestedName(const QString& displayName, const std::optional<QString>& email);
    static QString prettyName(const QString& localPart);
    static QSet<QString> normalizeVariants(const QString& token);
    static QList<KnownPersonLike> fuzzyKandidaten(const QList<QStringList>& quellen,
                                                  const QList<KnownPersonLike>& known);

    // The save sheet's call: a meeting's attendees against the stored people.
    static MatchResult match(const QList<Participant>& attendees,
                             const std::vector<std::shared_ptr<StoredParticipant>>& known,
                             const std::optional<QString>& ownerEmail);

    static AttendeeLike attendee(const Participant& participant);
    static KnownPersonLike knownPerson(const StoredParticipant& person);

private:
    static QList<QStringList> tokenQuellen(const QString& name, const std::optional<QString>& email);
    // The display name's words, unless the name is only the address again.
    static QStringList wholeNameTokens(const QString& name, const std::optional<QString>& email);
};
