#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <utility>

class Customer;
class ModelContext;
class Transcription;

// What a transcription request is told about the meeting's words.
namespace TranscriptionVocabulary {
// The key terms of the companies and of the people who belong to them or
// take part, each once, in no particular order; absent when there are none.
std::optional<QStringList> collect(const QList<Customer*>& customers, const QSet<QUuid>& takingPart);
// The companies' spelling rules, a rule repeated by a second company dropped; absent when there are none.
std::optional<QList<QVariantMap>> mergeSpellingCorrections(const QList<Customer*>& customers);
// The names of the meeting's own people as they are stored now: its
// attendees, the people assigned to its speakers, the people it expects, and
// the names it expects where it knows no people by id.
QStringList meetingNames(const Transcription& transcription, ModelContext& context);
// What no rule rewrites on a meeting: its people's names as they are stored,
// each whole and each of its words (split at white space and commas,
// punctuation at a word's ends left out; a hyphenated name is one word).
QSet<QString> keptSpellings(const QStringList& names);
// Whether two written names are one person's name (case, spacing, umlaut
// spellings and order folded); never for an empty one.
bool sameName(const QString& a, const QString& b);
// The names of `people` a correction from `from` to `to` would change: the
// name itself (in either order), a word of it, or within it, in any case and
// umlaut spelling. Every road that corrects a meeting's words asks this
// before it reaches a name of its people.
QStringList namesTouched(const QStringList& people, const QString& from, const QString& to);
// The rules as pairs of a wrong and its right spelling, for applying to what
// the service heard in one pass (TextRules::correctNames), so that no rule
// corrects what another one wrote. A wrong spelling that is one of `kept`, or
// that would change one of them, is left out. Asked once for a whole
// transcript: each pair is tried on every kept name.
QList<std::pair<QString, QString>> applicableCorrections(const QList<QVariantMap>& rules, const QSet<QString>& kept);
}
