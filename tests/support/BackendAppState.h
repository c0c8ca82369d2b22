#pragma once

#include "app/AppState.h"
#include "support/CollectingNotifications.h"
#include "support/FakeBackend.h"
#include "support/IdleRecorder.h"

#include <QString>

#include <memory>

// The application's state beside the fake backend, with Anna's account
// there and the notifications collected: what the import and upload tests
// start from. openState() makes the state once the test's clock stands;
// closeState() ends it before that clock goes.
struct BackendAppState {
    FakeBackend fake;
    CollectingNotifications notes;
    std::unique_ptr<AppState> state;

    BackendAppState()
    {
        fake.exportAsBackendURL();
        fake.addAccount(QStringLiteral("anna@example.com"), QStringLiteral("geheim123"), QStringLiteral("user-7"));
    }
    ~BackendAppState() { closeState(); }

    void openState()
    {
        NotificationService::setShared(&notes);
        state = std::make_unique<AppState>(std::make_unique<IdleRecorder>());
    }
    void closeState()
    {
        state.reset();
        NotificationService::setShared(nullptr);
    }
};
