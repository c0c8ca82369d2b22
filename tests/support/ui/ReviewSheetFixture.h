/*
 * Gives a test a shown window, an application state with an idle recorder, and helpers that put
 * people and companies into the shared store. A test inserts what the pickers need, then calls
 * open() to get the sheet over the window. The store is reached through a singleton, so dropping
 * the state in TearDown() does not by itself remove what was inserted.
 */
#pragma once

#include "app/AppState.h"
#include "models/Customer.h"
#include "models/StoredParticipant.h"
#include "platform/AppLogger.h"
#include "services/store/DatabaseService.h"
#include "support/AudioTestUtil.h"
#include "support/IdleRecorder.h"
#include "support/TestEnvironment.h"
#include "views/review/PostRecordingReviewSheet.h"

#include <QApplication>
#include <QSize>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// The form after a recording, opened over a shown window of its own, with
// the people and companies a test stores for its pickers.
class ReviewSheetFixture : public ::testing::Test {
protected:
    QWidget window;
    std::unique_ptr<AppState> state;

    void SetUp() override
    {
        window.resize(1000, 700);
        window.show();
        state = std::make_unique<AppState>(std::make_unique<IdleRecorder>());
    }
    void TearDown() override { state.reset(); }

    PostRecordingReviewSheet* open(QSize size = QSize(920, 620))
    {
        auto* sheet = PostRecordingReviewSheet::present(*state, &window);
        // Resizing after present() lets the asked size win over the one the sheet opened with; the
        // event pass then settles the layout before the test reads it.
        sheet->resize(size);
        QApplication::processEvents();
        return sheet;
    }
    static QString log()
    {
        // Lines still waiting in the logger would otherwise be absent from the text read back.
        AppLogger::shared().flush();
        return TestEnvironment::readLog();
    }

    static DatabaseService& db() { return DatabaseService::shared(); }

    // A second of sound where the recorder leaves its recordings.
    static QString makeWav(const QString& name)
    {
        return AudioTestUtil::makeAudio(AudioTestUtil::home(QStringLiteral(".local/share/Halvora/") + name),
            QStringLiteral("sine=frequency=440:duration=1"));
    }
    static std::shared_ptr<StoredParticipant> person(const QString& name, Customer* company = nullptr)
    {
        auto p = StoredParticipant::create(name, std::nullopt, std::nullopt, company);
        db().modelContext().insert(p);
        return p;
    }
    static std::shared_ptr<Customer> company(const QString& name)
    {
        auto c = Customer::create(name);
        db().modelContext().insert(c);
        return c;
    }
    static std::vector<std::shared_ptr<StoredParticipant>> storedPeople(const QString& name)
    {
        // The name must match exactly, and namesakes all come back, so the size of the result
        // reveals a duplicate.
        return db().modelContext().fetch<StoredParticipant>([&](const StoredParticipant& p) { return p.name() == name; });
    }
};
