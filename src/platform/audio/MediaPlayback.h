#pragma once

#include <QFuture>
#include <QtGlobal>

#include <memory>

class QMediaPlayer;
class QString;

// What the players of the screens share about the media framework.
namespace MediaPlayback {

// Starts `player`. The first start after the player opened its file gets a
// fresh sound output: the stream the player opened on the sound server with
// its file has waited paused since, while its clock ran on, and a first start
// on it writes the sound that many seconds ahead of what is heard. Until the
// server reaches it, the listener hears silence and the position stands still
// at 0, however long the player waited. Later starts (after a pause) keep
// their output: its clock stood still with it.
void play(QMediaPlayer& player, bool firstSinceLoad);

// The player's other calls that may seek it. Each of them, play() and the
// opening in open() take one turn that the framework's streaming thread also
// takes while it connects a player's sound output: a seek in the middle of
// that connecting froze both threads for good.
void pause(QMediaPlayer& player);
void stop(QMediaPlayer& player);
void seek(QMediaPlayer& player, qint64 positionMs);
void setSpeed(QMediaPlayer& player, qreal rate);

// Starts the media framework on a worker thread, once per process: its first
// use reads (in a fresh home: builds) the registry of its plugins, which takes
// seconds, and whoever creates the first player waits that long. A player
// made after the future finished costs its own setup only. Every call returns
// the same future.
QFuture<void> warmUp();

// Ends a player. A pipeline torn down while it still opens its file closes
// its sinks before its streaming threads stop, which GStreamer's PulseAudio
// sink does not survive unless its shared main loop is held (see the source).
// A player still opening is therefore ended once the opening has settled; it
// is silent meanwhile and nobody hears from it.
struct Closer {
    void operator()(QMediaPlayer* player) const;
};
using Player = std::unique_ptr<QMediaPlayer, Closer>;

// A player for the file at `path`, with its sound output, opening the file.
// The framework is started first, and with it the held main loop.
Player open(const QString& path);

}
