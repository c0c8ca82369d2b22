#include "platform/QtLegacyKeychain.h"

#include <QPointer>

#include <qt6keychain/keychain.h>

void QtLegacyKeychain::read(const QString& account, QObject* context, ReadDone done)
{
    auto* job = new QKeychain::ReadPasswordJob(service());
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(account);
    QPointer<QObject> guard(context);
    const bool hadContext = context != nullptr;
    QObject::connect(job, &QKeychain::Job::finished, [guard, hadContext, done = std::move(done)](QKeychain::Job* finished) {
        if (hadContext && !guard)
            return;
        auto* reader = static_cast<QKeychain::ReadPasswordJob*>(finished);
        if (reader->error() != QKeychain::NoError)
            return done(std::nullopt);
        done(reader->binaryData());
    });
    job->start();
}

void QtLegacyKeychain::remove(const QString& account)
{
    auto* job = new QKeychain::DeletePasswordJob(service());
    job->setAutoDelete(true);
    job->setKey(account);
    job->start();
}
