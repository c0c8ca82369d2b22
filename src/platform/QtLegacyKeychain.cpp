#include "platform/QtLegacyKeychain.h"

#include "core/FutureContinuation.h"

#include <QPromise>
#include <QThread>

#include <qt6keychain/keychain.h>

namespace {
using Answer = std::optional<QByteArray>;

// The answer of one read, given once: a job that ends without answering
// (its thread ended first) answers that nothing was read.
struct PendingAnswer {
    QPromise<Answer> promise;
    bool given = false;

    PendingAnswer() { promise.start(); }
    ~PendingAnswer() { give(std::nullopt); }
    void give(Answer value)
    {
        if (given)
            return;
        given = true;
        promise.addResult(std::move(value));
        promise.finish();
    }
};
}

QtLegacyKeychain::QtLegacyKeychain() = default;

QtLegacyKeychain::~QtLegacyKeychain()
{
    if (!thread_)
        return;
    thread_->quit();
    if (!thread_->wait(endWaitMs)) {
        // A job in a call that never returns keeps its thread; destroying it
        // now would end the process.
        (void)thread_.release();
    }
}

void QtLegacyKeychain::onKeychainThread(std::function<void()> work)
{
    if (!thread_) {
        thread_ = std::make_unique<QThread>();
        thread_->setObjectName(QStringLiteral("Keychain"));
        home_ = new QObject();
        home_->moveToThread(thread_.get());
        QObject::connect(thread_.get(), &QThread::finished, home_, &QObject::deleteLater);
        thread_->start();
    }
    QMetaObject::invokeMethod(home_, std::move(work), Qt::QueuedConnection);
}

void QtLegacyKeychain::read(const QString& account, QObject* context, ReadDone done)
{
    auto answer = std::make_shared<PendingAnswer>();
    // The watcher belongs to the context: once that is gone, nothing is
    // called. Without a context the answer is always given.
    FutureContinuation::onFinished(answer->promise.future(), context, [done = std::move(done)](const Answer& value) { done(value); });
    onKeychainThread([account, answer] {
        auto* job = new QKeychain::ReadPasswordJob(service());
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        job->setKey(account);
        QObject::connect(job, &QKeychain::Job::finished, [answer](QKeychain::Job* finished) {
            auto* reader = static_cast<QKeychain::ReadPasswordJob*>(finished);
            answer->give(reader->error() == QKeychain::NoError ? Answer(reader->binaryData()) : std::nullopt);
        });
        job->start();
    });
}

void QtLegacyKeychain::remove(const QString& account)
{
    onKeychainThread([account] {
        auto* job = new QKeychain::DeletePasswordJob(service());
        job->setAutoDelete(true);
        job->setKey(account);
        job->start();
    });
}
