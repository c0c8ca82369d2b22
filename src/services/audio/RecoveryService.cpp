/*
 * Lists temporary recordings still lying in the data directory and lets the caller recover or
 * discard them. scan() filters the directory entries on the calling thread, measures durations in
 * the work pool, and ends in publish(), which swaps the list and signals. recover() and discard()
 * act on one entry and then drop it by id through removeId(). Marker files beside a WAV, ".broken"
 * and ".unsaved", loosen the filter and are cleared once their WAV is gone.
 */
#include "services/audio/RecoveryService.h"

#include "core/FixedDates.h"
#include "core/FutureContinuation.h"

#include "localization/LocalizationService.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/WorkPool.h"
#include "platform/AppLogger.h"
#include "services/audio/AudioRecorderService.h"
#include "services/audio/FFmpegDuration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

static constexpr auto kLogSource = "Halvora/RecoveryService";

QString OrphanRecording::displayDuration() const
{
    // Written as a negation so that NaN lands here too, along with 0, the value scan() stores for
    // an unreadable length.
    if (!(duration > 0))
        return localized("Unbekannt");
    // Fractions are cut, not rounded: 125.9 becomes 125 and reads "2 min 5 s"; 3725 reads "1 h 2
    // min", its last 5 seconds dropped.
    const qint64 s = qint64(duration);
    if (s < 60)
        return QString::asprintf("%d s", int(s));
    if (s < 3600)
        return QString::asprintf("%d min %d s", int(s / 60), int(s % 60));
    return QString::asprintf("%d h %d min", int(s / 3600), int((s % 3600) / 60));
}

RecoveryService::RecoveryService(QObject* parent)
    : QObject(parent)
{
    qRegisterMetaType<OrphanRecording>();
}

QString RecoveryService::tempDirectory() const { return Paths::dataDir(); }

void RecoveryService::scan()
{
    const QDateTime now = Clock::shared().now();
    QDir dir(tempDirectory());
    if (!dir.exists()) {
        // Publishing an empty list clears old entries and still emits scanFinished, here before
        // scan() returns.
        publish({});
        return;
    }
    // 1296000 seconds are 15 days.
    const QDateTime cutoff = now.addSecs(-qint64(maxAgeSeconds));
    struct Candidate {
        QString path;
        QDateTime modified;
        qint64 size;
    };
    QList<Candidate> qualifying;
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QFileInfo& fi : entries) {
        // A mark whose recording is gone (saved or discarded) has served its purpose.
        for (const QLatin1String mark : {QLatin1String(".broken"), QLatin1String(".unsaved")}) {
            // Chopping the mark's length off the path gives the WAV it belongs to:
            // "temp_recording_x.wav.broken" less 7 characters.
            if (fi.fileName().startsWith(QLatin1String("temp_recording_")) && fi.fileName().endsWith(QLatin1String(".wav") + mark)) {
                if (!QFileInfo::exists(fi.absoluteFilePath().chopped(mark.size())))
                    QFile::remove(fi.absoluteFilePath());
            }
        }
        // Marks drop out here, as their suffix is "broken" or "unsaved", not "wav".
        if (!fi.fileName().startsWith(QLatin1String("temp_recording_")) || fi.suffix() != QLatin1String("wav"))
            continue;
        // A FIFO or a device under a recording's name is no recording: its
        // length is never asked (reading a FIFO waits for a writer).
        if (!fi.isFile()) {
            AppLogger::shared().warning(QStringLiteral("Recovery: skipped, not a regular file: ") + fi.fileName(), kLogSource);
            continue;
        }
        const QDateTime modified = fi.lastModified();
        if (!modified.isValid())
            continue;
        const qint64 size = fi.size();
        // Negative for a modification time in the future, which then fails the minimum age.
        const double age = modified.msecsTo(now) / 1000.0;
        // A recording that ended through a failure is offered however short it is.
        const bool broken = QFileInfo::exists(AudioRecorderService::brokenMarker(fi.absoluteFilePath()));
        // A whole recording whose save never ended is offered at once.
        const bool unsaved = QFileInfo::exists(AudioRecorderService::unsavedMarker(fi.absoluteFilePath()));
        // An unsaved mark overrides size and both age limits. Otherwise a 400000-byte file two
        // minutes old needs the broken mark, and one 30 seconds old is left out even with it.
        if (unsaved || ((size > minSizeBytes || broken) && age > minAgeSeconds && modified > cutoff))
            qualifying << Candidate { fi.absoluteFilePath(), modified, size };
    }
    // Durations one after the other, off the main thread; the list is
    // published back on the main thread.
    FutureContinuation::onFinished(WorkPool::shared().run([qualifying] {
        QList<OrphanRecording> list;
        for (const Candidate& c : qualifying) {
            // Checked between files, so a stop request waits for at most the one being measured.
            if (WorkStop::current().raised())
                break;
            // A file whose length can't be read stays in the list with duration 0.
            double d = FFmpegDuration::seconds(c.path).value_or(0);
            if (!std::isfinite(d) || d < 0)
                d = 0;
            // Ids are new in each scan, so one kept from an earlier scan no longer matches in
            // removeId().
            list << OrphanRecording { QUuid::createUuid(), c.path, c.modified, c.size, d };
        }
        return list;
    }), this, [this](QList<OrphanRecording> list) { publish(std::move(list)); });
}

