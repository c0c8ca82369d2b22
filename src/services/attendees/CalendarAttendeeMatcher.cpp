#include "services/attendees/CalendarAttendeeMatcher.h"

#include "models/Participant.h"
#include "models/StoredParticipant.h"
#include "core/TextRules.h"

#include <algorithm>

namespace {

using TextRules::trimWhitespaceAndNewlines;

// White space and line breaks, plus the separators of e-mail local parts.
bool isTokenTrenner(char32_t c)
{
    return QChar::isSpace(c) || c == U'.' || c == U'_' || c == U'-';
}

QStringList splitAtTrenner(const QString& text)
{
    QStringList pieces;
    QList<uint> current;
    const auto flush = [&] {
        pieces.append(QString::fromUcs4(reinterpret_cast<const char32_t*>(current.constData()), current.size()));
        current.clear();
    };
    for (uint c : text.toUcs4()) {
        if (isTokenTrenner(c))
            flush();
        else
            current.append(c);
    }
    flush();
    return pieces;
}

QString withoutTrailingNumbers(const QString& piece)
{
    QList<uint> scalars = piece.toUcs4();
    while (!scalars.isEmpty() && QChar::isNumber(scalars.last()))
        scalars.removeLast();
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(scalars.constData()), scalars.size());
}

// Diacritics removed, nothing else: case and ß stay as they are.
std::optional<QString> nonBlankTrimmed(const std::optional<QString>& s)
{
    if (!s)
        return std::nullopt;
    const QString t = trimWhitespaceAndNewlines(*s);
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

// Plain order of texts: by Unicode scalars of the composed form, case-sensitive, no locale.
int textCompare(const QString& a, const QString& b)
{
    return TextRules::scalarCompare(a.normalized(QString::NormalizationForm_C),
                                    b.normalized(QString::NormalizationForm_C));
}

// A token with its spelling variants and their lengths, computed once per
// match so that the people are not re-derived for every attendee.
struct PreparedToken {
    // The token itself, the umlauts spelt out: the only likeness that makes a whole name.
    QString strict;
    QSet<QString> variants;
    QList<std::pair<QString, int>> variantLengths;
};
using PreparedTokens = QList<PreparedToken>;

PreparedTokens prepare(const QStringList& tokens)
{
    PreparedTokens prepared;
    prepared.reserve(tokens.size());
    for (const QString& token : tokens) {
        PreparedToken p;
        p.strict = token.normalized(QString::NormalizationForm_C)
                       .replace(QStringLiteral("ä"), QStringLiteral("ae"))
                       .replace(QStringLiteral("ö"), QStringLiteral("oe"))
                       .replace(QStringLiteral("ü"), QStringLiteral("ue"))
                       .replace(QStringLiteral("ß"), QStringLiteral("ss"));
        p.variants = CalendarAttendeeMatcher::normalizeVariants(token);
        for (const QString& v : p.variants)
            p.variantLengths.append({v, TextRules::graphemeCount(v)});
        prepared.append(p);
    }
    return prepared;
}

bool agreesWithAny(const PreparedToken& token, const PreparedTokens& others)
{
    return std::any_of(others.cbegin(), others.cend(),
                       [&](const PreparedToken& o) { return token.variants.intersects(o.variants); });
}

// Every token of `from` agrees with some token of `to`.
bool covers(const PreparedTokens& from, const PreparedTokens& to)
{
    return std::all_of(from.cbegin(), from.cend(), [&](const PreparedToken& t) { return agreesWithAny(t, to); });
}

// The token is two of the person's name parts written together ("annamueller").
bool istKonkatenation(const PreparedToken& token, const PreparedTokens& personTokens)
{
    // v == x + y exactly when v starts with x and the rest is y.
    for (const QString& v : token.variants) {
        for (qsizetype i = 0; i < personTokens.size(); ++i) {
            for (const QString& x : personTokens[i].variants) {
                if (!v.startsWith(x))
                    continue;
                const QString rest = v.mid(x.size());
                for (qsizetype j = 0; j < personTokens.size(); ++j)
                    if (j != i && personTokens[j].variants.contains(rest))
                        return true;
            }
        }
    }
    return false;
}

// The token starts or ends with a name part of more than three characters ("amueller").
bool istBaustein(const PreparedToken& token, const PreparedTokens& personTokens)
{
    for (const PreparedToken& personToken : personTokens) {
        for (const auto& [y, yLength] : personToken.variantLengths) {
            if (yLength <= 3)
                continue;
            for (const auto& [x, xLength] : token.variantLengths)
                if (yLength < xLength && (x.startsWith(y) || x.endsWith(y)))
                    return true;
        }
    }
    return false;
}

struct PreparedPerson {
    const KnownPersonLike* person;
    PreparedTokens nameTokens;
    // Trimmed and lower-cased; absent when blank.
    std::optional<QString> email;
};

QList<PreparedPerson> preparePeople(const QList<KnownPersonLike>& known)
{
    QList<PreparedPerson> people;
    people.reserve(known.size());
    for (const KnownPersonLike& person : known) {
        std::optional<QString> email = nonBlankTrimmed(person.personEmail);
        if (email)
            email = email->toLower();
        people.append({&person, prepare(CalendarAttendeeMatcher::tokenize(person.personName)), email});
    }
    return people;
}

QList<KnownPersonLike> fuzzyCandidates(const QList<PreparedTokens>& quellen, const QList<PreparedPerson>& people)
{
    QList<KnownPersonLike> taken;
    QSet<QUuid> takenIDs;
    for (const PreparedPerson& p : people) {
        if (takenIDs.contains(p.person->personID) || p.nameTokens.isEmpty())
            continue;
        const bool similar = std::any_of(quellen.cbegin(), quellen.cend(), [&](const PreparedTokens& quelle) {
            return std::any_of(quelle.cbegin(), quelle.cend(), [&](const PreparedToken& token) {
                return istKonkatenation(token, p.nameTokens) || istBaustein(token, p.nameTokens);
            });
        });
        if (similar) {
            taken.append(*p.person);
            takenIDs.insert(p.person->personID);
        }
    }
    std::stable_sort(taken.begin(), taken.end(), [](const KnownPersonLike& a, const KnownPersonLike& b) {
        const int byName = textCompare(a.personName, b.personName);
        if (byName != 0)
            return byName < 0;
        return textCompare(TextRules::uuidString(a.personID), TextRules::uuidString(b.personID)) < 0;
    });
    if (taken.size() > 3)
        taken.resize(3);
    return taken;
}

// The same words, each once, in any order: "Roth, Jan" is Jan Roth, "Jan"
// is not, nor is "Anna Berg-Schäfer" Anna Berg. "Müller" is "Mueller", but
// "Muller" only looks like him.
bool sameWords(const PreparedTokens& a, const PreparedTokens& b)
{
    if (a.isEmpty() || a.size() != b.size())
        return false;
    QList<bool> used(b.size(), false);
    for (const PreparedToken& t : a) {
        qsizetype i = 0;
        while (i < b.size() && (used[i] || t.strict != b[i].strict))
            ++i;
        if (i == b.size())
            return false;
        used[i] = true;
    }
    return true;
}

QList<PreparedTokens> prepareQuellen(const QList<QStringList>& quellen)
{
    QList<PreparedTokens> prepared;
    for (const QStringList& q : quellen)
        prepared.append(prepare(q));
    return prepared;
}

} // namespace

