#pragma once

#include "platform/LegacyKeychain.h"

#include <functional>
#include <memory>

class QThread;

// LegacyKeychain over QtKeychain (the Secret Service or KWallet on Linux).
// Its jobs run on a thread of their own: the first one loads the secret
// store's library, or tries each of its names and then asks D-Bus for
// KWallet, which held the main thread for 40 to 130 ms on a busy machine,
// right after the main window showed. Answers come back on the thread that
// asked.
class QtLegacyKeychain final : public LegacyKeychain {
public:
    QtLegacyKeychain();
    ~QtLegacyKeychain() override;

    void read(const QString& account, QObject* context, ReadDone done) override;
    void remove(const QString& account) override;

    // How long the end waits for a job still running (a secret store that
    // hangs): past it the thread is left to the process's end.
    static constexpr int endWaitMs = 2000;

private:
    // Runs work on the keychain's thread, started at the first job.
    void onKeychainThread(std::function<void()> work);

    std::unique_ptr<QThread> thread_;
    QObject* home_ = nullptr;
};
