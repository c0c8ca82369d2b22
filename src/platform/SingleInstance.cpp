#include "platform/SingleInstance.h"

#include "platform/AppLogger.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/WritableOwnFile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {
constexpr auto kLogSource = "Halvora/SingleInstance";
// A callback URL is short; anything much longer is not ours.
constexpr qint64 kMaxMessage = 64 * 1024;
const QByteArray kReopen = QByteArrayLiteral("reopen");
const QByteArray kOpenPrefix = QByteArrayLiteral("open ");
const QByteArray kAck = QByteArrayLiteral("ok\n");
// The lock file holds nothing; one of any size is no lock file of ours.
constexpr qint64 kMaxLockFile = 1024 * 1024;

// Where this process could not listen because something else stands there.
QString g_blockedSocketPath;

bool peerIsSameUser(QLocalSocket* socket)
{
    struct ucred cred {};
    socklen_t len = sizeof(cred);
    if (getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == getuid();
}
}

SingleInstance::SingleInstance(QString socketPath, QString lockPath, QObject* parent)
    : QObject(parent)
    , socketPath_(std::move(socketPath))
    , lockPath_(std::move(lockPath))
{
}

SingleInstance::~SingleInstance()
{
    if (g_blockedSocketPath == socketPath_)
        g_blockedSocketPath.clear();
    if (server_)
        server_->close();
    if (lockFd_ >= 0)
        ::close(lockFd_); // releases the lock
}

QString SingleInstance::defaultLockPath() { return Paths::dataDir() + QStringLiteral("/Halvora.store.lock"); }

QString SingleInstance::lockFolder() const { return QFileInfo(lockPath_).absolutePath(); }

bool SingleInstance::tryLock()
{
    if (lockFd_ >= 0)
        return true;
    const QString folder = lockFolder();
    Paths::ensurePrivateDir(folder);
    // A lock file left from an earlier start may still open in a folder that
    // no longer takes writes; the store beside it could not be written either.
    if (::access(QFile::encodeName(folder).constData(), W_OK) != 0) {
        AppLogger::shared().error(QStringLiteral("Data folder not writable, no single-instance lock at '%1': %2")
                                      .arg(lockPath_, QString::fromLocal8Bit(strerror(errno))),
            kLogSource);
        lockFailure_ = LockFailure::FolderNotWritable;
        return false;
    }
    // The lock file is ours, but anyone can put something else in its place.
    WritableOwnFile file(lockPath_, kMaxLockFile, O_RDWR);
    if (!file.isOpen()) {
        AppLogger::shared().error(QStringLiteral("Lock file not usable '%1': %2").arg(lockPath_, file.problem()), kLogSource);
        lockFailure_ = file.refusal() == OutsideFile::Refusal::missing ? LockFailure::FolderNotWritable : LockFailure::LockFileUnusable;
        lockFileRefusal_ = file.refusal();
        return false;
    }
    const int fd = file.release();
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        lockFailure_ = LockFailure::HeldByAnother;
        return false;
    }
    lockFd_ = fd;
    lockFailure_ = LockFailure::None;
    return true;
}

QString SingleInstance::defaultSocketPath()
{
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QFileInfo(runtime).isDir())
        runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QString dir = runtime + QStringLiteral("/halvora");
    Paths::ensurePrivateDir(dir);
    return dir + QStringLiteral("/instance");
}

bool SingleInstance::handOver(const QStringList& arguments, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray message = kReopen;
    for (const QString& arg : arguments) {
        // One line per message: a URL with a line break in it is not one we sent out.
        if (arg.contains(QLatin1Char('\n')) || arg.contains(QLatin1Char('\r')))
            continue;
        if (arg.contains(QLatin1Char(':'))) {
            message = kOpenPrefix + arg.toUtf8();
            break;
        }
    }
    socket.write(message + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    return socket.readLine() == kAck;
}

bool SingleInstance::handOverWhileStarting(const QStringList& arguments, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // The first instance cannot listen where something else stands: it
        // will never answer, however long we wait.
        if (socketPathBlocked())
            return false;
        if (handOver(arguments, int(std::max<qint64>(deadline.remainingTime(), 1))))
            return true;
        // Not listening yet: the first instance is still on its way up.
        QThread::msleep(50);
    }
    return false;
}

bool SingleInstance::listen()
{
    if (!server_) {
        server_ = new QLocalServer(this);
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        connect(server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnection);
    }
    if (server_->listen(socketPath_))
        return true;
    // A socket file without a listener is what a crashed instance leaves behind.
    QLocalServer::removeServer(socketPath_);
    if (server_->listen(socketPath_))
        return true;
    AppLogger::shared().warning(QStringLiteral("Single-instance socket unavailable: %1").arg(server_->errorString()), kLogSource);
    if (socketPathBlocked())
        g_blockedSocketPath = socketPath_;
    return false;
}

bool SingleInstance::socketPathBlocked() const
{
    struct stat st {};
    return ::lstat(QFile::encodeName(socketPath_).constData(), &st) == 0 && !S_ISSOCK(st.st_mode);
}

QString SingleInstance::blockedSocketPath() { return g_blockedSocketPath; }

bool SingleInstance::isListening() const { return server_ && server_->isListening(); }

SingleInstance::Message SingleInstance::readMessage(const QByteArray& line)
{
    const QByteArray text = line.trimmed();
    if (text == kReopen)
        return {Message::Kind::Reopen, {}};
    if (text.startsWith(kOpenPrefix))
        return {Message::Kind::OpenUrl, QString::fromUtf8(text.mid(kOpenPrefix.size()))};
    return {};
}

void SingleInstance::acceptConnection()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (!peerIsSameUser(socket)) {
            AppLogger::shared().warning(QStringLiteral("Single-instance: connection of another user refused"), kLogSource);
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QPointer<QLocalSocket> guard(socket);
        // A peer that connects and says nothing must not hold a socket forever.
        Clock::shared().singleShot(idleConnectionMs, socket, [guard] {
            if (guard && guard->state() != QLocalSocket::UnconnectedState)
                guard->abort();
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, guard] {
            if (!guard)
                return;
            if (!guard->canReadLine()) {
                if (guard->bytesAvailable() > kMaxMessage)
                    guard->abort();
                return;
            }
            const Message message = readMessage(guard->readLine(kMaxMessage));
            guard->write(kAck);
            guard->flush();
            guard->disconnectFromServer();
            if (message.kind == Message::Kind::Reopen)
                emit reopenRequested();
            else if (message.kind == Message::Kind::OpenUrl)
                emit urlReceived(message.url);
        });
    }
}