QStringList CalendarAttendeeMatcher::tokenize(const QString& text)
{
    QStringList tokens;
    for (const QString& piece : splitAtTrenner(text.toLower())) {
        // "anna.mueller2" must still find Anna Müller.
        const QString token = withoutTrailingNumbers(piece);
        if (!token.isEmpty())
            tokens.append(token);
    }
    return tokens;
}

std::optional<QString> CalendarAttendeeMatcher::localPart(const std::optional<QString>& email)
{
    const std::optional<QString> trimmed = nonBlankTrimmed(email);
    if (!trimmed)
        return std::nullopt;
    const qsizetype at = trimmed->indexOf(QLatin1Char('@'));
    return nonBlankTrimmed(at < 0 ? *trimmed : trimmed->left(at));
}

bool CalendarAttendeeMatcher::isSelf(const std::optional<QString>& email, const std::optional<QString>& ownerEmail)
{
    const std::optional<QString> a = nonBlankTrimmed(email);
    const std::optional<QString> b = nonBlankTrimmed(ownerEmail);
    return a && b && a->toLower() == b->toLower();
}

QList<QStringList> CalendarAttendeeMatcher::tokenQuellen(const QString& name, const std::optional<QString>& email)
{
    QList<QStringList> quellen;
    const std::optional<QString> lp = localPart(email);
    if (lp) {
        const QStringList tokens = tokenize(*lp);
        if (!tokens.isEmpty())
            quellen.append(tokens);
    }
    const QString trimmedName = trimWhitespaceAndNewlines(name);
    if (trimmedName.isEmpty())
        return quellen;
    const std::optional<QString> mail = nonBlankTrimmed(email);
    if (mail && lp) {
        // A name that is only the address again adds nothing.
        const QString lowerName = trimmedName.toLower();
        if (lowerName == lp->toLower() || lowerName == mail->toLower())
            return quellen;
    }
    const QStringList nameTokens = tokenize(trimmedName);
    if (!nameTokens.isEmpty())
        quellen.append(nameTokens);
    return quellen;
}

