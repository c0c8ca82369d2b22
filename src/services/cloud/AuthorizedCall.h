#pragma once

#include "services/cloud/CloudAuthService.h"
#include "services/cloud/CloudResult.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

// One backend call with the sign-in's rule for an expired token: a 401 answer
// refreshes the session once and repeats the call with the new token; any
// other outcome, and the repeat's outcome whatever it is, goes to `done`.
// Without a token after the refresh the answer is unauthorized. `done` is
// dropped once `context` is destroyed.
namespace AuthorizedCall {

template <typename T>
using Call = std::function<void(const QString& token, std::function<void(CloudResult<T>)> answer)>;

template <typename T>
void run(const QString& token, QObject* context, Call<T> call, std::function<void(CloudResult<T>)> done,
    CloudAuthService& auth = CloudAuthService::shared())
{
    // Without a context the answer is always wanted.
    auto alive = [guard = QPointer<QObject>(context), hadContext = context != nullptr] { return !hadContext || guard; };
    auto shared = std::make_shared<Call<T>>(std::move(call));
    (*shared)(token, [token, alive, context, shared, done = std::move(done), &auth](CloudResult<T> first) mutable {
        if (!alive())
            return;
        if (first || !first.error().is(CloudAPIError::Kind::Unauthorized))
            return done(std::move(first));
        auth.refreshAndGetToken(context, [alive, shared, done = std::move(done)](CloudResult<QString> fresh) mutable {
            if (!alive())
                return;
            if (!fresh)
                return done(CloudAPIError::unauthorized());
            (*shared)(fresh.value(), [alive, done = std::move(done)](CloudResult<T> second) {
                if (alive())
                    done(std::move(second));
            });
        }, token);
    });
}
}
