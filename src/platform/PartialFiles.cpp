#include "platform/PartialFiles.h"

#include "platform/AppLogger.h"
#include "platform/FileIdentity.h"
#include "platform/FreeFileName.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <cerrno>

#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr auto kLogSource = "Halvora/PartialFiles";

QString clean(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

// Whether `path` lies directly or deeper in the private temporary folder,
// judged by the real folders (a link in the way leads elsewhere). A
// temporary folder that is itself a link is no folder of ours.
bool inTemporaryFolder(const QString& path)
{
    const QString own = Paths::dataDir() + QStringLiteral("/tmp");
    if (!Paths::isOwnFolder(own))
        return false;
    const QString tmp = QFileInfo(own).canonicalFilePath();
    const QString folder = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    return !tmp.isEmpty() && !folder.isEmpty() && (folder == tmp || folder.startsWith(tmp + QLatin1Char('/')));
}

// The regular file or folder at `path` itself, not one a link leads to.
std::optional<struct stat> ownKind(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
        return std::nullopt;
    return st;
}

PartialFiles::Entry noted(const QString& path, const struct stat& st, qint64 birth)
{
    PartialFiles::Entry e {path, quint64(st.st_dev), quint64(st.st_ino)};
    e.birth = birth;
    return e;
}

// Makes `path` as a new empty file, never over anything or through a link;
// its device and inode in `st`, its birth time in `birth`. False (errno set)
// when it cannot.
bool makeExclusive(const QByteArray& path, struct stat& st, qint64& birth)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool known = ::fstat(fd, &st) == 0;
    birth = known ? FileIdentity::birthOf(fd, "") : 0;
    ::close(fd);
    if (!known)
        st = {};
    return true;
}

// Whether the file at `path` is still the one the entry noted. Device and
// inode alone are met by a new file that was given a freed inode again; its
// birth time is not. An entry without one matches only a file without one
// (a file system that keeps none): where the file has a birth time, the
// entry is an older edition's, and its file is left rather than guessed at.
bool sameFile(const PartialFiles::Entry& entry, const struct stat& st)
{
    const auto is = [&](quint64 device, quint64 inode, qint64 birth) {
        return inode != 0 && quint64(st.st_dev) == device && quint64(st.st_ino) == inode
            && FileIdentity::birthOf(entry.path) == birth;
    };
    // Half-way through a rename onto it: the file it was, or the one coming.
    return is(entry.device, entry.inode, entry.birth) || is(entry.formerDevice, entry.formerInode, entry.formerBirth);
}

// The second the file system's clock says now: file times come from the
// same coarse clock, so a file made after this is born no earlier.
qint64 coarseSecondNow()
{
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return qint64(now.tv_sec);
}

// Whether the file at `path` is the one an entry named before it was made
// (and whose making a kill may have cut off from the journal): empty, born
// no earlier than the name was written. Without a birth time nothing tells.
bool reservedFile(const PartialFiles::Entry& entry, const struct stat& st)
{
    if (entry.inode != 0 || entry.reserved == 0 || !(S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && st.st_size == 0)))
        return false;
    const qint64 birth = FileIdentity::birthOf(entry.path);
    return birth != 0 && birth / 1000000000 >= entry.reserved;
}

// Removes the entry's file when it is still the file noted (or, for an entry
// of this run that noted none, whatever regular file stands there).
// A folder goes only when it is empty (its files are named after it, and
// go first).
bool removeNoted(const PartialFiles::Entry& entry, bool mustMatch)
{
    const auto st = ownKind(entry.path);
    if (!st)
        return false;
    if ((mustMatch || entry.inode != 0) && !sameFile(entry, *st) && !reservedFile(entry, *st))
        return false;
    if (S_ISDIR(st->st_mode))
        return ::rmdir(QFile::encodeName(entry.path).constData()) == 0;
    return ::unlink(QFile::encodeName(entry.path).constData()) == 0;
}

