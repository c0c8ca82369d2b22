#include "platform/PartialFiles.h"

#include "platform/AppLogger.h"
#include "platform/OutsideFile.h"
#include "platform/Paths.h"
#include "platform/WritableOwnFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUuid>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr auto kLogSource = "Halvora/PartialFiles";
const QString kFilesKey = QStringLiteral("files");

QString clean(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

// Whether `path` lies directly or deeper in the private temporary folder,
// judged by the real folders (a link in the way leads elsewhere).
bool inTemporaryFolder(const QString& path)
{
    const QString tmp = QFileInfo(Paths::tempDir()).canonicalFilePath();
    const QString folder = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    return !tmp.isEmpty() && !folder.isEmpty() && (folder == tmp || folder.startsWith(tmp + QLatin1Char('/')));
}

// A regular file at `path` itself, not one a link leads to.
bool isRegularFile(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}
}

PartialFiles& PartialFiles::shared()
{
    static PartialFiles instance(QString {});
    return instance;
}

PartialFiles::PartialFiles(QString journalPath)
    : journal_(std::move(journalPath))
{
}

QString PartialFiles::defaultJournalPath() { return Paths::dataDir() + QStringLiteral("/partial-files.json"); }

void PartialFiles::setKeeper(Keeper keeper)
{
    std::lock_guard lock(mutex_);
    keeper_ = std::move(keeper);
}

QString PartialFiles::besideTarget(const QString& target)
{
    const QFileInfo info(target);
    const QString suffix = info.suffix();
    const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(8).toUpper();
    return info.absolutePath() + QStringLiteral("/.") + info.completeBaseName() + QStringLiteral(".partial-") + tag
        + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

bool PartialFiles::isPartialName(const QString& fileName)
{
    static const QRegularExpression pattern(QStringLiteral("^\\..*\\.partial-[0-9A-F]{8}(\\.[^/]*)?$"),
        QRegularExpression::DotMatchesEverythingOption);
    return pattern.match(fileName).hasMatch();
}

void PartialFiles::add(const QString& path)
{
    std::lock_guard lock(mutex_);
    loadLocked();
    const QString p = clean(path);
    if (current_.contains(p))
        return;
    current_ << p;
    writeLocked();
}

void PartialFiles::keep(const QString& path)
{
    std::lock_guard lock(mutex_);
    loadLocked();
    if (current_.removeAll(clean(path)) > 0)
        writeLocked();
}

bool PartialFiles::names(const QString& path) const
{
    std::lock_guard lock(mutex_);
    return current_.contains(clean(path));
}

void PartialFiles::discard(const QString& path)
{
    const QString p = clean(path);
    Keeper keeper;
    {
        std::lock_guard lock(mutex_);
        if (!current_.contains(p))
            return;
        keeper = keeper_;
    }
    // The file goes before its name: a kill in between leaves a name whose
    // file is gone, never a file nobody names.
    if (!(keeper && keeper(p)))
        QFile::remove(p);
    keep(p);
}

QStringList PartialFiles::discardAll()
{
    QStringList named;
    Keeper keeper;
    {
        std::lock_guard lock(mutex_);
        loadLocked();
        named = current_;
        keeper = keeper_;
    }
    if (named.isEmpty())
        return {};
    QStringList removed;
    for (const QString& p : std::as_const(named)) {
        if (keeper && keeper(p))
            continue;
        if (QFile::remove(p))
            removed << p;
    }
    std::lock_guard lock(mutex_);
    for (const QString& p : std::as_const(named))
        current_.removeAll(p);
    writeLocked();
    return removed;
}

QStringList PartialFiles::sweepStale()
{
    QStringList named;
    Keeper keeper;
    {
        std::lock_guard lock(mutex_);
        loadLocked();
        named = stale_;
        keeper = keeper_;
    }
    if (named.isEmpty())
        return {};
    QStringList removed;
    for (const QString& p : std::as_const(named)) {
        // Only what the program itself writes: the journal may have been
        // replaced by anything naming any file.
        const bool ours = QDir::isAbsolutePath(p) && (inTemporaryFolder(p) || isPartialName(QFileInfo(p).fileName()));
        if (!ours || !isRegularFile(p) || (keeper && keeper(p)))
            continue;
        if (QFile::remove(p))
            removed << p;
    }
    std::lock_guard lock(mutex_);
    for (const QString& p : std::as_const(named))
        stale_.removeAll(p);
    writeLocked();
    return removed;
}

void PartialFiles::loadLocked()
{
    if (loaded_)
        return;
    loaded_ = true;
    if (journal_.isEmpty())
        journal_ = defaultJournalPath();
    OutsideFile file(journal_, journalMaxBytes);
    if (!file.isOpen()) {
        file.logRefusal(QStringLiteral("Journal of partial files"), kLogSource);
        return;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(file.file().readAll());
    for (const QJsonValue& v : doc.object().value(kFilesKey).toArray()) {
        const QString p = v.toString();
        if (!p.isEmpty() && !stale_.contains(p))
            stale_ << p;
    }
}

void PartialFiles::writeLocked()
{
    QJsonArray files;
    for (const QString& p : std::as_const(stale_))
        files.append(p);
    for (const QString& p : std::as_const(current_))
        files.append(p);
    const QByteArray bytes = QJsonDocument(QJsonObject {{kFilesKey, files}}).toJson(QJsonDocument::Compact);
    // Written beside and renamed over the journal: a reader sees the old list
    // or the new one, never half of either. Not synced: the list is written
    // at every conversion's start and end, on the main thread, and a power
    // cut costs at most a leftover, never a user's file.
    const WritableOwnFile::Replacement quick {.createMode = 0600, .keepModeOfRegularFile = false, .durable = false};
    if (const int failure = WritableOwnFile::replaceFile(journal_, bytes, quick))
        AppLogger::shared().warning(
            QStringLiteral("Journal of partial files not written: ") + QString::fromLocal8Bit(std::strerror(failure)), kLogSource);
}
