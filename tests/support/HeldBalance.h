#pragma once

#include "support/FakeBackend.h"
#include "support/HeldAnswer.h"

// The balance answer waits on the fake backend's thread until the test lets it go.
class HeldBalance : public HeldAnswer {
public:
    explicit HeldBalance(FakeBackend& fake, qint64 cents = 5000)
        : HeldAnswer(fake, QStringLiteral("/api/balance"), FakeBackend::Reply::json({{"balance_cents", cents}}))
    {
    }
};
