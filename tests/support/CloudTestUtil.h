#pragma once

#include "services/CloudResult.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>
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
