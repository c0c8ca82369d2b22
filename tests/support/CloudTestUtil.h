#pragma once

#include "services/cloud/CloudAPIService.h"
#include "services/cloud/CloudAuthService.h"
#include "services/cloud/CloudResult.h"
#include "support/CapturingUrlOpener.h"
#include "support/FakeBackend.h"
#include "support/FakeHostedAuth.h"
#include "support/MemoryLegacyKeychain.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

// Runs one asynchronous backend operation to its completion:
//   auto r = awaitCloud<qint64>([&](auto done) { return api.getBalance(token, nullptr, done); });
template <typename T, typename Start>
CloudResult<T> awaitCloud(Start start, int timeoutMs = 15000)
{
    std::optional<CloudResult<T>> out;
    int calls = 0;
    start(std::function<void(CloudResult<T>)>([&](CloudResult<T> r) {
        ++calls;
        out.emplace(std::move(r));
    }));
    const bool finished = TestEnvironment::waitUntil([&] { return out.has_value(); }, timeoutMs);
    if (!finished) {
        ADD_FAILURE() << "backend operation did not complete";
        return CloudAPIError::networkError(QStringLiteral("test: no completion"));
    }
    EXPECT_EQ(calls, 1);
    return *out;
}

// The sign-in as a user meets it: the backend and the hosted sign-in service
// on 127.0.0.1, a browser that only records what it is handed, an empty legacy
// keychain, and a client with its session on top. Fixtures derive from it and
// call startSignInServices() in SetUp.
struct CloudSignInRig {
    FakeBackend backend;
    FakeHostedAuth hosted;
    CapturingUrlOpener browser;
    MemoryLegacyKeychain keychain;
    std::unique_ptr<CloudAPIService> api;
    std::unique_ptr<CloudAuthService> auth;

    // Sessions the hosted service gives out are accepted by the backend.
    void startSignInServices()
    {
        hosted.exportAsAuthService();
        hosted.setSessionTokens(backend.accessToken(), backend.refreshToken());
        api = std::make_unique<CloudAPIService>(backend.baseURL());
        auth = std::make_unique<CloudAuthService>(api.get());
    }
};
