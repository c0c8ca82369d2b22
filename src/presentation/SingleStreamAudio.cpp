#include "presentation/SingleStreamAudio.h"

#include "core/FutureContinuation.h"
#include "models/Transcription.h"
#include "platform/AppLogger.h"
#include "platform/OutsideFile.h"
#include "platform/WorkPool.h"
#include "services/audio/AudioImportCheck.h"
#include "services/audio/MeetingAudio.h"
#include "services/audio/StreamLayout.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <limits>

namespace {
constexpr auto kLogSource = "Halvora/SingleStreamAudio";

using Done = std::function<void(const std::optional<QString>&)>;

struct Waiting {
    QPointer<QObject> context;
    Done done;
    std::function<void()> preparing;
};

// The paths whose copy is being made.
QSet<QString>& bringing()
{
    static QSet<QString> paths;
    return paths;
}

// Who waits for the file at a path: a second player opening it while the
// first one's copy is being made waits for that copy, none is made twice.
QHash<QString, QList<Waiting>>& waiting()
{
    static QHash<QString, QList<Waiting>> byPath;
    return byPath;
}

void answer(const QString& path, const std::optional<QString>& playable)
{
    bringing().remove(path);
    for (const Waiting& w : waiting().take(path))
        if (w.context)
            w.done(playable);
}

// Whether the file's first bytes are those of a container that can hold
// more than one stream (MP4/M4A, Ogg, Matroska/WebM, ASF): an MP3, a WAVE, a
// FLAC or an ADTS file holds one, and plays at once.
bool mayHoldSeveral(const QString& path)
{
    OutsideFile file(path, std::numeric_limits<qint64>::max());
    const QByteArray head = file.isOpen() ? file.file().read(16) : QByteArray();
    if (head.size() < 12)
        return false;
    if (head.mid(4, 4) == "ftyp" || head.startsWith("OggS") || head.startsWith("\x1a\x45\xdf\xa3")
        || head.startsWith("\x30\x26\xb2\x75\x8e\x66\xcf\x11"))
        return true;
    // Tags may stand before an Ogg file's first page.
    return head.startsWith("ID3") && AudioImportCheck::beginsAsOgg(path);
}

// An ASF file (WMA): the platform's player has no decoder for its sound,
// which a copy brings to one every road takes.
bool beginsAsAsf(const QString& path)
{
    OutsideFile file(path, std::numeric_limits<qint64>::max());
    return file.isOpen() && file.file().read(8) == QByteArray("\x30\x26\xb2\x75\x8e\x66\xcf\x11", 8);
}

bool names(const Transcription& meeting, const QString& path)
{
    const std::optional<QUrl> url = meeting.audioURL();
    return url && url->isLocalFile() && QFileInfo(url->toLocalFile()) == QFileInfo(path);
}

// Where the layout is known, the first sight of a file of several streams
// or chains: its copy, and the meeting that is to take it.
void bringToOne(const std::shared_ptr<Transcription>& meeting, const QString& path, QObject* context)
{
    bringing().insert(path);
    for (const Waiting& w : waiting().value(path))
        if (w.context && w.preparing)
            w.preparing();
    FutureContinuation::onFinished(AudioImportCheck::runMeasured(path, WorkStop::create(), 0.0), context,
        [meeting, path](const AudioImportCheck::Measurement& measured) {
            if (measured.rejection || measured.file == path) {
                AppLogger::shared().warning(QStringLiteral("No single-stream copy of ") + QFileInfo(path).fileName() + QStringLiteral(": ")
                        + (measured.rejection ? measured.rejection->detail : QStringLiteral("none made")),
                    kLogSource);
                answer(path, std::nullopt);
                return;
            }
            // The meeting may have moved on to another file meanwhile.
            if (!names(*meeting, path)) {
                AudioImportCheck::dropCopy(measured, path);
                answer(path, std::nullopt);
                return;
            }
            if (const std::optional<QString> failed = MeetingAudio::takeCopy(*meeting, measured.file, measured.seconds)) {
                AppLogger::shared().warning(QStringLiteral("The single-stream copy of ") + QFileInfo(path).fileName()
                        + QStringLiteral(" did not become the meeting's audio: ") + *failed,
                    kLogSource);
                answer(path, std::nullopt);
                return;
            }
            AppLogger::shared().info(QStringLiteral("Brought ") + QFileInfo(path).fileName() + QStringLiteral(" to one sound stream: ")
                    + QFileInfo(measured.file).fileName(),
                kLogSource);
            answer(path, measured.file);
        });
}
}

void SingleStreamAudio::playable(
    const std::shared_ptr<Transcription>& meeting, const QString& path, QObject* context, Done done, std::function<void()> preparing)
{
    if (!mayHoldSeveral(path)) {
        done(path);
        return;
    }
    QList<Waiting>& list = waiting()[path];
    list.append(Waiting {context, std::move(done), preparing});
    if (list.size() > 1) {
        if (bringing().contains(path) && preparing)
            preparing();
        return;
    }
    // Answered from the application's life, not the first asker's: a later
    // one waits for the same answer.
    QObject* const owner = QCoreApplication::instance();
    FutureContinuation::onFinished(WorkPool::shared().run([path]() -> std::optional<bool> {
        if (beginsAsAsf(path))
            return false;
        return StreamLayout::singleForPlayer(path);
    }), owner,
        [meeting, path, owner](const std::optional<bool>& single) {
            // Not known (no ffprobe, a file ffprobe cannot read): played as
            // it is, as the player alone would have it.
            if (single.value_or(true)) {
                answer(path, path);
                return;
            }
            if (!meeting || !names(*meeting, path)) {
                AppLogger::shared().warning(QStringLiteral("Not played, several streams or chains: ") + QFileInfo(path).fileName(), kLogSource);
                answer(path, std::nullopt);
                return;
            }
            bringToOne(meeting, path, owner);
        });
}
