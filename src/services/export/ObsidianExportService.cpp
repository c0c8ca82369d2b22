/*
 * Renders a meeting as Markdown or plain text, writes it as one file into a folder and builds the
 * link that opens a note in Obsidian. An export first asks two gates whether the meeting may be
 * written, then fetches the prompt results, renders the text, forms the file name and replaces the
 * file in one step. Both renderers share the helpers for people, companies and transcript, so a
 * change there reaches both formats. Failures come back as an ExportError, with the system's own
 * wording kept for the log.
 */
#include "services/export/ObsidianExportService.h"

#include "core/DurationFormatter.h"
#include "core/FileNameBounds.h"
#include "core/FixedDates.h"
#include "core/SettingsKeys.h"
#include "core/TextRules.h"
#include "localization/LocalizationService.h"
#include "models/Customer.h"
#include "models/CustomPrompt.h"
#include "models/PromptResult.h"
#include "models/SpeakerMapping.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/WritableOwnFile.h"
#include "platform/AppLogger.h"
#include "platform/UrlOpener.h"
#include "platform/UserDefaults.h"
#include "services/store/DatabaseService.h"
#include "services/store/MeetingActionGate.h"
#include "services/store/MeetingReadGate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QRandomGenerator>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ObsidianExportService {

namespace {
const QString kLogSource = QStringLiteral("ObsidianExportService");

QString yamlEscape(const QString& s)
{
    QString out = s;
    // Backslashes have to be doubled first. In the other order the backslash put before a quote
    // would itself be doubled, and the quote would end the YAML string early.
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    out.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return out;
}

bool hasText(const std::optional<QString>& s) { return s && !s->isEmpty(); }

// What the user reads for a failed write; the file system's own words go to the log.
QString writeFailure(int error)
{
    switch (error) {
    // An exhausted quota reads like a full disk to the user: either way, space has to be freed.
    case ENOSPC:
    case EDQUOT:
        return localized("Auf dem Datenträger ist kein Platz mehr frei.");
    case EACCES:
    case EPERM:
    case EROFS:
        return localized("Der Zielordner darf nicht beschrieben werden.");
    case ENOENT:
    case ENOTDIR:
        return localized("Zielordner nicht gefunden");
    case EISDIR:
        return localized("Am Ziel steht ein Ordner mit dem Namen der Notiz.");
    case ELOOP:
        return localized("Der Zielordner führt über zu viele symbolische Verknüpfungen (vielleicht im Kreis).");
    case ENAMETOOLONG:
        return localized("Der Name der Notiz ist für das Dateisystem zu lang.");
    case EIO:
        return localized("Der Datenträger meldet einen Lese- oder Schreibfehler.");
    case EBUSY:
    case ETXTBSY:
        return localized("Am Ziel steht eine Datei, die gerade belegt ist.");
    // An error without a sentence of its own still shows its number, so a user's report can be
    // matched with the log.
    default:
        return localized("Die Notiz konnte nicht geschrieben werden (Systemfehler %@).").replace(QStringLiteral("%@"), QString::number(error));
    }
}

// Writes the whole of `data` to a new file beside `path`, flushes it to the
// disk and only then renames it over `path`: a full disk or any other failure
// leaves an existing note as it was and never a cut-off one in its place. A
// new note is 0666 before the umask, as any new file of the user's; one that
// is overwritten keeps its permissions. The file system's error number on
// failure, 0 on success.
const WritableOwnFile::Replacement kNoteWrite {.createMode = 0666, .keepModeOfRegularFile = true, .durable = true};

int writeWholeFile(const QString& path, const QByteArray& data)
{
    return WritableOwnFile::replaceFile(path, data, kNoteWrite);
}

// The transcript section, shared by both formats apart from how a speaker
// line reads and what a stored formatted text loses.
QString transcriptBody(const Transcription& t, bool plain)
{
    if (hasText(t.transcriptText())) {
        // Formatted now from the utterances, where they can be read: a text
        // stored before a person was renamed would still carry the old name.
        QString text = !t.transcriptUnreadable() && !t.utterances().isEmpty() ? t.generateFormattedTranscript() : *t.transcriptText();
        return plain ? text.remove(QStringLiteral("**")) : text;
    }
    const QList<Utterance> utterances = t.utterances();
    if (!utterances.isEmpty()) {
        QString out;
        // Where the speakers could not be told apart, a name on each line would claim something
        // unknown; the lines then carry the time and the text alone.
        if (t.speakerAttributionUnreliable()) {
            QStringList lines;
            for (const Utterance& u : utterances)
                lines << QLatin1Char('[') + DurationFormatter::hms(u.start) + QStringLiteral("] ") + u.text;
            return lines.join(QStringLiteral("\n\n")) + QStringLiteral("\n\n");
        }
        for (const Utterance& u : utterances) {
            const QString name = getSpeakerName(u.speaker, t);
            out += QLatin1Char('[') + DurationFormatter::hms(u.start)
                + (plain ? QStringLiteral("] ") + name + QStringLiteral(": ") : QStringLiteral("] **") + name + QStringLiteral(":** "))
                + u.text + QStringLiteral("\n\n");
        }
        return out;
    }
    // Last resort when there is neither a formatted text nor an utterance: the raw text without
    // times or names, or an empty section.
    return t.rawTranscriptText().value_or(QString());
}

QString promptTitle(const PromptResult* r)
{
    // A result may have no prompt attached; it still needs a heading, so a fixed one stands in.
    return r->prompt() ? r->prompt()->title() : QStringLiteral("Analysis");
}
}

