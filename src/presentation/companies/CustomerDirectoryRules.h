#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class Customer;
class StoredParticipant;
class Transcription;

// The pure rules of the companies directory, shared by its list, its detail
// panel and their tests.
namespace CustomerDirectoryRules {
// The name contains the text as typed (untrimmed), case ignored in the
// current locale, accents counted. An empty text matches every company.
bool matchesSearch(const QString& name, const QString& searchText);
// Plain order by character codes: upper case before lower case.
bool nameLess(const QString& a, const QString& b);

// What a list row shows under the name: people · meetings, and · terms only
// when the company has key terms. Meetings not read whole (nothing) are
// said as such, never counted; so are meetings still being read beside
// the window (reading).
QString countsLine(int participants, std::optional<int> transcriptions, int terms, bool reading = false);
QString transcriptionsText(std::optional<int> transcriptions, bool reading = false);

struct DeleteTexts {
    QString title;
    QString message;
};
// One company by its stored name, several by their number.
DeleteTexts deleteTexts(const QStringList& names);

// The add sheet's name: spaces and tabs trimmed, line breaks kept.
QString trimmedName(const QString& typed);
bool canSaveName(const QString& typed);

// People whose main company it is, by name in plain Unicode order of the
// composed forms; equal names keep the relationship's order.
QList<StoredParticipant*> sortedParticipants(const Customer& customer);
// The company's meetings, newest meeting first; equal dates keep their order.
QList<Transcription*> sortedTranscriptions(const Customer& customer);
// "· role" after a person's name; nothing for a missing or empty role.
QString roleSuffix(const std::optional<QString>& role);
// The header's folder fact: the folder's last path component.
QString folderLabel(const QUrl& folder);
}
