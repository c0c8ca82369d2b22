/*
 * Keeps the session's texts in one JSON file that is read with a size limit and replaced as a
 * whole. read() and problem() open the same path with the same limit, each looking afresh. No lock
 * is taken: every write() has its own temporary file, and the last rename wins.
 */
#include "services/cloud/CloudSessionFile.h"

#include "platform/Paths.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString CloudSessionFile::path() { return Paths::dataDir() + QStringLiteral("/cloud_session.json"); }

std::optional<QMap<QString, QString>> CloudSessionFile::parse(const QByteArray& data)
{
    const QJsonDocument doc = QJsonDocument::fromJson(data);
    // Bytes that are no JSON give a null document and fail here; an empty object passes and gives
    // an empty map.
    if (!doc.isObject())
        return std::nullopt;
    QMap<QString, QString> values;
    const QJsonObject o = doc.object();
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
        values.insert(it.key(), it.value().toString());
    }
    return values;
}

std::optional<QMap<QString, QString>> CloudSessionFile::read()
{
    OutsideFile file(path(), maxBytes);
    if (!file.isOpen()) {
        file.logRefusal(QStringLiteral("Reading the sign-in session"), "CloudSessionFile");
        return std::nullopt;
    }
    // Never more than the size checked, should the file grow meanwhile.
    return parse(file.file().read(maxBytes));
}

std::optional<CloudSessionFile::Unreadable> CloudSessionFile::problem()
{
    const OutsideFile file(path(), maxBytes);
    if (file.isOpen() || file.refusal() == OutsideFile::Refusal::missing)
        return std::nullopt;
    return Unreadable {file.refusal(), file.problem()};
}

namespace {
// write() may take fewer bytes than offered: if 4096 of 5000 are taken, the next round offers the
// remaining 904. An interrupted call is repeated from the same place.
bool writeAll(int fd, const QByteArray& data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += n;
    }
    return true;
}
}

bool CloudSessionFile::write(const QMap<QString, QString>& values)
{
    QJsonObject o;
    for (auto it = values.begin(); it != values.end(); ++it)
        o.insert(it.key(), it.value());
    const QByteArray data = QJsonDocument(o).toJson(QJsonDocument::Indented);

    const QString dir = Paths::dataDir();
    Paths::ensurePrivateDir(dir);
    const QByteArray target = QFile::encodeName(path());
    // In the same folder as the target, because rename() replaces a file atomically only within
    // one file system. mkstemp() fills in the X's in place.
    QByteArray temp = QFile::encodeName(dir) + "/.cloud_session.json.XXXXXX";
    // mkstemp creates the file 0600 before a single byte is written.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;
    // The data is synced before the rename, so a crash cannot leave the final name on unwritten
    // content.
    bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && writeAll(fd, data) && ::fsync(fd) == 0;
    // close() stands first so that it also runs after a failure.
    ok = (::close(fd) == 0) && ok;
    if (!ok || ::rename(temp.constData(), target.constData()) != 0) {
        ::unlink(temp.constData());
        return false;
    }
    // Syncing the folder makes the rename itself durable. The new file is already in place, so a
    // failure here does not change the result.
    const int dirFd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

void CloudSessionFile::remove() { QFile::remove(path()); }
