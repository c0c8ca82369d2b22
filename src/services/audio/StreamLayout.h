#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// How many streams a player meets in a media file. The platform's player
// (Qt's GStreamer backend) connects and takes out its outputs on the
// streaming thread; with a second sound or picture stream, or an Ogg file
// whose chains follow one another, a seek at the wrong moment can freeze
// the window for good. A file that holds more than one is therefore taken
// only as a single-stream copy (AudioImportCheck).
namespace StreamLayout {
// ffprobe's JSON answer for "stream=codec_type:stream_disposition=attached_pic":
// the sound, picture and subtitle streams a player connects an output for.
// A cover picture (an MP3's or an M4A's) is a tag to the player, not a
// stream, and does not count.
int playedStreams(const QByteArray& probeJson);
// A sound stream as ffprobe's JSON answer with "stream=codec_type,codec_name,channels,duration,start_time"
// lists it: its codec, its channels, the length its container states, where
// it states one, and where in the file's time it begins (a track that
// joins late, as a second recorder's does, begins after the first).
struct Sound {
    QString codec;
    int channels = 0;
    std::optional<double> stated;
    std::optional<double> start;
};
// The sound streams, in the order ffmpeg numbers them ("0:a:N").
QList<Sound> sounds(const QByteArray& probeJson);
// What ffprobe is asked for ("-show_entries") to tell the sound streams, the
// played ones and the container, with the lengths stated.
inline constexpr auto soundEntries
    = "stream=codec_type,codec_name,channels,duration,start_time:stream_disposition=attached_pic:format=format_name,duration";
// The length the answer (with "format=duration") states for the whole file;
// a chained Ogg file's as a reader counts it. 0 where it states none.
double fileSeconds(const QByteArray& probeJson);
// Whether ffprobe's JSON answer (with "format=format_name") names an Ogg file.
bool isOgg(const QByteArray& probeJson);

// One chain of an Ogg file: Ogg files written one after the other (cat) are
// one file to a reader, each part starting with the first pages of its
// streams.
struct Chain {
    // Where its first page starts, in bytes.
    qint64 start = 0;
    // Each stream's first packet, which names its codec ("\x01vorbis",
    // "OpusHead", …) with its rate and channels: a reader decodes chains of
    // the same kinds as one stream, and loses or stretches sound where the
    // codec, the rate or the channels change.
    QList<QByteArray> kinds;
    // Its streams' serial numbers: a reader tells a chain from the one
    // before it by these alone, and with the same number and the same kinds
    // it reads the later chain's header packets as sound.
    QList<quint32> serials;
    // Whether a page past its first ones ends a packet of content (a
    // position above 0): a chain cut off after its header packets, or a
    // recorder stopped before its first, holds nothing to read.
    bool carriesPackets = false;
    // Whether the chain holds sound: it carries packets, and not each of its
    // streams is one Ogg carries that is none (pictures, subtitles, an index).
    bool hasSound() const;
};
// The chains, as a reader finds them: it begins at the first page anywhere
// in the file (a tag may come before it), checks each page's checksum, and
// skips what is no whole page (a part cut off inside its last page, junk
// between parts) to the next page. Nothing where no page is found. Reads the
// whole file; blocking, and ends early once the work's stop
// (WorkStop::current()) is raised.
QList<Chain> oggChains(const QString& path);
// Whether a player may meet the file as it is: one sound stream (a cover
// picture aside) and, for an Ogg file, one chain. Nothing when it cannot be
// told (no ffprobe, no file). Blocking (ffprobe, and reads an Ogg file
// whole); ends early once the work's stop is raised.
std::optional<bool> singleForPlayer(const QString& path);
}
