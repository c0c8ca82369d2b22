/*
 * Fills a prompt template with the facts of one meeting and the place of its exported file. A
 * stored template is first resolved to the text to use, then each placeholder in it is replaced by
 * a value taken from the meeting, its speaker mappings or the file path. Missing texts become a
 * dash, so that no label in the prompt is left without a value.
 */
#include "services/export/AgentPromptBuilder.h"

#include "core/DurationFormatter.h"
#include "core/FixedDates.h"
#include "core/TextRules.h"
#include "models/Customer.h"
#include "models/SpeakerMapping.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"

#include <QFileInfo>
#include <QLocale>

#include <algorithm>

namespace AgentPromptBuilder {

namespace {
const QString kDefault = QStringLiteral(
    "Please do a deep analysis of this meeting transcription using your transkript-analyse skill.\n"
    "\n"
    "The transcript is in our vault \"{vault_name}\".\n"
    "File (vault-relative): {vault_path}\n"
    "\n"
    "Meeting context:\n"
    "- Title: {title}\n"
    "- Date: {date}\n"
    "- Speakers: {speakers}\n"
    "- Companies: {companies}\n"
    "- Duration: {duration}\n"
    "\n"
    "Summary (for quick context, if available):\n"
    "{summary}");

QStringList legacyDefaultTemplates()
{
    // Rebuilt from the current default by swapping one sentence back. If that sentence in kDefault
    // is reworded, the replacement finds nothing and a stored copy of the former default is no
    // longer recognised, so both have to change together.
    QString former = kDefault;
    former.replace(QStringLiteral("using your transkript-analyse skill."), QStringLiteral("using your transcript-analysis skill."));
    return {former};
}

QString orDash(const std::optional<QString>& value)
{
    const QString trimmed = TextRules::trimWhitespaceAndNewlines(value.value_or(QString()));
    return trimmed.isEmpty() ? QStringLiteral("—") : trimmed;
}

QStringList sortedDistinct(QStringList list)
{
    // Duplicates go by exact text, so "Anna" and "anna" both stay. Sorting makes the result
    // independent of the order of the mappings.
    list.removeDuplicates();
    std::sort(list.begin(), list.end(), TextRules::scalarLess);
    return list;
}

QStringList distinctSpeakers(const Transcription& t)
{
    QStringList names;
    for (SpeakerMapping* m : t.speakerMappings()) {
        if (StoredParticipant* p = m->participant())
            names << p->name();
    }
    return sortedDistinct(names);
}

QStringList distinctCompanies(const Transcription& t)
{
    QStringList names;
    for (SpeakerMapping* m : t.speakerMappings()) {
        // Companies come from the people mapped to speakers, not from the meeting's own company; a
        // person without a company adds nothing.
        if (StoredParticipant* p = m->participant(); p && p->customer())
            names << p->customer()->name();
    }
    return sortedDistinct(names);
}
}

QString defaultTemplate() { return kDefault; }

QString effectiveTemplate(const std::optional<QString>& stored)
{
    const QString trimmed = TextRules::trimWhitespaceAndNewlines(stored.value_or(QString()));
    if (trimmed.isEmpty())
        return kDefault;
    // Both sides are trimmed, so a former default stored with an extra line break at its end still
    // counts as unedited.
    for (const QString& former : legacyDefaultTemplates()) {
        if (trimmed == TextRules::trimWhitespaceAndNewlines(former))
            return kDefault;
    }
    // Reaching this line means the trimmed text was not empty, so `stored` holds a value. It is
    // returned untrimmed.
    return *stored;
}

QString vaultRelativePath(const QString& path, const std::optional<QString>& vaultName, const std::optional<QString>& vaultRoot)
{
    const QString name = TextRules::trimWhitespaceAndNewlines(vaultName.value_or(QString()));
    if (!name.isEmpty()) {
        // The slashes on both sides make the name match a whole folder: with the vault "Notes",
        // "/home/a/Notes/Work/x.md" gives "Work/x.md", while "/home/a/MyNotes/x.md" does not
        // match.
        const QString needle = QLatin1Char('/') + name + QLatin1Char('/');
        const qsizetype at = path.indexOf(needle);
        if (at >= 0)
            return path.mid(at + needle.size());
    }
    if (vaultRoot && !vaultRoot->isEmpty() && path.startsWith(*vaultRoot)) {
        QString rest = path.mid(vaultRoot->size());
        if (rest.startsWith(QLatin1Char('/')))
            rest.remove(0, 1);
        return rest;
    }
    return QFileInfo(path).fileName();
}

QString build(const QString& templateText, const Transcription& t, const QString& exportedPath,
    const std::optional<QString>& vaultName, const std::optional<QString>& vaultRoot)
{
    const Customer* first = t.customer();
    // The braces are part of each search text, so "{path}" leaves "{vault_path}" alone. A
    // placeholder that is not in this list stays in the prompt as written.
    const QList<std::pair<QString, QString>> values {
        {QStringLiteral("{path}"), exportedPath},
        {QStringLiteral("{vault_path}"), vaultRelativePath(exportedPath, vaultName, vaultRoot)},
        {QStringLiteral("{vault_name}"), orDash(vaultName)},
        {QStringLiteral("{title}"), orDash(t.title())},
        {QStringLiteral("{date}"), FixedDates::format(t.meetingDate().toLocalTime(), QStringLiteral("yyyy-MM-dd"))},
        {QStringLiteral("{speakers}"), orDash(distinctSpeakers(t).join(QStringLiteral(", ")))},
        {QStringLiteral("{companies}"), orDash(distinctCompanies(t).join(QStringLiteral(", ")))},
        {QStringLiteral("{company}"), orDash(first ? std::optional<QString>(first->name()) : std::nullopt)},
        {QStringLiteral("{duration}"), DurationFormatter::hms(t.duration())},
        {QStringLiteral("{language}"), orDash(t.language())},
        {QStringLiteral("{summary}"), orDash(t.summary())},
        {QStringLiteral("{filename}"), QFileInfo(exportedPath).fileName()},
    };
    // One placeholder after the other: a value holding a later placeholder gets it filled too.
    QString out = templateText;
    for (const auto& [placeholder, value] : values)
        out.replace(placeholder, value);
    return out;
}
}
