#pragma once

#include <QFuture>

class QMediaPlayer;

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

// Starts the media framework on a worker thread, once per process: its first
// use reads (in a fresh home: builds) the registry of its plugins, which takes
// seconds, and whoever creates the first player waits that long. A player
// made after the future finished costs its own setup only. Every call returns
// the same future.
QFuture<void> warmUp();

}
