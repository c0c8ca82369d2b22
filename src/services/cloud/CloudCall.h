#pragma once

#include <QPointer>

#include <functional>
#include <memory>

class QNetworkReply;

// Handle of one running backend operation, which may span several requests
// (an upload followed by the start call). cancel() aborts the request in
// flight; the operation then completes once with CloudAPIError::cancelled(),
// possibly from inside cancel() itself. Completions never arrive twice.
class CloudCall {
public:
    void cancel();
    // Gives up on the answer as cancel() does; the operation completes with
    // a time-out, not a cancellation.
    void timeOut();
    bool isCancelled() const { return cancelled_; }
    bool hasTimedOut() const { return timedOut_; }
    bool isFinished() const { return finished_; }

    // Told when the request the backend charges for (a job's start) goes
    // out: whoever runs the operation may then wait for its answer rather
    // than cancel it, since the job it makes runs and is charged either way.
    void setOnChargedRequestSent(std::function<void()> fn) { onChargedRequestSent_ = std::move(fn); }

    // Used by CloudAPIService while the operation runs.
    void setCurrentReply(QNetworkReply* reply) { reply_ = reply; }
    void chargedRequestSent()
    {
        if (onChargedRequestSent_)
            onChargedRequestSent_();
    }
    // Marks the operation done; returns false when it already was.
    bool finish();

private:
    QPointer<QNetworkReply> reply_;
    bool cancelled_ = false;
    bool timedOut_ = false;
    bool finished_ = false;
    std::function<void()> onChargedRequestSent_;
};

using CloudCallHandle = std::shared_ptr<CloudCall>;
