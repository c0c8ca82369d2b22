/*
 * Asks the desktop's file manager over the session bus to show a file, and opens the file's folder
 * instead when the bus does not answer, is not connected or returns an error. The call is built
 * first and sent only once the state of the bus is known, so reveal itself reports no outcome.
 */
#include "platform/FileRevealer.h"

#include "platform/SessionBusProbe.h"
#include "platform/UrlOpener.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QUrl>

namespace FileRevealer {

void reveal(const QString& path)
{
    const QUrl file = QUrl::fromLocalFile(path);
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of addresses and a startup id, which stays empty here.
    call << QStringList {file.toString(QUrl::FullyEncoded)} << QString();
    SessionBusProbe::whenKnown(QCoreApplication::instance(), [call, folder](bool answers) {
        if (!answers) {
            UrlOpener::shared().open(folder);
            return;
        }
        const QDBusConnection bus = SessionBusProbe::connection();
        if (!bus.isConnected()) {
            UrlOpener::shared().open(folder);
            return;
        }
        // Asked without waiting: a file manager that is slow to answer (or is
        // started by the bus for this call) must not hold the window.
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000), QCoreApplication::instance());
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [folder](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            // A time-out after 2000 ms is an error as well, so a slow file manager also leads to
            // the folder being opened.
            if (w->isError())
                UrlOpener::shared().open(folder);
        });
    });
}
}
