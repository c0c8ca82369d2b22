/*
 * Finds the folder of recordings and turns what it holds into VoiceMemo values. Both listings rest
 * on one blocking scan that hands each memo to a callback: listMemos gathers them into a list on
 * the work pool, while scanMemos passes them on one at a time through a promise. The scan asks the
 * catalogue first and walks the folder only when that gives no result. During the walk it polls
 * the current work's stop, so memos already handed over stand and the rest are dropped.
 */
#include "services/voicememos/VoiceMemosService.h"

#include "localization/L10n.h"
#include "services/audio/AudioFileKinds.h"
#include "core/SettingsKeys.h"

#include "localization/LocalizationService.h"
#include "platform/UserDefaults.h"
#include "platform/WorkPool.h"
#include "services/audio/AudioImportCheck.h"
#include "services/audio/FFmpegDuration.h"
#include "core/TextRules.h"
#include "services/voicememos/VoiceMemosAccessService.h"
#include "services/voicememos/VoiceMemosCatalog.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

const QStringList& VoiceMemosService::knownPaths() { return VoiceMemosAccessService::knownPaths(); }

// collectAudioFiles looks up a lower-cased suffix without its dot, so "Talk.M4A" is found only
// through an entry "m4a".
const QSet<QString>& VoiceMemosService::supportedExtensions() { return AudioFileKinds::voiceMemos(); }

std::optional<QString> VoiceMemosService::findRecordingsDirectory()
{
    // The user's folder wins only while it is a directory; a stale setting falls through to the
    // candidates, tried in their order.
    const QString custom = UserDefaults::standard().stringOr(SettingsKeys::voiceMemosCustomFolderPath, QString());
    if (!custom.isEmpty() && QFileInfo(custom).isDir())
        return custom;
    for (const QString& c : VoiceMemosAccessService::recordingsDirectoryCandidates()) {
        if (QFileInfo(c).isDir())
            return c;
    }
    return std::nullopt;
}

