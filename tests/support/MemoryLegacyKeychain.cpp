/*
 * Reads are answered from a map through a zero timer, with the value held when read() was called,
 * so a later remove() does not change a pending answer.
 */
#include "support/MemoryLegacyKeychain.h"

#include <QPointer>
#include <QTimer>

void MemoryLegacyKeychain::read(const QString& account, QObject* context, ReadDone done)
{
    ++reads_;
    if (unresponsive_)
        return;
    std::optional<QByteArray> value;
    if (items_.contains(account))
        value = items_.value(account);
    QPointer<QObject> guard(context);
    const bool hadContext = context != nullptr;
    QTimer::singleShot(0, [guard, hadContext, value, done = std::move(done)] {
        // A context destroyed in the meantime drops the answer; a null one never does.
        if (hadContext && !guard)
            return;
        done(value);
    });
}

void MemoryLegacyKeychain::remove(const QString& account)
{
    removed_ << account;
    items_.remove(account);
}
