#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// The kinds of file every road into the pipeline takes as audio, kept in one
// place: each picker's name filter and the check by name read them. They are
// the recordings' standard formats, the ones the intake converts first, and
// every audio type the system's MIME database knows, playlists excepted (a
// list of addresses is no recording), and the usual video files, whose
// sound is what a meeting needs (a phone's or a screen's recording). Every
// door takes the same kinds: the drop as the pickers.
namespace AudioFileKinds {
// "*.mp3", "*.m4a" first, then the rest in a fixed order.
const QStringList& patterns();
// Lower-case extensions of patterns().
const QSet<QString>& extensions();
// Whether the file's name (its last extension, any case) is one of them.
bool isAudioName(const QString& path);
// Extensions of video files taken for their sound (lower case); a road
// takes a single-stream copy of the sound, never the film.
const QSet<QString>& videos();
// Whether the file's name (its last extension, any case) is one of videos().
bool isVideoName(const QString& path);
// The pickers' name filter: "Audio-Dateien (*.mp3 *.m4a …)", in the interface language.
QString nameFilter();
// Extensions a file dropped on the main window may have (lower case): the
// same as extensions().
const QSet<QString>& droppable();
// Extensions that go to the import form as they are; every other audio kind
// is converted to ".m4a" first (lower case).
const QSet<QString>& standard();
// Extensions a Voice Memos folder is scanned for when it has no catalogue (lower case).
const QSet<QString>& voiceMemos();
}
