#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// The generic-password items an earlier version kept its cloud session in
// (service "de.brisel.halvora.cloud"). They are only read once to move that
// session into the session file, and deleted at every sign-out.
class LegacyKeychain {
public:
    using ReadDone = std::function<void(std::optional<QByteArray>)>;
    virtual ~LegacyKeychain() = default;

    static QString service() { return QStringLiteral("de.brisel.halvora.cloud"); }

    // Reads one item; done(nullopt) when it is missing or unreadable. May
    // never answer when the secret store hangs: callers bound the wait.
    // done is dropped once context is destroyed.
    virtual void read(const QString& account, QObject* context, ReadDone done) = 0;
    // Deletes one item; the outcome is not reported.
    virtual void remove(const QString& account) = 0;

    // The system's keychain (QtKeychain on the Secret Service) unless a test
    // installed a stand-in with setShared().
    static LegacyKeychain& shared();
    static void setShared(LegacyKeychain* keychain);
};