// The conversion to local time can change the day: a meeting at 23:30 UTC is dated to the
// following day at UTC+2. The note's text and its file name both use this function, so they agree
// on the date.
QString formatDate(const QDateTime& date) { return FixedDates::format(date.toLocalTime(), QStringLiteral("yyyy-MM-dd")); }

QList<StoredParticipant*> exportParticipants(const Transcription& t)
{
    QList<StoredParticipant*> people;
    // Without reliable attribution the speaker mappings say nothing about who was there, so the
    // meeting's attendees are taken instead. Otherwise the mapped people are used, and a label
    // with nobody assigned is skipped.
    if (t.speakerAttributionUnreliable()) {
        people = t.attendees();
    } else {
        for (SpeakerMapping* m : t.speakerMappings()) {
            if (StoredParticipant* p = m->participant())
                people << p;
        }
    }
    // The sort is stable so that two people of the same name keep their given order. That order
    // also reaches the company groups, where a company not listed for the meeting appears at its
    // first person.
    std::stable_sort(people.begin(), people.end(),
        [](const StoredParticipant* a, const StoredParticipant* b) { return TextRules::scalarLess(a->name(), b->name()); });
    return people;
}

QStringList exportParticipantNames(const Transcription& t)
{
    QStringList names;
    for (StoredParticipant* p : exportParticipants(t))
        names << p->name();
    return names;
}

QList<ExportCompanyGroup> exportCompanyGroups(const Transcription& t)
{
    QStringList companies;
    // The meeting's own companies go in separately from the people, so one of them appears in the
    // note even when none of its people is exported.
    for (Customer* c : t.customers())
        companies << c->name();
    QList<ExportCompanyGrouper::Attendee> attendees;
    for (StoredParticipant* p : exportParticipants(t)) {
        // Stays unset for a person without a company, which the grouper collects in its last,
        // nameless group.
        std::optional<QString> company;
        if (Customer* c = p->customer())
            company = c->name();
        attendees.append({p->name(), company});
    }
    return ExportCompanyGrouper::group(companies, attendees);
}

QString getSpeakerName(const QString& label, const Transcription& t)
{
    for (SpeakerMapping* m : t.speakerMappings()) {
        // The first mapping for the label settles the name. If nobody is assigned to it, the
        // search ends there and the label itself is shown.
        if (m->speakerLabel() == label)
            return m->participant() ? m->participant()->name() : label;
    }
    return label;
}

