#pragma once

#include <QPointer>

#include <memory>

class QNetworkReply;

// Handle of one running backend operation, which may span several requests
// (an upload followed by the start call). cancel() aborts the request in
// flight; the operation then completes once with CloudAPIError::cancelled(),
// possibly from inside cancel() itself. Completions never arrive twice.
class CloudCall {
public:
    void cancel();
    bool isCancelled() const { return cancelled_; }
    bool isFinished() const { return finished_; }

    // Used by CloudAPIService while the operation runs.
    void setCurrentReply(QNetworkReply* reply) { reply_ = reply; }
    // Marks the operation done; returns false when it already was.
    bool finish();

private:
    QPointer<QNetworkReply> reply_;
    bool cancelled_ = false;
    bool finished_ = false;
};

using CloudCallHandle = std::shared_ptr<CloudCall>;
