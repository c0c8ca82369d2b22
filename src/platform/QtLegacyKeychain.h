#pragma once

#include "platform/LegacyKeychain.h"

// LegacyKeychain over QtKeychain (the Secret Service or KWallet on Linux).
class QtLegacyKeychain final : public LegacyKeychain {
public:
    void read(const QString& account, QObject* context, ReadDone done) override;
    void remove(const QString& account) override;
};