QString tag(const QString& keyTopic)
{
    // For example "C++ [Beta], Q3: Plan" is lowercased, gets "-" for its blanks, loses the
    // brackets and the comma, and ends as "c++-beta-q3--plan": the colon and the blank after it
    // each leave a dash.
    QString t = keyTopic.toLower();
    t.replace(QLatin1Char(' '), QLatin1Char('-'));
    for (const QChar c : {u'#', u',', u'[', u']', u'{', u'}'})
        t.remove(c);
    // A colon, a tab or a line break would end the tag list or the front matter.
    static const QRegularExpression breaking(QStringLiteral("[:\t\r\n\v\f\u0085\u2028\u2029]"));
    t.replace(breaking, QStringLiteral("-"));
    return t;
}

QString generateMarkdown(const Transcription& t, const QList<PromptResult*>& promptResults)
{
    // The front matter grows by pieces that begin with a line break, so a key that is left out
    // leaves no blank line. The break after the closing bracket of the tags ends the last one,
    // which is why the tags have to stay last.
    QString out = QStringLiteral("---\ndate: ") + formatDate(t.meetingDate());
    const QStringList names = exportParticipantNames(t);
    // With no names the key is left out altogether, since "participants:" with nothing below it
    // would be null rather than a list.
    if (!names.isEmpty()) {
        out += QStringLiteral("\nparticipants:");
        for (const QString& n : names)
            out += QStringLiteral("\n  - \"") + yamlEscape(n) + QLatin1Char('"');
    }
    if (t.speakerAttributionUnreliable())
        out += QStringLiteral("\nspeaker_attribution: none");
    // A duration of zero is treated as unknown and not written.
    if (t.duration() > 0)
        out += QStringLiteral("\nduration: ") + DurationFormatter::hms(t.duration());
    // The grouper is handed the escaping function, so company and person names are quoted by the
    // same rule as the participants above.
    out += ExportCompanyGrouper::yamlBlock(exportCompanyGroups(t), yamlEscape);
    QStringList tags {QStringLiteral("meeting"), QStringLiteral("transkript")};
    // Topics appear twice in the note: reduced to tags in the front matter and in their original
    // wording under "Key Topics".
    const QStringList topics = t.keyTopics().value_or(QStringList());
    for (const QString& topic : topics)
        tags << tag(topic);
    out += QStringLiteral("\ntags: [") + tags.join(QStringLiteral(", ")) + QStringLiteral("]\n---\n\n");
    out += QStringLiteral("# ") + t.title() + QStringLiteral("\n\n");
    // Sections without content are left out with their headings; the transcript heading below is
    // written in any case.
    if (hasText(t.summary()))
        out += QStringLiteral("## Summary\n\n") + *t.summary() + QStringLiteral("\n\n");
    if (!topics.isEmpty()) {
        out += QStringLiteral("## Key Topics\n\n");
        for (const QString& topic : topics)
            out += QStringLiteral("- ") + topic + QLatin1Char('\n');
        out += QLatin1Char('\n');
    }
    out += QStringLiteral("## Full Transcript\n\n") + transcriptBody(t, false);
    for (const PromptResult* r : promptResults)
        out += QStringLiteral("\n## ") + promptTitle(r) + QStringLiteral("\n\n") + r->resultText() + QLatin1Char('\n');
    // The call to arg() belongs to this literal alone, not to the whole note, so a "%1" in a title
    // or transcript stays untouched. Passing both values in one call also keeps the first from
    // being searched for the second marker.
    out += QStringLiteral("\n\n---\n\n*This transcript was created with Halvora — [%1](%2)*\n")
               .arg(QLatin1String(websiteHost), QLatin1String(websiteURL));
    return out;
}

