#pragma once

#include "app/AppState.h"
#include "app/pipeline/TranscriptionPipeline.h"
#include "models/Transcription.h"
#include "support/AudioTestUtil.h"
#include "support/IdleRecorder.h"
#include "support/SignedInFixture.h"
#include "support/TestEnvironment.h"
#include "support/ui/ShowActive.h"
#include "views/mainwindow/transcription/TranscriptionDetailView.h"

#include <QAbstractButton>

#include <memory>

// One meeting's real detail screen, shown and active, beside the fake
// backend with Anna signed in.
class DetailScreenFixture : public SignedInFixture {
protected:
    std::unique_ptr<TranscriptionDetailView> view;

    void SetUp() override
    {
        SignedInFixture::SetUp();
        if (HasFatalFailure())
            return;
        appState = std::make_unique<AppState>(std::make_unique<IdleRecorder>());
    }
    void TearDown() override
    {
        view.reset();
        SignedInFixture::TearDown();
    }

    void open(const std::shared_ptr<Transcription>& t)
    {
        view = std::make_unique<TranscriptionDetailView>(t, *appState);
        ASSERT_TRUE(UiTest::showActive(*view, {960, 680}));
    }

    QAbstractButton* shownButton(const QString& name) const
    {
        auto* b = view->findChild<QAbstractButton*>(name);
        return b && b->isVisible() ? b : nullptr;
    }

    // Runs the meeting's job until it left the pipeline, letting the driver's
    // pauses pass on the manual clock.
    bool runToEnd(const std::shared_ptr<Transcription>& t)
    {
        return TestEnvironment::waitUntil([&] {
            clock.advance(5000);
            return !appState->isQueuedOrActive(t) && t->statusRaw() != QLatin1String("failed")
                && !appState->pipeline().transcriptions().isWaiting(t->id());
        }, 20000);
    }
};

// The same with a two-second recording in the home for the meetings a test
// makes, and the fake backend's log cleared of what the start asked.
class DetailScreenRecordingFixture : public DetailScreenFixture {
protected:
    QString audio;

    void SetUp() override
    {
        DetailScreenFixture::SetUp();
        if (HasFatalFailure())
            return;
        audio = AudioTestUtil::makeAudio(AudioTestUtil::home(QStringLiteral("Aufnahmen/Kundentermin.m4a")),
            QStringLiteral("sine=frequency=440:duration=2"));
        fake.clearLog();
    }
};
