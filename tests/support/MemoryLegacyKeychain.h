#pragma once

#include "platform/LegacyKeychain.h"

#include <QMap>
#include <QStringList>

// An in-memory keychain for tests, installed for the lifetime of the object.
// Reads answer from the event loop; setUnresponsive(true) makes them never
// answer, as a hanging secret store would.
class MemoryLegacyKeychain final : public LegacyKeychain {
public:
    MemoryLegacyKeychain() { LegacyKeychain::setShared(this); }
    ~MemoryLegacyKeychain() override { LegacyKeychain::setShared(nullptr); }

    void read(const QString& account, QObject* context, ReadDone done) override;
    void remove(const QString& account) override;

    void set(const QString& account, const QByteArray& value) { items_.insert(account, value); }
    bool contains(const QString& account) const { return items_.contains(account); }
    QStringList accounts() const { return items_.keys(); }
    void setUnresponsive(bool on) { unresponsive_ = on; }
    QStringList removed() const { return removed_; }
    int reads() const { return reads_; }

private:
    QMap<QString, QByteArray> items_;
    QStringList removed_;
    bool unresponsive_ = false;
    int reads_ = 0;
};
