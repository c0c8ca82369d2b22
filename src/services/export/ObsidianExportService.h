#pragma once

#include "core/Result.h"
#include "services/export/ExportCompanyGrouper.h"
#include "services/export/ExportError.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class PromptResult;
class StoredParticipant;
class Transcription;

// A meeting as a note: Markdown with front matter for a notes vault, or plain
// text, named after its date and title and written atomically into a folder.
// The note's own words are fixed English whatever the interface language.
namespace ObsidianExportService {

// The product's web site named in every note's footer.
inline constexpr auto websiteHost = "halvora.app";
inline constexpr auto websiteURL = "https://halvora.app";

// Renders with "export.format" and writes into `folder`; the written file's
// path. fileExists (nothing written) unless `overwrite`; a failed write keeps
// an existing file as it was; unreadable (nothing written) while a value of
// the meeting cannot be read.
Result<QString, ExportError> exportTranscription(const Transcription& transcription, const QString& folder, bool overwrite);

QString generateMarkdown(const Transcription& transcription, const QList<PromptResult*>& promptResults);
QString generatePlainText(const Transcription& transcription, const QList<PromptResult*>& promptResults);
// "<date> - <title>.md" (".txt"): the title on one line, "/", ":" and "\\"
// as "-", cut at a whole character where the name and the temporary file
// written first beside it would not fit a file system's name.
// A cut title is followed by " (" and the first eight digits of the
// meeting's id and ")", unless the meeting's last note bears the cut name
// without them.
QString generateFilename(const Transcription& transcription, bool plainText);
// The meeting's prompt results, oldest first.
QList<PromptResult*> fetchPromptResults(const Transcription& transcription);
// "yyyy-MM-dd", Gregorian with ASCII digits, in local time.
QString formatDate(const QDateTime& date);
QList<StoredParticipant*> exportParticipants(const Transcription& transcription);
QStringList exportParticipantNames(const Transcription& transcription);
QList<ExportCompanyGroup> exportCompanyGroups(const Transcription& transcription);
QString getSpeakerName(const QString& label, const Transcription& transcription);
// A key topic as a front-matter tag: never able to end the tag list or the
// front matter, whatever the model wrote.
QString tag(const QString& keyTopic);

// "obsidian://open?path=…" for a note, every character that could change the
// path percent-encoded; hands it to the desktop.
QString obsidianURL(const QString& notePath);
void openInObsidian(const QString& notePath);
}
