#include "platform/SchemeHandlers.h"

#include "platform/OutsideFile.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

static constexpr auto kLogSource = "Halvora/SchemeHandlers";

namespace {

// "MimeType=a;b;" lines of a desktop entry or "type=a.desktop;" lines of a
// mimeinfo.cache name the scheme's type as a whole word.
bool declares(const QString& path, const QString& type)
{
    // The applications folders are open to every program; a cache of all
    // installed entries stays well below this.
    constexpr qint64 maxBytes = 16 * 1024 * 1024;
    OutsideFile outside(path, maxBytes);
    outside.logRefusal(QStringLiteral("Application entry"), kLogSource);
    if (!outside.isOpen())
        return false;
    QFile& file = outside.file();
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1String("MimeType="))) {
            const QStringList types = line.mid(9).split(QLatin1Char(';'), Qt::SkipEmptyParts);
            if (types.contains(type, Qt::CaseInsensitive))
                return true;
        } else if (line.startsWith(type + QLatin1Char('='), Qt::CaseInsensitive) && line.size() > type.size() + 1) {
            return true;
        }
    }
    return false;
}

}

bool SchemeHandlers::isRegistered(const QString& scheme)
{
    if (scheme.isEmpty())
        return false;
    const QString type = QStringLiteral("x-scheme-handler/") + scheme.toLower();
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        const QDir applications(dir);
        if (declares(applications.filePath(QStringLiteral("mimeinfo.cache")), type))
            return true;
        for (const QString& entry : applications.entryList({QStringLiteral("*.desktop")}, QDir::Files)) {
            if (declares(applications.filePath(entry), type))
                return true;
        }
    }
    return false;
}