// Whether the entry's file still stands where it was noted: one that could
// not be removed now (a folder gone read-only) keeps its name, so the next
// start's sweep removes it; a file gone, or another in its place, does not.
bool stillNoted(const PartialFiles::Entry& entry)
{
    const auto st = ownKind(entry.path);
    return st && (entry.inode == 0 || sameFile(entry, *st) || reservedFile(entry, *st));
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

void PartialFiles::resetForTesting()
{
    PartialFiles& s = shared();
    std::lock_guard lock(s.mutex_);
    s.journal_.clear();
    s.loaded_ = false;
    s.stale_.clear();
    s.current_.clear();
    s.handedOn_.clear();
    s.keeper_ = {};
}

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

bool PartialFiles::inTemporaryFolder(const QString& path) { return ::inTemporaryFolder(path); }

int PartialFiles::indexLocked(const QList<Entry>& list, const QString& path) const
{
    for (int i = 0; i < list.size(); ++i)
        if (list[i].path == path)
            return i;
    return -1;
}

bool PartialFiles::add(const QString& path)
{
    const QString p = clean(path);
    const QByteArray name = QFile::encodeName(p);
    Entry entry {p};
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0) {
        // Made here, so the journal knows it by more than its name.
        if (make(p, false))
            return true;
    } else if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
        entry = noted(p, st, FileIdentity::birthOf(AT_FDCWD, name.constData()));
    }
    std::lock_guard lock(mutex_);
    loadLocked();
    if (const int i = indexLocked(current_, p); i >= 0) {
        current_[i] = entry;
    } else {
        current_ << entry;
    }
    writeLocked();
    return true;
}

bool PartialFiles::makeNew(const QString& path) { return make(clean(path), false); }

bool PartialFiles::makeFolder(const QString& path) { return make(clean(path), true); }

bool PartialFiles::make(const QString& p, bool folder)
{
    {
        std::lock_guard lock(mutex_);
        loadLocked();
        current_.removeIf([&](const Entry& e) { return e.path == p; });
        Entry named {p};
        named.reserved = coarseSecondNow();
        current_ << named;
        writeLocked();
    }
    const QByteArray name = QFile::encodeName(p);
    struct stat st {};
    qint64 birth = 0;
    bool made = false;
    if (folder) {
        made = ::mkdir(name.constData(), 0700) == 0 && ::lstat(name.constData(), &st) == 0;
        birth = made ? FileIdentity::birthOf(AT_FDCWD, name.constData()) : 0;
    } else {
        made = makeExclusive(name, st, birth);
    }
    const int error = errno;
    std::lock_guard lock(mutex_);
    current_.removeIf([&](const Entry& e) { return e.path == p; });
    if (made)
        current_ << noted(p, st, birth);
    writeLocked();
    errno = error;
    return made;
}

