#pragma once

#include "platform/OutsideFile.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

// One Halvora per user session. What decides is an advisory lock (flock) on a
// lock file beside the store, held for the life of the process: the kernel
// drops it when the process ends, however it ends. The holder listens on a
// local socket in the user's private runtime folder; a later process hands its
// arguments (the "halvora://" callback URL, or nothing for a plain reopen) to
// it and exits. Only processes of the same user are listened to, and a
// connection that stays silent is closed after a few seconds.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QString socketPath = defaultSocketPath(), QString lockPath = defaultLockPath(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // $XDG_RUNTIME_DIR/halvora/instance (the folder is created 0700).
    static QString defaultSocketPath();
    // "Halvora.store.lock" in the data folder, beside the store.
    static QString defaultLockPath();
    static constexpr int idleConnectionMs = 5000;

    // Takes the lock unless another process holds it. True when this process
    // is the one instance; the lock stays until the object or process ends.
    bool tryLock();
    bool holdsLock() const { return lockFd_ >= 0; }
    // Why the last tryLock() failed: another process holds the lock, the
    // data folder cannot be written (no lock file, and no store either), or
    // the lock file itself cannot be used (something else than a regular file
    // stands at its path, or it cannot be opened: lockFileRefusal() says which).
    enum class LockFailure { None, HeldByAnother, FolderNotWritable, LockFileUnusable };
    LockFailure lockFailure() const { return lockFailure_; }
    OutsideFile::Refusal lockFileRefusal() const { return lockFileRefusal_; }
    const QString& lockPath() const { return lockPath_; }
    // The folder of the lock file.
    QString lockFolder() const;

    // Tries to reach a running instance and give it the arguments. True when
    // the running instance confirmed; the caller then exits.
    bool handOver(const QStringList& arguments, int timeoutMs = 3000);
    // The same for an instance that holds the lock but may still be starting
    // (not yet listening, or busy before its event loop runs): tries again
    // until it answers or `timeoutMs` have passed.
    bool handOverWhileStarting(const QStringList& arguments, int timeoutMs);
    // Starts listening, replacing a socket left behind by a crashed process.
    bool listen();
    bool isListening() const;
    // Something else than a socket stands at the socket's path (a folder):
    // nobody can listen there, so no later start can hand anything over.
    bool socketPathBlocked() const;
    // The path where this process's instance could not listen for that
    // reason, while that instance lives; empty when it listens, or failed
    // for another.
    static QString blockedSocketPath();
    QString socketPath() const { return socketPath_; }

    // What one line from a second process asks for: "reopen", or "open "
    // followed by a URL; any other line asks for nothing.
    struct Message {
        enum class Kind { None, Reopen, OpenUrl };
        Kind kind = Kind::None;
        QString url;
    };
    static Message readMessage(const QByteArray& line);

signals:
    // A second start without arguments: the platform's "reopen".
    void reopenRequested();
    // A second start with a URL (the URL is never logged: it carries tokens).
    void urlReceived(const QString& url);

private:
    void acceptConnection();
    QString socketPath_;
    QString lockPath_;
    int lockFd_ = -1;
    LockFailure lockFailure_ = LockFailure::None;
    OutsideFile::Refusal lockFileRefusal_ = OutsideFile::Refusal::none;
    QLocalServer* server_ = nullptr;
};
