/*
 * Turns the text of a file's identity, such as "5:70:4096:ab|12.5", and the name of a copy's work
 * folder into values that can be compared. markFor gives the mark a new copy is to carry,
 * carriedMark reads it back from the folder's name, and matchOf holds it against an identity. No
 * state is kept between calls, so the folder's name alone links a copy to its source.
 */
#include "services/audio/MeetingAudioMarks.h"

#include "models/Transcription.h"
#include "platform/FileIdentity.h"
#include "platform/Paths.h"
#include "services/audio/MeetingAudio.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <cstring>

namespace MeetingAudio::marks {
QString keyOf(const QString& path)
{
    if (const std::optional<FileIdentity> id = FileIdentity::of(path))
        return QStringLiteral("%1:%2").arg(id->device).arg(id->inode);
    return QStringLiteral("path:") + QDir::cleanPath(path);
}

std::optional<QString> audioOf(const Transcription& meeting)
{
    const std::optional<QUrl> url = meeting.audioURL();
    if (!url || !url->isLocalFile() || url->toLocalFile().isEmpty())
        return std::nullopt;
    return url->toLocalFile();
}

QStringList partsOf(const QString& identity) { return identity.section(QLatin1Char('|'), 0, 0).split(QLatin1Char(':')); }

std::optional<QString> contentOf(const QString& identity)
{
    const QStringList parts = partsOf(identity);
    if (parts.size() < 4 || parts[3].isEmpty())
        return std::nullopt;
    return parts[2] + QLatin1Char(':') + parts[3];
}

QString fileOf(const QString& identity)
{
    const QStringList parts = partsOf(identity);
    return parts.value(0) + QLatin1Char(':') + parts.value(1);
}

QString digestOf(const QString& identity)
{
    // Sixteen hex digits, the first 8 bytes of the hash; nothing is cut off at "|" here, so
    // callers pass the identity without its length.
    return QString::fromLatin1(QCryptographicHash::hash(identity.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
}

QString contentDigestOf(const QString& identity)
{
    // Set apart from a digest of a whole identity by what is digested.
    if (const std::optional<QString> content = contentOf(identity))
        return digestOf(QStringLiteral("content:") + *content);
    return digestOf(identity.section(QLatin1Char('|'), 0, 0));
}

std::optional<SourceMark> carriedMark(const QString& path)
{
    const QFileInfo info(QDir::cleanPath(path));
    // The file must lie exactly one folder below the temporary folder; deeper or shallower paths
    // carry no mark.
    if (QDir::cleanPath(info.absolutePath()).section(QLatin1Char('/'), 0, -2) != QDir::cleanPath(Paths::tempDir()))
        return std::nullopt;
    const QString folder = info.absoluteDir().dirName();
    const qsizetype at = folder.indexOf(QLatin1String(kFromSource));
    if (!folder.startsWith(QLatin1String(".work-")) || at <= 0)
        return std::nullopt;
    // ".work-x-from-5-70-ab" gives device 5, inode 70 and digest "ab"; a lone digest leaves device
    // and inode at 0.
    const QStringList parts = folder.mid(at + qsizetype(std::strlen(kFromSource))).split(QLatin1Char('-'));
    if (parts.size() == 1 && !parts.first().isEmpty())
        return SourceMark {parts.first()};
    if (parts.size() != 3 || parts[2].isEmpty())
        return std::nullopt;
    return SourceMark {parts[2], parts[0].toULongLong(), parts[1].toULongLong()};
}

std::optional<SourceMark> markFor(const QString& path, std::optional<QString>* identity)
{
    // Returns before the file is read and leaves `identity` untouched, so a caller that needs it
    // for a copy must ask identityOf itself.
    if (std::optional<SourceMark> carried = carriedMark(path))
        return carried;
    const std::optional<QString> found = identityOf(path);
    if (identity)
        *identity = found;
    if (!found)
        return std::nullopt;
    const QStringList parts = partsOf(*found);
    return SourceMark {contentDigestOf(*found), parts.value(0).toULongLong(), parts.value(1).toULongLong()};
}

Match matchOf(const SourceMark& carried, const QString& identity)
{
    const QString whole = identity.section(QLatin1Char('|'), 0, 0);
    // An older edition digested the whole identity: only the very file, as
    // it stood, has it.
    if (carried.digest == digestOf(whole))
        return Match::exact;
    if (carried.digest != contentDigestOf(whole))
        return Match::none;
    // Same content, but a mark of "5:70" against a file "6:70" is only `content`, as is a mark
    // with inode 0.
    return carried.inode != 0 && carried.file() == fileOf(whole) ? Match::exact : Match::content;
}
}
