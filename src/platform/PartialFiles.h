#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>

// The one owner of files written before their result is whole: an ffmpeg
// output beside its target, a copy in the temporary folder that waits for an
// import form, a trimmed file staged beside the original. Each is named in a
// small journal in the data folder before it is made, so a quit, a kill or a
// crash at any moment leaves nothing the next start does not find: the quit
// removes what this run still names, the next start what an earlier run named.
// A file a meeting uses as its audio is never removed (the keeper says which).
class PartialFiles {
public:
    static PartialFiles& shared();
    // A journal of a test's own.
    explicit PartialFiles(QString journalPath);

    // Whether `path` is a meeting's audio; set once the store is open.
    using Keeper = std::function<bool(const QString& path)>;
    void setKeeper(Keeper keeper);

    // A hidden name in the folder of `target`, with its extension (ffmpeg
    // picks its format by it): ".<name>.partial-XXXXXXXX.<ext>". The same
    // disk, so the whole result replaces the target by one rename.
    static QString besideTarget(const QString& target);
    static bool isPartialName(const QString& fileName);

    // Names `path` in the journal; call before the file is made.
    void add(const QString& path);
    // The file is whole and has an owner now (a meeting, the user's folder):
    // it is no longer named, and stays.
    void keep(const QString& path);
    // Removes the file and its name when this run names it (a file it did
    // not write is never touched), unless a meeting uses it. Main thread.
    void discard(const QString& path);
    // Whether this run names `path`.
    bool names(const QString& path) const;

    // The quit, once no work runs any more: every file this run still names.
    QStringList discardAll();
    // The start: every file an earlier run named and left, except a meeting's
    // audio. Only the program's own kinds of file are removed: one in the
    // temporary folder or one of the hidden partial names, a regular file,
    // never through a link (the journal is a file a user can replace).
    QStringList sweepStale();

    // A journal larger than this is no journal of ours.
    static constexpr qint64 journalMaxBytes = 1024 * 1024;
    static QString defaultJournalPath();

private:
    void loadLocked();
    void writeLocked();

    QString journal_;
    mutable std::mutex mutex_;
    bool loaded_ = false;
    // Named by earlier runs and not yet swept.
    QStringList stale_;
    // Named by this run.
    QStringList current_;
    Keeper keeper_;
};
