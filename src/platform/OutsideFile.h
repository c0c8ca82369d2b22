#pragma once

#include <QFile>
#include <QString>

// A file read from a folder the program does not own (calendars, a Voice Memos
// folder, a list the user picked). Such a folder may hold a FIFO, a device or
// a file of gigabytes under any name: opening a FIFO for reading waits for a
// writer, and reading a huge file costs minutes. So a file is opened only when
// it is a regular file of at most the size its caller expects, and the open
// itself cannot block. The check is made again on the opened descriptor, so a
// file swapped after the first look is refused as well.
class OutsideFile {
public:
    enum class Refusal { none, missing, notRegular, tooLarge, unreadable };

    OutsideFile(const QString& path, qint64 maxBytes);
    OutsideFile(const OutsideFile&) = delete;
    OutsideFile& operator=(const OutsideFile&) = delete;

    const QString& path() const { return path_; }
    bool isOpen() const { return refusal_ == Refusal::none; }
    Refusal refusal() const { return refusal_; }
    // Why the file was not opened, for the log: "not a regular file (FIFO)",
    // "4096 MB, more than 512 MB", or the system's error.
    QString problem() const;
    // The same words for any refusal, shared with WritableOwnFile.
    static QString describe(Refusal refusal, unsigned mode, int error, qint64 size, qint64 maxBytes);
    // Logs a refusal as "<what> skipped: <problem>: <path>"; a missing file is
    // no news and is not logged.
    void logRefusal(const QString& what, const char* logSource) const;
    // Open for reading when isOpen().
    QFile& file() { return file_; }
    // A QFile of its own on the opened file (a duplicate of the descriptor,
    // read from the start) for whoever outlives this door: a network body,
    // a player. nullptr when not open.
    QFile* handOver(QObject* parent = nullptr) const;
    qint64 size() const { return size_; }
    // Copies the opened file into the new file `to` (created 0600, never
    // replacing one); false with the reason in `error`. It ends on its
    // work's stop (WorkStop::current()), its partial copy removed.
    bool copyTo(const QString& to, QString* error);
    // The same into `to`, the new empty file the caller made for the copy
    // (named in the journal of partial files before it was made, so a kill
    // during a long copy leaves nothing the next start does not find). Never
    // through a link, never into a file that holds anything; a failed copy
    // is left to the caller's discard.
    bool copyInto(const QString& to, QString* error);

private:
    bool copyBytes(QFile& out, QString* error);
    void refuse(Refusal refusal, unsigned mode = 0, int error = 0);

    QString path_;
    qint64 maxBytes_ = 0;
    Refusal refusal_ = Refusal::none;
    unsigned mode_ = 0;
    int error_ = 0;
    qint64 size_ = 0;
    QFile file_;
};
