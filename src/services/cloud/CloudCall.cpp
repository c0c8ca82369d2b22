/*
 * Moves one operation through its flags: a finished or cancelled call ignores later cancels and
 * time-outs, and only the first finish() returns true.
 */
#include "services/cloud/CloudCall.h"

#include <QNetworkReply>

void CloudCall::cancel()
{
    if (finished_ || cancelled_)
        return;
    cancelled_ = true;
    if (reply_)
        reply_->abort();
}

void CloudCall::timeOut()
{
    if (finished_ || cancelled_)
        return;
    // Set before cancel(), because abort() can complete the operation at once and
    // lowerLevelFailure() then reads this flag.
    timedOut_ = true;
    cancel();
}

bool CloudCall::finish()
{
    if (finished_)
        return false;
    finished_ = true;
    reply_ = nullptr;
    return true;
}
