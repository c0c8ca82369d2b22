#include "services/audio/AudioFileKinds.h"

#include "localization/LocalizationService.h"

#include <QFileInfo>
#include <QMimeDatabase>

#include <algorithm>

namespace {
QString lowerExtension(const QString& path) { return QFileInfo(path).suffix().toLower(); }

// A list of addresses, not a recording; most say so by being text, a few
// the database files as audio of their own.
bool isPlaylist(const QMimeType& type)
{
    static const QStringList lists {QStringLiteral("audio/x-scpls"), QStringLiteral("audio/x-mpegurl"),
        QStringLiteral("audio/x-ms-asx"), QStringLiteral("audio/x-iriver-pla")};
    return type.inherits(QStringLiteral("text/plain")) || lists.contains(type.name());
}

// "*.ext" and nothing more: the check by name compares a file's last extension.
bool isPlainExtensionGlob(const QString& glob)
{
    if (!glob.startsWith(QLatin1String("*.")) || glob.size() < 3)
        return false;
    for (const QChar c : QStringView(glob).mid(2))
        if (!c.isLetterOrNumber() && c != QLatin1Char('+') && c != QLatin1Char('-') && c != QLatin1Char('_'))
            return false;
    return true;
}

// The recorders' own kinds, named first in the pickers' filter.
const QSet<QString>& ownKinds()
{
    static const QSet<QString> set {QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("wav"),
        QStringLiteral("caf"), QStringLiteral("aiff"), QStringLiteral("aac"), QStringLiteral("ogg"),
        QStringLiteral("flac"), QStringLiteral("qta")};
    return set;
}
}

// The drop takes what the pickers take: a video, an Opus note or a WMA
// dropped is the same file as one picked.
const QSet<QString>& AudioFileKinds::droppable() { return extensions(); }

const QSet<QString>& AudioFileKinds::standard()
{
    static const QSet<QString> set {QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("wav"),
        QStringLiteral("aac"), QStringLiteral("aiff"), QStringLiteral("caf"), QStringLiteral("ogg"), QStringLiteral("flac")};
    return set;
}

const QSet<QString>& AudioFileKinds::voiceMemos()
{
    static const QSet<QString> set {QStringLiteral("m4a"), QStringLiteral("caf"), QStringLiteral("wav"),
        QStringLiteral("mp3"), QStringLiteral("qta")};
    return set;
}

const QSet<QString>& AudioFileKinds::videos()
{
    static const QSet<QString> set {QStringLiteral("mp4"), QStringLiteral("m4v"), QStringLiteral("mov"), QStringLiteral("webm"),
        QStringLiteral("mkv")};
    return set;
}

bool AudioFileKinds::isVideoName(const QString& path) { return videos().contains(lowerExtension(path)); }

const QStringList& AudioFileKinds::patterns()
{
    static const QStringList list = [] {
        QStringList out {QStringLiteral("*.mp3"), QStringLiteral("*.m4a")};
        QStringList own = (ownKinds() + standard() + voiceMemos()).values();
        own.sort();
        for (const QString& ext : std::as_const(own))
            if (!out.contains(QStringLiteral("*.") + ext))
                out << QStringLiteral("*.") + ext;
        QList<QMimeType> types = QMimeDatabase().allMimeTypes();
        // The database's own order varies between runs; the filter should not.
        std::sort(types.begin(), types.end(), [](const QMimeType& a, const QMimeType& b) { return a.name() < b.name(); });
        for (const QMimeType& type : std::as_const(types)) {
            if (!type.name().startsWith(QLatin1String("audio/")) || isPlaylist(type))
                continue;
            for (const QString& glob : type.globPatterns()) {
                const QString lower = glob.toLower();
                if (isPlainExtensionGlob(lower) && !out.contains(lower))
                    out << lower;
            }
        }
        QStringList films = videos().values();
        films.sort();
        for (const QString& ext : std::as_const(films))
            if (!out.contains(QStringLiteral("*.") + ext))
                out << QStringLiteral("*.") + ext;
        return out;
    }();
    return list;
}

const QSet<QString>& AudioFileKinds::extensions()
{
    static const QSet<QString> set = [] {
        QSet<QString> out;
        for (const QString& p : patterns())
            out.insert(p.mid(2));
        return out;
    }();
    return set;
}

bool AudioFileKinds::isAudioName(const QString& path) { return extensions().contains(lowerExtension(path)); }

QString AudioFileKinds::nameFilter()
{
    return localized("Audio-Dateien") + QStringLiteral(" (") + patterns().join(QLatin1Char(' ')) + QLatin1Char(')');
}
