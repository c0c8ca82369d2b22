#pragma once

#include "platform/OutsideFile.h"

#include <QByteArray>
#include <QString>

// A file of the program's own that a user or a sync tool can replace (the
// settings, the log, the instance lock), opened for writing. What stands at
// its path may be a FIFO, a device, a socket or a file of gigabytes: opening
// a FIFO for writing waits for a reader, a device acts on what is written. So
// it is opened only as a regular file of at most the size its caller expects,
// created with `createMode` when missing, and the open itself cannot block;
// the check is made again on the opened descriptor.
class WritableOwnFile {
public:
    using Refusal = OutsideFile::Refusal;

    // extraFlags: O_APPEND, O_RDWR (in place of write-only); never O_TRUNC.
    WritableOwnFile(const QString& path, qint64 maxBytes, int extraFlags = 0, unsigned createMode = 0600);
    ~WritableOwnFile();
    WritableOwnFile(const WritableOwnFile&) = delete;
    WritableOwnFile& operator=(const WritableOwnFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    Refusal refusal() const { return refusal_; }
    // The system's error behind a refusal (missing, unreadable), else 0.
    int error() const { return error_; }
    // Why the file was not opened, for the log, in OutsideFile's words.
    QString problem() const;
    qint64 size() const { return size_; }
    int descriptor() const { return fd_; }
    // Hands the open descriptor to the caller, who closes it.
    int release();

    // How a replacement is made.
    struct Replacement {
        // The new file's mode before the umask.
        unsigned createMode = 0600;
        // A regular file that stood at the path hands on its permissions
        // (a note the user opened up); a link or a device never does.
        bool keepModeOfRegularFile = false;
        // Synced to the disk, with its folder, before and after the rename:
        // a power cut leaves the old content or the new, never none.
        bool durable = true;
        // The temporary file is named in the journal of partial files while
        // it is written (PartialFiles::besideTarget): a quit that cannot wait
        // for it, or a kill, leaves nothing the next start does not find.
        // Never for the journal itself.
        bool journaled = false;
    };
    // Puts `bytes` at `path` as a new regular file: written into a temporary
    // file made beside it with O_EXCL, then renamed over whatever stood at
    // the path. What stood there is never opened: a FIFO or a link is
    // replaced, not written through; a folder stays and the write fails.
    // The system's error number on failure, 0 on success.
    static int replaceFile(const QString& path, const QByteArray& bytes, const Replacement& how);
    // The bytes the temporary file's name adds to the name it replaces (its
    // dot, tag and suffix): a name that leaves this much room within a file
    // system's limit can be replaced.
    static qsizetype temporaryNameAddedBytes(const Replacement& how);
    // The same as a file of the user's alone (0600), durable; false with the
    // system's words in `error`.
    static bool replace(const QString& path, const QByteArray& bytes, QString* error);

private:
    QString path_;
    qint64 maxBytes_ = 0;
    int fd_ = -1;
    Refusal refusal_ = Refusal::none;
    unsigned mode_ = 0;
    int error_ = 0;
    qint64 size_ = 0;
};
