#pragma once

#include "app/AppState.h"
#include "support/FakeBackend.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>

// Anna signed in at the fake backend on 127.0.0.1 with 50 € on her account,
// on the test's manual clock. The application's state is the test's to make
// (it is ended before the clock goes).
class SignedInFixture : public ::testing::Test {
protected:
    ManualClock clock;
    ManualClock::Scope scope {clock};
    FakeBackend fake;
    std::unique_ptr<AppState> appState;

    void SetUp() override
    {
        fake.exportAsBackendURL();
        fake.addAccount(QStringLiteral("anna@example.com"), QStringLiteral("geheim123"), QStringLiteral("user-7"));
        fake.setBalanceCents(5000);
        ASSERT_TRUE(TestEnvironment::signIn());
    }
    void TearDown() override { appState.reset(); }
};