// The pattern checks the shape only and demands a zone: a stem without "Z" or an offset is refused
// here. A month 13 passes the pattern and is refused by the date parser instead.
std::optional<QString> VoiceMemosService::humanReadableISO8601Name(const QString& stem)
{
    static const QRegularExpression iso(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(\\.\\d+)?(Z|[+-]\\d{2}:?\\d{2})$"));
    const QString text = TextRules::trimWhitespace(stem);
    if (!iso.match(text).hasMatch())
        return std::nullopt;
    QString normalized = text;
    // Qt reads "+0100" only with a colon.
    static const QRegularExpression bareOffset(QStringLiteral("([+-]\\d{2})(\\d{2})$"));
    // Anchored at the end, so only the offset changes: "2024-03-05T14:30:00+0100" ends in
    // "+01:00", while "Z" and "+01:00" stay as they are.
    normalized.replace(bareOffset, QStringLiteral("\\1:\\2"));
    const QDateTime date = QDateTime::fromString(normalized, Qt::ISODateWithMs);
    if (!date.isValid())
        return std::nullopt;
    return L10n::abbreviatedDateTime(date);
}

QString VoiceMemosService::displayName(const QString& fileUrl)
{
    // Cuts only the last suffix, so "2024-03-05T14:30:00.250Z.m4a" keeps its fraction and zone for
    // the ISO test.
    const QString stem = QFileInfo(fileUrl).completeBaseName();
    if (const auto iso = humanReadableISO8601Name(stem))
        return *iso;
    QString spaced = stem;
    spaced.replace(QLatin1Char('_'), QLatin1Char(' '));
    spaced = TextRules::trimWhitespace(spaced);
    // A stem of underscores alone, "___", is blank by now and takes the fallback name.
    if (!spaced.isEmpty())
        return spaced;
    return localized("Sprachmemo");
}

QStringList VoiceMemosService::collectAudioFiles(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    // A synced folder may hold a tree of any size.
    const WorkStop& stop = WorkStop::current();
    // A raised stop returns the files found so far; the scan looks at the stop again before it
    // hands over any of them.
    while (it.hasNext() && !stop.raised()) {
        it.next();
        const QFileInfo fi = it.fileInfo();
        if (fi.fileName().startsWith(QLatin1Char('.')))
            continue;
        // A folder may be called "Talk.m4a" too, hence the isFile test.
        if (supportedExtensions().contains(fi.suffix().toLower()) && fi.isFile())
            files << fi.absoluteFilePath();
    }
    return files;
}

void VoiceMemosService::scanMemosBlocking(const std::function<void(const VoiceMemo&)>& found)
{
    const WorkStop& stop = WorkStop::current();
    const VoiceMemoAccessState state = VoiceMemosAccessService::currentState(false);
    std::optional<QString> folder;
    if (state.kind == VoiceMemoAccessState::Kind::accessible)
        folder = state.url;
    else
        folder = findRecordingsDirectory();
    if (!folder || stop.raised())
        return;
    // What counts is whether the catalogue gave a result, not how many memos it holds: an empty
    // one also ends the scan without a walk.
    if (auto fromCatalogue = VoiceMemosCatalog::loadFromDatabase(*folder)) {
        for (const VoiceMemo& memo : std::as_const(*fromCatalogue))
            found(memo);
        return;
    }
    if (stop.raised())
        return;

    // Names, sizes and dates first (cheap), in the list's order, so each
    // recording can be shown as soon as ffprobe has measured it.
    QList<VoiceMemo> memos;
    for (const QString& file : collectAudioFiles(*folder)) {
        const QFileInfo fi(file);
        VoiceMemo memo;
        // The id is new on each scan, so it cannot match a file with its memo from an earlier one;
        // the url can.
        memo.id = QUuid::createUuid();
        memo.url = file;
        memo.fileSize = fi.exists() ? fi.size() : 0;
        const QDateTime modified = fi.lastModified();
        // A file without a readable date, such as one removed since the walk, counts as new and
        // sorts to the front.
        memo.date = modified.isValid() ? modified : QDateTime::currentDateTime();
        memo.name = displayName(file);
        memos << memo;
    }
    // Stable, so files of the same date keep the order of the walk.
    std::stable_sort(memos.begin(), memos.end(), [](const VoiceMemo& a, const VoiceMemo& b) { return a.date > b.date; });
    for (VoiceMemo& memo : memos) {
        if (stop.raised())
            return;
        const std::optional<double> seconds = FFmpegDuration::seconds(memo.url);
        memo.duration = seconds.value_or(0);
        // A length the stop cut short is no length: the scan ends here.
        if (stop.raised())
            return;
        if (!seconds) {
            // The import's check names what is wrong with it (empty, cut
            // off, no sound at all); only a file that cannot be read is asked.
            const AudioImportCheck::Measurement measured = AudioImportCheck::measure(memo.url, 0.0, AudioImportCheck::Layers::asTheyAre);
            if (stop.raised())
                return;
            // A rejected file is still handed over, with its problem set and its duration left at
            // 0.
            if (measured.rejection)
                memo.problem = measured.rejection->problem;
            else
                memo.duration = measured.seconds;
        }
        found(memo);
    }
}

QList<VoiceMemo> VoiceMemosService::listMemosBlocking()
{
    QList<VoiceMemo> memos;
    // Capturing the list by reference works because the scan calls back before it returns, on this
    // same thread.
    scanMemosBlocking([&memos](const VoiceMemo& memo) { memos << memo; });
    return memos;
}

QFuture<QList<VoiceMemo>> VoiceMemosService::listMemos()
{
    return WorkPool::shared().run([] { return listMemosBlocking(); });
}

QFuture<VoiceMemo> VoiceMemosService::scanMemos(WorkStopPtr stop)
{
    // The stop goes to the pool and not to the scan, which takes no such argument and reads it
    // through WorkStop::current().
    return WorkPool::shared().runReporting<VoiceMemo>(std::move(stop), [](QPromise<VoiceMemo>& promise) {
        scanMemosBlocking([&promise](const VoiceMemo& memo) { promise.addResult(memo); });
    });
}
