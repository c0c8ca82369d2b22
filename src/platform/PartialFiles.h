#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <optional>

// The one owner of files written before their result is whole: an ffmpeg
// output beside its target, a copy in the temporary folder that waits for an
// import form, a trimmed file staged beside the original. Each is named in a
// small journal in the data folder before it is made, so a quit, a kill or a
// crash at any moment leaves nothing the next start does not find: the quit
// removes what this run still names, the next start what an earlier run named.
// A file a meeting uses as its audio is never removed (the keeper says which).
// A file is known by more than its name: the journal keeps its device and
// inode, taken when this run made it, and its birth time where the file
// system keeps one (an inode freed and given to a new file is taken again
// with a new birth), and a start removes a named file only when it is still
// that file. A folder made for one file is named as well,
// before its file, and goes once it is empty.
class PartialFiles {
public:
    static PartialFiles& shared();
    // A journal of a test's own.
    explicit PartialFiles(QString journalPath);

    // Whether `path` is a meeting's audio; set once the store is open.
    // Nothing while nobody can tell yet: the file stays and stays named, for
    // a later question or the next start.
    using Keeper = std::function<std::optional<bool>(const QString& path)>;
    void setKeeper(Keeper keeper);

    // A hidden name in the folder of `target`, with its extension (ffmpeg
    // picks its format by it): ".<name>.partial-XXXXXXXX.<ext>". The same
    // disk, so the whole result replaces the target by one rename.
    static QString besideTarget(const QString& target);
    static bool isPartialName(const QString& fileName);
    // Whether `path` lies in the private temporary folder (judged by the
    // real folders, never through a link): a file there is the program's.
    static bool inTemporaryFolder(const QString& path);

    // Names `path` in the journal, made here (empty, exclusively, never
    // through a link) when nothing stands there yet; a caller that made the
    // file itself calls this at once after. Returns whether it is named.
    bool add(const QString& path);
    // Makes `path` as a new empty file and names it; false when anything
    // already stands there or the folder takes no file (nothing is named).
    // The name is in the journal before the file is made: a kill in between
    // leaves a name, never a file nobody names.
    bool makeNew(const QString& path);
    // The same for a new, empty folder (mode 700).
    bool makeFolder(const QString& path);
    // The first of "<name>.<ext>", "<name> (2).<ext>", … that is free in
    // `dir`, made there as by makeNew; nothing when the folder takes no file.
    std::optional<QString> makeFree(const QString& dir, const QString& fileName);
    // The named file `onto` is about to be replaced by the named file `from`
    // of this run (a rename onto it): until renamedOnto, the journal knows
    // `onto` as either file, so an end of the run in between leaves nothing
    // it does not find.
    void renaming(const QString& from, const QString& onto);
    // The named file was replaced by a file of this run (a rename onto it):
    // the journal learns the new one.
    void renamedOnto(const QString& path);
    // The named whole file `staged` is about to take `target`'s place, with
    // the meeting's record saved first as `seconds` long: should the run end
    // between the save and the rename, the next start finishes the rename
    // when the record was saved, and drops the file when it was not.
    void intendsToReplace(const QString& staged, const QString& target, double seconds);
    // The file is whole and has an owner now (a meeting, the user's folder):
    // it is no longer named, and stays.
    void keep(const QString& path);
    // Removes the file and its name when this run names it (a file it did
    // not write is never touched), unless a meeting uses it, it is handed
    // on (handOn), or nobody can tell yet (then both stay). Main thread.
    void discard(const QString& path);
    // The named file is on its way to the road that makes a meeting of it
    // (an import form's confirm): whoever offered it lets go of it with a
    // discard that leaves it, and it stays named until that road keeps it
    // (keep) or lets it go (release). A quit still takes it.
    void handOn(const QString& path);
    // The road the file was handed on to took no meeting of it: it goes as
    // a discard takes it. Nothing for a file not handed on.
    void release(const QString& path);
    // Whether this run names `path`.
    bool names(const QString& path) const;
    // Whether the keeper says a meeting uses `path` as its audio (false
    // before the store is open, true while it cannot tell). Main thread.
    bool keeps(const QString& path) const;

    // The quit, once no work runs any more: every file this run still names.
    // One the keeper cannot tell about yet stays named, with the folder made
    // for it, for the next start.
    QStringList discardAll();
    // The start: every file an earlier run named and left, except a meeting's
    // audio. Only the program's own files are removed: one in the temporary
    // folder or one of the hidden partial names, a regular file with the
    // device and inode the run noted, never through a link (the journal is a
    // file a user can replace). Ends early when `stopped` says so; what is
    // left stays named for the next start. `inUse` stands for the keeper
    // where the keeper cannot be asked (off the main thread).
    QStringList sweepStale(const std::function<bool()>& stopped = {}, const Keeper& inUse = {});

    // A journal larger than this is no journal of ours.
    static constexpr qint64 journalMaxBytes = 1024 * 1024;
    static QString defaultJournalPath();
    // The shared owner forgets what it read and named: the next use reads the
    // journal again (each test case's home is a start of its own).
    static void resetForTesting();

    // Most entries an earlier run's journal is read for: a journal that
    // names more is no journal of ours either.
    static constexpr int journalMaxEntries = 4096;

    struct Entry {
        QString path;
        // Device and inode of the file when the run noted it; 0 when unknown.
        quint64 device = 0;
        quint64 inode = 0;
        // Its birth time in nanoseconds since the epoch; 0 when the file
        // system keeps none or the entry was written by an older edition.
        qint64 birth = 0;
        // Named before it was made (makeNew), and not known yet: the second
        // since the epoch the name was written at; 0 otherwise. Such a file
        // is the program's when it is empty and born no earlier.
        qint64 reserved = 0;
        // The file it was known as before a rename onto it began (renaming);
        // 0 when none.
        quint64 formerDevice = 0;
        quint64 formerInode = 0;
        qint64 formerBirth = 0;
        // A replacement under way (intendsToReplace): the file it replaces,
        // and the length the record was to be saved with.
        QString replaces = {};
        double seconds = 0;
    };
    // The start, before the sweep: the replacements an earlier run left
    // half-way. `wasSaved(entry)` says whether the record was saved: then the
    // file takes its target's place (when it is still the file noted). Ends
    // early when `stopped` says so; what is left stays named for the next
    // start. Any thread. The paths that took their place.
    QStringList finishReplacements(const std::function<bool(const Entry& entry)>& wasSaved, const std::function<bool()>& stopped = {});

private:
    bool make(const QString& path, bool folder);
    void removeLeftCopies() const;
    void loadLocked();
    void writeLocked();
    int indexLocked(const QList<Entry>& list, const QString& path) const;

    QString journal_;
    mutable std::mutex mutex_;
    bool loaded_ = false;
    // Named by earlier runs and not yet swept.
    QList<Entry> stale_;
    // Named by this run.
    QList<Entry> current_;
    // Named by this run and handed on (handOn).
    QSet<QString> handedOn_;
    Keeper keeper_;
};