std::optional<QString> PartialFiles::makeFree(const QString& dir, const QString& fileName)
{
    // Bounded: a folder that refuses every name must not spin forever.
    for (int n = 1; n < 10000; ++n) {
        const QString candidate = dir + QLatin1Char('/') + FreeFileName::numbered(fileName, n);
        const QFileInfo info(candidate);
        if (info.exists() || info.isSymLink())
            continue;
        if (makeNew(candidate))
            return candidate;
        // Taken between the look and the making: the next one. Anything
        // else (no folder, no permission) will not get better.
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

void PartialFiles::renaming(const QString& from, const QString& onto)
{
    const QString source = clean(from);
    const auto st = ownKind(source);
    const qint64 birth = st ? FileIdentity::birthOf(source) : 0;
    std::lock_guard lock(mutex_);
    loadLocked();
    const int i = indexLocked(current_, clean(onto));
    if (i < 0 || !st)
        return;
    Entry& e = current_[i];
    e.formerDevice = e.device;
    e.formerInode = e.inode;
    e.formerBirth = e.birth;
    e.device = quint64(st->st_dev);
    e.inode = quint64(st->st_ino);
    e.birth = birth;
    writeLocked();
}

void PartialFiles::renamedOnto(const QString& path)
{
    const QString p = clean(path);
    const auto st = ownKind(p);
    const qint64 birth = st ? FileIdentity::birthOf(p) : 0;
    std::lock_guard lock(mutex_);
    loadLocked();
    const int i = indexLocked(current_, p);
    if (i < 0)
        return;
    current_[i].device = st ? quint64(st->st_dev) : 0;
    current_[i].inode = st ? quint64(st->st_ino) : 0;
    current_[i].birth = birth;
    current_[i].formerDevice = 0;
    current_[i].formerInode = 0;
    current_[i].formerBirth = 0;
    writeLocked();
}

void PartialFiles::intendsToReplace(const QString& staged, const QString& target, double seconds)
{
    std::lock_guard lock(mutex_);
    loadLocked();
    const int i = indexLocked(current_, clean(staged));
    if (i < 0)
        return;
    current_[i].replaces = clean(target);
    current_[i].seconds = seconds;
    writeLocked();
}

QStringList PartialFiles::finishReplacements(const std::function<bool(const Entry& entry)>& wasSaved, const std::function<bool()>& stopped)
{
    QList<Entry> pending;
    {
        std::lock_guard lock(mutex_);
        loadLocked();
        for (const Entry& e : std::as_const(stale_))
            if (!e.replaces.isEmpty())
                pending << e;
    }
    if (pending.isEmpty())
        return {};
    QStringList done;
    QSet<QString> renamed;
    for (const Entry& e : std::as_const(pending)) {
        if (stopped && stopped())
            break;
        const auto st = ownKind(e.path);
        // Only the whole file this run noted, beside its target, never
        // through a link; the rest is the sweep's.
        if (!st || !S_ISREG(st->st_mode) || !sameFile(e, *st) || !isPartialName(QFileInfo(e.path).fileName())
            || QFileInfo(e.path).absolutePath() != QFileInfo(e.replaces).absolutePath() || !wasSaved(e))
            continue;
        if (::rename(QFile::encodeName(e.path).constData(), QFile::encodeName(e.replaces).constData()) != 0)
            continue;
        done << e.replaces;
        renamed.insert(e.path);
    }
    if (renamed.isEmpty())
        return done;
    // Written once for all: an entry still named whose file took its place
    // is found gone by the next start, and forgotten.
    std::lock_guard lock(mutex_);
    stale_.removeIf([&](const Entry& s) { return renamed.contains(s.path); });
    writeLocked();
    return done;
}

void PartialFiles::keep(const QString& path)
{
    std::lock_guard lock(mutex_);
    loadLocked();
    const QString p = clean(path);
    handedOn_.remove(p);
    if (current_.removeIf([&](const Entry& e) { return e.path == p; }) > 0)
        writeLocked();
}

void PartialFiles::handOn(const QString& path)
{
    std::lock_guard lock(mutex_);
    const QString p = clean(path);
    if (indexLocked(current_, p) >= 0)
        handedOn_.insert(p);
}

void PartialFiles::release(const QString& path)
{
    {
        std::lock_guard lock(mutex_);
        if (!handedOn_.remove(clean(path)))
            return;
    }
    discard(path);
}

bool PartialFiles::names(const QString& path) const
{
    std::lock_guard lock(mutex_);
    return indexLocked(current_, clean(path)) >= 0;
}

bool PartialFiles::keeps(const QString& path) const
{
    Keeper keeper;
    {
        std::lock_guard lock(mutex_);
        keeper = keeper_;
    }
    return keeper && keeper(clean(path)).value_or(true);
}

void PartialFiles::discard(const QString& path)
{
    const QString p = clean(path);
    Keeper keeper;
    Entry entry;
    {
        std::lock_guard lock(mutex_);
        const int i = indexLocked(current_, p);
        if (i < 0 || handedOn_.contains(p))
            return;
        entry = current_[i];
        keeper = keeper_;
    }
    const std::optional<bool> kept = keeper ? keeper(p) : std::optional<bool>(false);
    if (!kept)
        return;
    // The file goes before its name: a kill in between leaves a name whose
    // file is gone, never a file nobody names.
    if (!*kept && !removeNoted(entry, false) && stillNoted(entry))
        return;
    keep(p);
    // A folder made for this file alone goes with it.
    const QString folder = QFileInfo(p).absolutePath();
    std::optional<Entry> parent;
    {
        std::lock_guard lock(mutex_);
        if (const int i = indexLocked(current_, folder); i >= 0)
            parent = current_[i];
    }
    if (parent && removeNoted(*parent, false))
        keep(folder);
}

QStringList PartialFiles::discardAll()
{
    QList<Entry> named;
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
    QSet<QString> untold;
    QSet<QString> stuck;
    // Newest first: a file before the folder made for it.
    for (auto e = named.crbegin(); e != named.crend(); ++e) {
        const QString inside = e->path + QLatin1Char('/');
        if (std::any_of(untold.cbegin(), untold.cend(), [&](const QString& u) { return u.startsWith(inside); })) {
            untold.insert(e->path);
            continue;
        }
        const std::optional<bool> kept = keeper ? keeper(e->path) : std::optional<bool>(false);
        if (!kept) {
            untold.insert(e->path);
            continue;
        }
        if (*kept)
            continue;
        if (removeNoted(*e, false))
            removed << e->path;
        else if (stillNoted(*e))
            stuck.insert(e->path);
    }
    if (!stuck.isEmpty())
        AppLogger::shared().info(QStringLiteral("Left %1 partial file(s) that could not be removed now named for the next start").arg(stuck.size()),
            kLogSource);
    if (!untold.isEmpty())
        AppLogger::shared().info(QStringLiteral("Left %1 partial file(s) named for the next start, as nobody could tell yet whether a meeting uses them")
                                     .arg(untold.size()),
            kLogSource);
    std::lock_guard lock(mutex_);
    for (const Entry& e : std::as_const(named)) {
        if (!untold.contains(e.path) && !stuck.contains(e.path))
            current_.removeIf([&](const Entry& c) { return c.path == e.path; });
        handedOn_.remove(e.path);
    }
    writeLocked();
    return removed;
}

QStringList PartialFiles::sweepStale(const std::function<bool()>& stopped, const Keeper& inUse)
{
    QList<Entry> named;
    Keeper keeper = inUse;
    {
        std::lock_guard lock(mutex_);
        loadLocked();
        named = stale_;
        if (!keeper)
            keeper = keeper_;
    }
    if (named.isEmpty())
        return {};
    QStringList removed;
    QList<Entry> looked;
    // Newest first: a file before the folder made for it.
    for (auto it = named.crbegin(); it != named.crend(); ++it) {
        const Entry& e = *it;
        if (stopped && stopped())
            break;
        looked << e;
        // Only what the program itself wrote: the journal may have been
        // replaced by anything naming any file.
        const bool ours = QDir::isAbsolutePath(e.path) && (inTemporaryFolder(e.path) || isPartialName(QFileInfo(e.path).fileName()));
        if (!ours || (keeper && keeper(e.path).value_or(true)))
            continue;
        if (removeNoted(e, true))
            removed << e.path;
    }
    std::lock_guard lock(mutex_);
    for (const Entry& e : std::as_const(looked))
        stale_.removeIf([&](const Entry& s) { return s.path == e.path; });
    writeLocked();
    return removed;
}

void PartialFiles::removeLeftCopies() const
{
    // The journal is written beside itself and renamed over (WritableOwnFile):
    // a run ended between the two leaves that copy, which nothing names. Only
    // that writer's own names, as regular files, in the journal's folder.
    const QFileInfo journal(journal_);
    const QRegularExpression copy(
        QStringLiteral("^\\.") + QRegularExpression::escape(journal.fileName()) + QStringLiteral("\\.[0-9a-z]{1,13}\\.tmp$"));
    const QDir folder = journal.absoluteDir();
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!copy.match(name).hasMatch())
            continue;
        const QString path = folder.filePath(name);
        if (const auto st = ownKind(path); st && S_ISREG(st->st_mode))
            ::unlink(QFile::encodeName(path).constData());
    }
}