QString generatePlainText(const Transcription& t, const QList<PromptResult*>& promptResults)
{
    // Follows the same order as the Markdown note: head, summary, topics, transcript, prompt
    // results. Nothing is escaped here, because no parser has to read the result.
    QString out = QStringLiteral("Halvora — Meeting Transcript\n\n");
    out += QStringLiteral("Title: ") + t.title() + QLatin1Char('\n');
    out += QStringLiteral("Date: ") + formatDate(t.meetingDate()) + QLatin1Char('\n');
    if (t.duration() > 0)
        out += QStringLiteral("Duration: ") + DurationFormatter::hms(t.duration()) + QLatin1Char('\n');
    // The same groups as in the Markdown front matter; the nameless group needs a readable label
    // here, as plain text has no empty value to show.
    const QList<ExportCompanyGroup> groups = exportCompanyGroups(t);
    if (!groups.isEmpty()) {
        out += QStringLiteral("Companies:\n");
        for (const QString& line : ExportCompanyGrouper::plainTextLines(groups, QStringLiteral("No company")))
            out += QStringLiteral("  ") + line + QLatin1Char('\n');
    }
    const QStringList names = exportParticipantNames(t);
    if (!names.isEmpty())
        out += QStringLiteral("Participants: ") + names.join(QStringLiteral(", ")) + QLatin1Char('\n');
    if (t.speakerAttributionUnreliable())
        out += QStringLiteral("Speaker attribution: not possible\n");
    if (hasText(t.summary()))
        out += QStringLiteral("\n\nSUMMARY\n") + *t.summary() + QLatin1Char('\n');
    const QStringList topics = t.keyTopics().value_or(QStringList());
    if (!topics.isEmpty()) {
        out += QStringLiteral("\nKEY TOPICS\n");
        for (const QString& topic : topics)
            out += QStringLiteral("- ") + topic + QLatin1Char('\n');
    }
    // The plain variant of the transcript carries no "**" around the speaker names.
    out += QStringLiteral("\n\nFULL TRANSCRIPT\n\n") + transcriptBody(t, true);
    for (const PromptResult* r : promptResults)
        out += QStringLiteral("\n\n") + TextRules::fullUppercase(promptTitle(r)) + QLatin1Char('\n') + r->resultText() + QLatin1Char('\n');
    out += QStringLiteral("\n\n---\nThis transcript was created with Halvora — %1\n").arg(QLatin1String(websiteURL));
    return out;
}

QString generateFilename(const Transcription& t, bool plainText)
{
    // The title may hold a line break, "/" or "..": the name stays one file
    // inside the folder, on one line, and short enough to be written
    // whatever the title's length.
    QString title = FileNameBounds::fileNameLine(t.title());
    // These characters separate folders or are not allowed in names on some file systems. "Q1/Q2:
    // Plan" becomes "Q1-Q2- Plan".
    title.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char(':'), QLatin1Char('-')).replace(QLatin1Char('\\'), QLatin1Char('-'));
    const QString before = formatDate(t.meetingDate()) + QStringLiteral(" - ");
    const QString after = plainText ? QStringLiteral(".txt") : QStringLiteral(".md");
    // Everything the name needs besides the title, counted in UTF-8 bytes rather than characters
    // because an umlaut takes two. With a four-digit year the date and " - " make 13 bytes and
    // ".md" 3, so 16, plus what the temporary name adds. That part counts because the temporary
    // file is created first, beside the note, and its longer name has to fit too.
    const qsizetype added = before.toUtf8().size() + after.toUtf8().size() + WritableOwnFile::temporaryNameAddedBytes(kNoteWrite);
    // Trimmed before it is measured, so that the comparison below notices a real cut and not
    // merely blanks dropped at the edges.
    const QString whole = TextRules::trimSpacesAndTabs(title);
    const QString cut = before + FileNameBounds::boundedTitle(whole, added) + after;
    // If bounding the title changed nothing, the name is complete and needs no mark.
    if (cut == before + whole + after)
        return cut;
    // Two titles that part only past the cut would share one note: a cut
    // name carries the meeting's own mark. A note it wrote under the plain
    // cut name before keeps its name.
    if (const auto last = t.lastExportedURL(); last && QFileInfo(last->toLocalFile()).fileName() == cut)
        return cut;
    // The mark is 11 bytes long: a blank, two brackets and eight hexadecimal digits. The title is
    // therefore bounded a second time with those bytes added; appending the mark to the name
    // already cut could make it too long.
    const QString mark = QStringLiteral(" (") + t.id().toString(QUuid::WithoutBraces).left(8) + QLatin1Char(')');
    return before + FileNameBounds::boundedTitle(whole, added + mark.toUtf8().size()) + mark + after;
}

