#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class Transcription;

// How MeetingAudio knows a file and the copies made of it: by the file
// itself (device and inode), and by what it holds (its size and a mark of
// its content), which a file keeps wherever it is moved, copied or plugged
// in again. Names and a stat only, unless said otherwise.
namespace MeetingAudio::marks {
// Between a work folder's own name and the mark of the file its copy stands for.
inline constexpr auto kFromSource = "-from-";

// What a meeting's audio is known by: its file where one stands, else the
// path it names ("path:<path>").
QString keyOf(const QString& path);
// The meeting's audio as a local path, if it names one.
std::optional<QString> audioOf(const Transcription& meeting);

// The parts of an identity (identityOf, or one noted with its length behind
// "|"): device, inode, size and, where it could be read, the content's mark.
QStringList partsOf(const QString& identity);
// "size:mark" of an identity, the part that does not depend on where the
// file lies; nothing where no mark of the content was read.
std::optional<QString> contentOf(const QString& identity);
// "device:inode" of an identity.
QString fileOf(const QString& identity);

// The digest a copy's folder carried in earlier editions: of the whole
// identity, the device and inode included.
QString digestOf(const QString& identity);
// The digest a copy's folder carries now: of the content only, where a
// mark of it was read (else of the whole identity), so a copy of the file
// read from another device is still known by it.
QString contentDigestOf(const QString& identity);

// What a copy stands for: the file it was made from, as that file stood
// then (one digest), and where this edition made it, that file's device
// and inode in the clear (0 where an older edition did not note them).
struct SourceMark {
    QString digest;
    quint64 device = 0;
    quint64 inode = 0;
    QString file() const { return QStringLiteral("%1:%2").arg(device).arg(inode); }
};
// The mark a copy in the temporary folder carries, read from its folder's
// name; nothing for any other path.
std::optional<SourceMark> carriedMark(const QString& path);
// The mark a copy made from the file at `path` is to carry (a copy of ours
// passes on the one it carries), with the identity it was made of where the
// file was read. Reads 192 KB at most.
std::optional<SourceMark> markFor(const QString& path, std::optional<QString>* identity = nullptr);
// Whether a copy's mark stands for the file whose identity is `identity`:
// `exact` where it was made from that very file (its device and inode, or
// an older edition's digest of them), else only where the content is the same.
enum class Match { none, content, exact };
Match matchOf(const SourceMark& carried, const QString& identity);
}
