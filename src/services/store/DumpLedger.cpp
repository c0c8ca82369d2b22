#include "services/store/DumpLedger.h"

#include "platform/AppLogger.h"
#include "platform/FileIdentity.h"
#include "platform/OutsideFile.h"
#include "platform/Paths.h"
#include "platform/WritableOwnFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMutex>

#include <algorithm>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DumpLedger {

namespace {
constexpr auto kLogSource = "DebugExportService";
const QString kDumpsKey = QStringLiteral("dumps");
const QString kPathKey = QStringLiteral("path");
const QString kDeviceKey = QStringLiteral("device");
const QString kInodeKey = QStringLiteral("inode");
const QString kBirthKey = QStringLiteral("birth");

// Dumps at quit are written on the work pool, those on request on the main
// thread: one list, read and written whole by one of them at a time.
QMutex ledgerMutex;

struct Entry {
    QString path;
    quint64 device = 0;
    quint64 inode = 0;
    // Nanoseconds since the epoch; 0 where the file system keeps none.
    qint64 birth = 0;
};

// What stands at `path` itself (never what a link leads to): its kind,
// identity and times.
struct Found {
    struct stat st {};
    qint64 birth = 0;
    qint64 modified = 0;
};

std::optional<Found> look(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    Found f;
    if (::lstat(name.constData(), &f.st) != 0)
        return std::nullopt;
    f.birth = FileIdentity::birthOf(path);
    f.modified = qint64(f.st.st_mtim.tv_sec) * 1000000000 + f.st.st_mtim.tv_nsec;
    return f;
}

// Still the regular file the entry noted: a file put at its name later (a
// copy, a restore, a new file given the freed inode) is somebody else's.
bool isNoted(const Entry& e, const Found& f)
{
    return S_ISREG(f.st.st_mode) && e.inode != 0 && quint64(f.st.st_dev) == e.device && quint64(f.st.st_ino) == e.inode
        && f.birth == e.birth;
}

QList<Entry> load(const QString& file)
{
    QList<Entry> entries;
    OutsideFile in(file, maxBytes);
    if (!in.isOpen()) {
        in.logRefusal(QStringLiteral("List of written dumps"), kLogSource);
        return entries;
    }
    const QJsonArray dumps = QJsonDocument::fromJson(in.file().readAll()).object().value(kDumpsKey).toArray();
    for (const QJsonValue& v : dumps) {
        const QJsonObject o = v.toObject();
        Entry e {QDir::cleanPath(o.value(kPathKey).toString()), quint64(o.value(kDeviceKey).toInteger()),
            quint64(o.value(kInodeKey).toInteger()), o.value(kBirthKey).toInteger()};
        if (QDir::isAbsolutePath(e.path) && e.inode != 0 && entries.size() < maxEntries)
            entries << e;
    }
    return entries;
}

void save(const QString& file, const QList<Entry>& entries)
{
    QJsonArray dumps;
    for (const Entry& e : entries) {
        QJsonObject o {{kPathKey, e.path}, {kDeviceKey, qint64(e.device)}, {kInodeKey, qint64(e.inode)}};
        if (e.birth != 0)
            o.insert(kBirthKey, e.birth);
        dumps.append(o);
    }
    const QByteArray bytes = QJsonDocument(QJsonObject {{kDumpsKey, dumps}}).toJson(QJsonDocument::Compact);
    // Its temporary copy is named in the journal of partial files: a run
    // ended before the rename leaves nothing the next start does not find.
    const WritableOwnFile::Replacement how {.createMode = 0600, .keepModeOfRegularFile = false, .durable = false, .journaled = true};
    if (const int failure = WritableOwnFile::replaceFile(file, bytes, how))
        AppLogger::shared().warning(
            QStringLiteral("List of written dumps not written: ") + QString::fromLocal8Bit(std::strerror(failure)), kLogSource);
}
}

QString defaultPath() { return Paths::dataDir() + QStringLiteral("/written-dumps.json"); }

QStringList notePruning(const QString& path, int kept)
{
    const QString written = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString folder = QFileInfo(written).absolutePath();
    const QString file = defaultPath();
    QMutexLocker lock(&ledgerMutex);

    // Earlier entries first, in the order they were written: that order
    // decides between dumps of the same modification time.
    struct Known {
        Entry entry;
        Found found;
    };
    QList<Known> known;
    for (const Entry& e : load(file)) {
        if (e.path == written)
            continue;
        // A dump that is gone or is no longer the file noted is forgotten.
        if (const auto f = look(e.path); f && isNoted(e, *f))
            known.push_back({e, *f});
    }
    const auto now = look(written);
    if (now && S_ISREG(now->st.st_mode))
        known.push_back({{written, quint64(now->st.st_dev), quint64(now->st.st_ino), now->birth}, *now});

    // The folder's own dumps, newest by their own times first; the one just
    // written leads whatever times the others carry.
    QList<qsizetype> here;
    for (qsizetype i = 0; i < known.size(); ++i)
        if (QFileInfo(known[i].entry.path).absolutePath() == folder)
            here << i;
    std::stable_sort(here.begin(), here.end(), [&](qsizetype a, qsizetype b) {
        const bool aNew = known[a].entry.path == written, bNew = known[b].entry.path == written;
        if (aNew != bNew)
            return aNew;
        if (known[a].found.modified != known[b].found.modified)
            return known[a].found.modified > known[b].found.modified;
        return a > b;
    });
    QStringList removed;
    QList<qsizetype> gone;
    for (qsizetype n = std::max(kept, 1); n < here.size(); ++n) {
        const Known& k = known[here[n]];
        // Looked at again just before: only the file noted, never a link.
        const auto f = look(k.entry.path);
        if (f && isNoted(k.entry, *f) && ::unlink(QFile::encodeName(k.entry.path).constData()) == 0)
            removed << k.entry.path;
        gone << here[n];
    }
    QList<Entry> entries;
    for (qsizetype i = 0; i < known.size(); ++i)
        if (!gone.contains(i))
            entries << known[i].entry;
    if (entries.size() > maxEntries)
        entries = entries.mid(entries.size() - maxEntries);
    save(file, entries);
    return removed;
}
}