QList<PromptResult*> fetchPromptResults(const Transcription& t)
{
    const QUuid id = t.id();
    // Matches by the id of the meeting and passes over results that belong to none. Sorting by
    // creation time fixes the order of the analysis sections, so repeated exports list them alike.
    const auto results = DatabaseService::shared().modelContext().fetch<PromptResult>(
        [&id](const PromptResult& r) { return r.transcription() && r.transcription()->id() == id; },
        [](const PromptResult& a, const PromptResult& b) { return a.createdAt() < b.createdAt(); });
    QList<PromptResult*> out;
    // The list holds bare pointers and owns nothing; the callers only read through them while
    // rendering.
    for (const auto& r : results)
        out << r.get();
    return out;
}

Result<QString, ExportError> exportTranscription(const Transcription& transcription, const QString& folder, bool overwrite)
{
    // Values the store could not give would be written as absent ones; a
    // transcript still being made as an empty one.
    if (const auto why = MeetingReadGate::refusalNow(&transcription))
        return ExportError::unreadable(*why);
    // This gate runs after the one for unreadable values, so a meeting that fails both is reported
    // as unreadable.
    if (const auto why = MeetingActionGate::refusalToRun(MeetingAction::exportNote, transcription))
        return ExportError::refused(*why);
    const QList<PromptResult*> results = fetchPromptResults(transcription);
    // Any stored value other than "plaintext", and a missing one, gives Markdown. The same flag
    // picks the renderer and the file extension, so the two cannot disagree.
    const bool plain = UserDefaults::standard().stringOr(SettingsKeys::exportFormat, QStringLiteral("markdown")) == QLatin1String("plaintext");
    const QString text = plain ? generatePlainText(transcription, results) : generateMarkdown(transcription, results);
    const QString name = generateFilename(transcription, plain);
    const QString path = QDir(folder).filePath(name);
    // Checked before anything is written: the caller gets the path in the error, can ask the user
    // and call again with `overwrite` set.
    if (!overwrite && QFileInfo::exists(path))
        return ExportError::fileExists(path);
    // The error number comes from the return value, not from errno, which later calls could
    // change. The log gets the path with the system's message, the user a translated sentence.
    if (const int error = writeWholeFile(path, text.toUtf8()); error != 0) {
        AppLogger::shared().error(QStringLiteral("Note not written to '%1': %2")
                                      .arg(path, QString::fromLocal8Bit(std::strerror(error))),
            kLogSource);
        return ExportError::writeError(path, writeFailure(error));
    }
    return path;
}

QString obsidianURL(const QString& notePath)
{
    // Only unreserved characters and "/" stay as they are: a blank, "+", "&",
    // "#" or a non-ASCII letter left bare would make Obsidian open another file.
    const QByteArray encoded = notePath.toUtf8().toPercentEncoding(QByteArrayLiteral("/"));
    // The encoded bytes are plain ASCII, so reading them as Latin-1 loses nothing. "/a/Ö b.md"
    // becomes "/a/%C3%96%20b.md".
    return QStringLiteral("obsidian://open?path=") + QString::fromLatin1(encoded);
}

void openInObsidian(const QString& notePath)
{
    // Strict parsing rejects a malformed link instead of trying to repair it, since a repaired one
    // could name a different note.
    const QUrl url(obsidianURL(notePath), QUrl::StrictMode);
    if (!url.isValid()) {
        AppLogger::shared().error(QStringLiteral("EXP-10: konnte obsidian://-URL nicht erzeugen für '") + notePath + QLatin1Char('\''), kLogSource);
        // The caller is not told: a link that cannot be built leaves a log entry and nothing is
        // opened.
        return;
    }
    UrlOpener::shared().open(url);
}
}