QStringList CalendarAttendeeMatcher::wholeNameTokens(const QString& name, const std::optional<QString>& email)
{
    const QString trimmedName = trimWhitespaceAndNewlines(name);
    const std::optional<QString> mail = nonBlankTrimmed(email);
    const std::optional<QString> lp = localPart(email);
    if (trimmedName.isEmpty())
        return {};
    if (mail && lp && (trimmedName.toLower() == lp->toLower() || trimmedName.toLower() == mail->toLower()))
        return {};
    // "Roth, Jan": the comma only says the order.
    QStringList words;
    for (QString token : tokenize(trimmedName)) {
        token.remove(QLatin1Char(','));
        if (!token.isEmpty())
            words.append(token);
    }
    return words;
}

QSet<QString> CalendarAttendeeMatcher::normalizeVariants(const QString& token)
{
    const QString composed = token.normalized(QString::NormalizationForm_C);
    QString spelledOut = composed;
    spelledOut.replace(QStringLiteral("ä"), QStringLiteral("ae"))
        .replace(QStringLiteral("ö"), QStringLiteral("oe"))
        .replace(QStringLiteral("ü"), QStringLiteral("ue"))
        .replace(QStringLiteral("ß"), QStringLiteral("ss"));
    return {TextRules::stripDiacritics(composed), TextRules::stripDiacritics(spelledOut)};
}

QList<KnownPersonLike> CalendarAttendeeMatcher::fuzzyKandidaten(const QList<QStringList>& quellen,
                                                                const QList<KnownPersonLike>& known)
{
    return fuzzyCandidates(prepareQuellen(quellen), preparePeople(known));
}

QString CalendarAttendeeMatcher::prettyName(const QString& localPart)
{
    QStringList words;
    for (const QString& piece : splitAtTrenner(localPart)) {
        if (piece.isEmpty())
            continue;
        const QString first = TextRules::graphemePrefix(piece, 1);
        words.append(TextRules::fullUppercase(first) + piece.mid(first.size()).toLower());
    }
    return words.isEmpty() ? localPart : words.join(QLatin1Char(' '));
}

QString CalendarAttendeeMatcher::suggestedName(const QString& displayName, const std::optional<QString>& email)
{
    const QString d = trimWhitespaceAndNewlines(displayName);
    const std::optional<QString> mail = nonBlankTrimmed(email);
    const std::optional<QString> lp = localPart(email);
    if (mail && lp) {
        const QString lower = d.toLower();
        if (d.isEmpty() || lower == lp->toLower() || lower == mail->toLower())
            return prettyName(*lp);
        return TextRules::readingOrderName(d);
    }
    return d.isEmpty() ? displayName : TextRules::readingOrderName(d);
}

