// The export tab on screen: what shows with and without a target, and how it
// looks in both languages and appearances.
#include "app/AppState.h"
#include "core/SettingsKeys.h"
#include "models/Transcription.h"
#include "platform/NotificationService.h"
#include "platform/UserDefaults.h"
#include "presentation/ExportViewModel.h"
#include "services/store/DatabaseService.h"
#include "support/CollectingNotifications.h"
#include "support/IdleRecorder.h"
#include "support/ui/ScreenShots.h"
#include "views/mainwindow/transcription/ExportView.h"
#include "views/shared/BriselButton.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(ExportViewTest, TargetStatesAndScreens)
{
    CollectingNotifications notes;
    NotificationService::setShared(&notes);
    AppState state(std::make_unique<IdleRecorder>());
    auto meeting = Transcription::create(QStringLiteral("Quartalsplanung Q3"), QDateTime(QDate(2024, 5, 3), QTime(9, 0)), QStringLiteral("de"));
    meeting->setTranscriptText(QStringLiteral("Hallo"));
    DatabaseService::shared().modelContext().insert(meeting);

    {
        ExportView view(meeting, state);
        view.resize(560, 720);
        view.show();
        EXPECT_TRUE(view.findChild<QWidget*>(QStringLiteral("exportNoTargetBox"))->isVisible());
        EXPECT_FALSE(view.findChild<BriselButton*>(QStringLiteral("exportButton"))->isEnabled());
    }
    ScreenShots::render(QStringLiteral("export-tab-no-target"), [&] { return new ExportView(meeting, state); }, QSize(560, 640));

    QTemporaryDir vault;
    UserDefaults::standard().setString(SettingsKeys::exportObsidianVaultPath, vault.path());
    {
        ExportView view(meeting, state);
        view.resize(560, 720);
        view.show();
        EXPECT_FALSE(view.findChild<QWidget*>(QStringLiteral("exportNoTargetBox"))->isVisible());
        view.findChild<BriselButton*>(QStringLiteral("exportButton"))->click();
        EXPECT_TRUE(view.findChild<QWidget*>(QStringLiteral("exportSuccessBox"))->isVisible());
        EXPECT_TRUE(ScreenShots::clippedTexts(&view).isEmpty()) << qPrintable(ScreenShots::clippedTexts(&view).join(QLatin1Char('\n')));
        // Nothing here takes "obsidian:" addresses: the button cannot work, and the tab says why.
        EXPECT_FALSE(view.findChild<BriselButton*>(QStringLiteral("exportOpenInObsidian"))->isEnabled());
        EXPECT_TRUE(view.findChild<QWidget*>(QStringLiteral("exportObsidianMissing"))->isVisible());
    }
    const QString applications = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    QDir().mkpath(applications);
    QFile entry(applications + QStringLiteral("/md.obsidian.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Obsidian\nExec=obsidian %u\nMimeType=x-scheme-handler/obsidian;\n");
    entry.close();
    {
        ExportView view(meeting, state);
        view.resize(560, 720);
        view.show();
        view.findChild<BriselButton*>(QStringLiteral("exportButton"))->click();
        EXPECT_TRUE(view.findChild<BriselButton*>(QStringLiteral("exportOpenInObsidian"))->isEnabled());
        EXPECT_FALSE(view.findChild<QWidget*>(QStringLiteral("exportObsidianMissing"))->isVisible());
    }
    entry.remove();
    ScreenShots::render(QStringLiteral("export-tab-exported"), [&] { return new ExportView(meeting, state); }, QSize(560, 720));
    NotificationService::setShared(nullptr);
}
