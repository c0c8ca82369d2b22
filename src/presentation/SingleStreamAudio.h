#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QObject;
class Transcription;

// A meeting's audio as a player may meet it, whatever the meeting's age: a
// meeting stored before files of several streams or chains came as
// single-stream copies may still name such a file, and the platform's player
// can freeze the window for good seeking in one (StreamLayout). Its layout
// is looked at off the main thread; a file of several is brought to one
// once, by a single-stream copy that becomes the meeting's audio
// (MeetingAudio::takeCopy), the user's file left as it is.
namespace SingleStreamAudio {
// `done` runs on the main thread with the file to play: `path` itself, the
// copy that took its place, or nothing where the file must not be played as
// it is and no copy became the meeting's audio. `meeting` may be empty (a
// file of no meeting: played only when it is one stream). Never after
// `context` is gone. `preparing` runs first where a copy is to be made (or
// is being made for another player): that takes a while, and the user is
// told. Main thread.
void playable(const std::shared_ptr<Transcription>& meeting, const QString& path, QObject* context,
    std::function<void(const std::optional<QString>&)> done, std::function<void()> preparing = {});
}