void RecoveryService::publish(QList<OrphanRecording> list)
{
    // Newest first; equal times keep their order from the directory listing.
    std::stable_sort(list.begin(), list.end(),
        [](const OrphanRecording& a, const OrphanRecording& b) { return a.modifiedAt > b.modifiedAt; });
    // Stored before either signal, so that a listener reading the property sees the new list.
    recoverableOrphans_ = std::move(list);
    emit recoverableOrphansChanged();
    AppLogger::shared().info(
        QStringLiteral("Recovery: %1 Orphan(s) in tempDirectory gefunden").arg(recoverableOrphans_.size()), kLogSource);
    emit scanFinished();
}

QString RecoveryService::generateRecoveryFilename(const OrphanRecording& orphan)
{
    // The day is taken in local time: 23:30 UTC gives the next day's date in a UTC+1 zone.
    return FixedDates::format(orphan.modifiedAt.toLocalTime(), QStringLiteral("yyyy-MM-dd"))
        + QStringLiteral(" - Wiederhergestellte Aufnahme");
}

void RecoveryService::removeId(const QUuid& id)
{
    const auto n = recoverableOrphans_.removeIf([&](const OrphanRecording& o) { return o.id == id; });
    if (n > 0)
        emit recoverableOrphansChanged();
}

void RecoveryService::recover(const OrphanRecording& orphan, RecoverySaveTarget& appState)
{
    appState.presentRecoveredRecording(generateRecoveryFilename(orphan), orphan.url);
    // Only the list entry goes; the WAV and its marks are not touched here.
    removeId(orphan.id);
    AppLogger::shared().info(QStringLiteral("Recovery: opened SaveDialog für ") + QFileInfo(orphan.url).fileName(), kLogSource);
}

void RecoveryService::discard(const OrphanRecording& orphan)
{
    QFile f(orphan.url);
    // On failure the entry and the marks stay, so the recording can still be discarded or
    // recovered later.
    if (!f.remove()) {
        AppLogger::shared().error(QStringLiteral("Recovery: discard failed: ") + f.errorString(), kLogSource);
        return;
    }
    QFile::remove(AudioRecorderService::brokenMarker(orphan.url));
    QFile::remove(AudioRecorderService::unsavedMarker(orphan.url));
    removeId(orphan.id);
    AppLogger::shared().info(QStringLiteral("Recovery: discarded ") + QFileInfo(orphan.url).fileName(), kLogSource);
}
