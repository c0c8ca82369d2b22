#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class StoredParticipant;
class Transcription;

// The pure rules of the participants directory, shared by its view models.
namespace ParticipantDirectoryRules {
// Name, then e-mail, contain the text as typed (untrimmed), case ignored in
// the current locale, diacritics counted. An empty text matches everyone.
bool matchesSearch(const StoredParticipant& participant, const QString& searchText);
QList<StoredParticipant*> filtered(const QList<StoredParticipant*>& people, const QString& searchText);

using Group = QPair<QString, QList<StoredParticipant*>>;
// By main company name (or the no-company title), titles in plain Unicode
// order, case-sensitive; people keep their order inside a group.
QList<Group> grouped(const QList<StoredParticipant*>& people, const QString& noCompanyTitle);
// Usage count descending, then name in localized standard order.
bool listLess(const StoredParticipant& a, const StoredParticipant& b);

QString deleteTitle(const QStringList& names);
// What deleting the people does to the meetings whose speakers they are
// ("" when no meeting names them).
QString deleteMessage(const QList<const StoredParticipant*>& people);

// The meetings in which the person was assigned to a speaker, each once, in
// the given order (newest first).
QList<Transcription*> assignedTranscriptions(const StoredParticipant& participant,
    const std::vector<Transcription*>& newestFirst);

enum class DetailTab { profile, keyterms, transcriptions };
QList<DetailTab> allDetailTabs();
QString rawValue(DetailTab tab);
// Exactly the three raw values, case-sensitive; nothing for any other text.
std::optional<DetailTab> detailTab(const QString& raw);

// The draft an empty profile starts from, in the interface language: the
// built-in German template or its English row, never the stored prompt.
QString profileTemplate();
bool isEmptyProfile(const QString& storedProfile, bool hasSavedOnce);
bool profileSaveDisabled(const QString& draft, const QString& storedProfile, bool hasSavedOnce);

// The expected-speaker stepper: steps of one inside 1…10; values outside are
// shown as they are and only move towards the range.
bool canDecrementSpeakers(int count);
bool canIncrementSpeakers(int count);
int decrementedSpeakers(int count);
int incrementedSpeakers(int count);

// The key-term input: trimmed of blanks and tabs, line breaks kept.
QString trimmedTerm(const QString& text);
}
