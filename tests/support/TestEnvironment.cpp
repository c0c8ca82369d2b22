/*
 * Helpers that tie a test to its temporary home and to the running event loop. Files and the log
 * are reached through the process's environment and the program's own paths. Asynchronous work is
 * waited for in waitUntil(), which signIn() uses to turn a callback into a plain result.
 */
#include "support/TestEnvironment.h"

#include "platform/Paths.h"
#include "platform/AppLogger.h"
#include "services/cloud/CloudAuthService.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <optional>

namespace TestEnvironment {

// Looked up at every call, so a test that changes HOME moves what writeFile() writes.
QString home() { return qEnvironmentVariable("HOME"); }

QString readLog()
{
    AppLogger::shared().flush();
    QFile f(Paths::logDir() + QStringLiteral("/app.log"));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

bool waitUntil(const std::function<bool()>& pred, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The condition comes before the deadline, so even a timeout of 0 tests it once.
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents() leaves deleteLater() objects alone when no event loop is running, so
        // they are delivered here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!pred())
            QThread::msleep(2);
    }
    return true;
}

QString installObsidianHandler()
{
    const QString applications = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    QDir().mkpath(applications);
    QFile entry(applications + QStringLiteral("/md.obsidian.desktop"));
    const bool written = entry.open(QIODevice::WriteOnly)
        && entry.write("[Desktop Entry]\nType=Application\nName=Obsidian\nExec=obsidian %u\nMimeType=x-scheme-handler/obsidian;\n") > 0;
    return written ? entry.fileName() : QString();
}

bool signIn(const QString& email, const QString& password)
{
    std::optional<bool> succeeded;
    CloudAuthService::shared().login(email, password, nullptr, [&](CloudResult<void> r) { succeeded = r.ok(); });
    // An empty value means no answer yet, which keeps a refused sign-in apart from a pending one.
    return waitUntil([&] { return succeeded.has_value(); }) && *succeeded;
}

QString writeFile(const QString& relativeToHome, const QByteArray& content)
{
    const QString path = QDir(home()).filePath(relativeToHome);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(content);
    return path;
}

}
