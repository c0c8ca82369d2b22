#pragma once

#include <QString>

#include <functional>

// Every test process runs in a temporary HOME with its own XDG folders, set up
// by the shared main() before any Qt application object exists.
namespace TestEnvironment {
QString home();
// Reads the application log back (after AppLogger::flush()).
QString readLog();
// Runs the event loop until pred() is true or timeoutMs of wall time passed.
// For real asynchronous work (processes, sockets); timed behaviour of the
// program itself is driven through ManualClock instead.
bool waitUntil(const std::function<bool()>& pred, int timeoutMs = 10000);
// Writes a file (creating folders); returns its absolute path.
QString writeFile(const QString& relativeToHome, const QByteArray& content);
// Installs a desktop entry of a program that takes "obsidian:" addresses in
// the user's applications folder; returns its path, empty when it could not
// be written.
QString installObsidianHandler();
// Signs the application in (CloudAuthService::shared()) with the fake
// backend's test account and waits for the answer; whether it succeeded.
bool signIn(const QString& email = QStringLiteral("anna@example.com"), const QString& password = QStringLiteral("geheim123"));
}
