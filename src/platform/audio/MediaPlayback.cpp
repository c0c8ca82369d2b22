#include "platform/audio/MediaPlayback.h"

#include <QAudioOutput>
#include <QMediaFormat>
#include <QMediaPlayer>
#include <QMutex>
#include <QtConcurrent>

void MediaPlayback::play(QMediaPlayer& player, bool firstSinceLoad)
{
    if (firstSinceLoad) {
        if (QAudioOutput* output = player.audioOutput()) {
            player.setAudioOutput(nullptr);
            player.setAudioOutput(output);
        }
    }
    player.play();
}

QFuture<void> MediaPlayback::warmUp()
{
    static QMutex mutex;
    static QFuture<void> started;
    const QMutexLocker lock(&mutex);
    if (!started.isValid()) {
        // Asking which formats can be decoded loads the framework's backend
        // and its plugin registry and creates no player, so it may run here.
        started = QtConcurrent::run([] { (void)QMediaFormat().supportedFileFormats(QMediaFormat::Decode); });
    }
    return started;
}