CalendarAttendeeMatcher::MatchResult CalendarAttendeeMatcher::match(const QList<AttendeeLike>& attendees,
                                                                    const QList<KnownPersonLike>& known,
                                                                    const std::optional<QString>& ownerEmail)
{
    MatchResult result;
    const QList<PreparedPerson> people = preparePeople(known);
    // The address each person was matched through (empty for none), so that
    // a second invitee of her name with another address is not her as well.
    QHash<QUuid, QString> matchedThrough;
    const auto take = [&](const QUuid& id, const std::optional<QString>& email) {
        result.matchedPersonIDs.insert(id);
        matchedThrough.insert(id, email ? email->toLower() : QString());
        if (email && !result.emailsToLearn.contains(id))
            result.emailsToLearn.insert(id, *email);
    };
    const auto sortedByName = [](QList<const PreparedPerson*> list) {
        std::stable_sort(list.begin(), list.end(), [](const PreparedPerson* a, const PreparedPerson* b) {
            const int byName = textCompare(a->person->personName, b->person->personName);
            if (byName != 0)
                return byName < 0;
            return textCompare(TextRules::uuidString(a->person->personID), TextRules::uuidString(b->person->personID)) < 0;
        });
        return list;
    };
    for (const AttendeeLike& attendee : attendees) {
        // The signed-in user's own entry is nobody to find: matched, a
        // namesake would learn the user's address.
        if (isSelf(attendee.attendeeEmail, ownerEmail))
            continue;
        const std::optional<QString> e = nonBlankTrimmed(attendee.attendeeEmail);
        const PreparedTokens wholeName = prepare(wholeNameTokens(attendee.attendeeName, e));

        // An address several people share says only that it is one of them;
        // her whole name among them may still say which.
        QList<const PreparedPerson*> holders;
        if (e) {
            const QString wanted = e->toLower();
            for (const PreparedPerson& p : people)
                if (p.email == wanted)
                    holders.append(&p);
        }
        if (holders.size() == 1) {
            take(holders.first()->person->personID, e);
            continue;
        }
        if (holders.size() > 1) {
            QList<const PreparedPerson*> named;
            for (const PreparedPerson* p : holders)
                if (sameWords(wholeName, p->nameTokens))
                    named.append(p);
            if (named.size() == 1) {
                take(named.first()->person->personID, e);
                continue;
            }
            QList<QUuid> candidates;
            for (const PreparedPerson* p : sortedByName(holders))
                candidates.append(p->person->personID);
            result.suggestions.append({attendee.attendeeID, suggestedName(attendee.attendeeName, e), e, candidates, true});
            continue;
        }

        // Only the whole name, in either order, says who an invitee is; a name
        // within another and an address's local part are guesses the user
        // takes or leaves.
        const QList<PreparedTokens> quellen = prepareQuellen(tokenQuellen(attendee.attendeeName, e));
        QList<const PreparedPerson*> namesakes;
        for (const PreparedPerson& p : people)
            if (!p.nameTokens.isEmpty() && sameWords(wholeName, p.nameTokens))
                namesakes.append(&p);
        // A namesake whose stored address is another one is not known to be
        // this invitee, nor one already taken for an invitee of another address.
        const bool otherAddress = std::any_of(namesakes.cbegin(), namesakes.cend(), [&](const PreparedPerson* p) {
            if (e && p->email)
                return true;
            const auto it = matchedThrough.constFind(p->person->personID);
            return it != matchedThrough.cend() && e && !it->isEmpty() && *it != e->toLower();
        });
        if (namesakes.size() == 1 && !otherAddress) {
            take(namesakes.first()->person->personID, e);
            continue;
        }

        QList<QUuid> candidates;
        for (const PreparedPerson* p : namesakes)
            candidates.append(p->person->personID);
        bool guessed = false;
        for (const PreparedPerson& p : people) {
            if (p.nameTokens.isEmpty() || candidates.contains(p.person->personID))
                continue;
            const bool covered = std::any_of(quellen.cbegin(), quellen.cend(), [&](const PreparedTokens& quelle) {
                return covers(quelle, p.nameTokens) || covers(p.nameTokens, quelle);
            });
            if (covered) {
                candidates.append(p.person->personID);
                guessed = true;
            }
        }
        if (candidates.isEmpty()) {
            for (const KnownPersonLike& person : fuzzyCandidates(quellen, people))
                candidates.append(person.personID);
            guessed = !candidates.isEmpty();
        }
        // Beside a guess, or a namesake known by another address, the invitee
        // may as well be someone new.
        result.suggestions.append({attendee.attendeeID, suggestedName(attendee.attendeeName, e), e, candidates,
            guessed || otherAddress});
    }
    return result;
}

AttendeeLike CalendarAttendeeMatcher::attendee(const Participant& participant)
{
    // A name that is only an address is read as none: the address speaks for her.
    const bool addressAsName = participant.email() && !participant.hasOwnName();
    return {participant.id(), addressAsName ? QString() : participant.name(), participant.email()};
}

KnownPersonLike CalendarAttendeeMatcher::knownPerson(const StoredParticipant& person)
{
    return {person.id(), person.name(), person.email()};
}

CalendarAttendeeMatcher::MatchResult CalendarAttendeeMatcher::match(
    const QList<Participant>& attendees, const std::vector<std::shared_ptr<StoredParticipant>>& known,
    const std::optional<QString>& ownerEmail)
{
    QList<AttendeeLike> attendeeValues;
    attendeeValues.reserve(attendees.size());
    for (const Participant& p : attendees)
        attendeeValues.append(attendee(p));
    QList<KnownPersonLike> people;
    people.reserve(qsizetype(known.size()));
    for (const auto& person : known)
        if (person)
            people.append(knownPerson(*person));
    return match(attendeeValues, people, ownerEmail);
}
