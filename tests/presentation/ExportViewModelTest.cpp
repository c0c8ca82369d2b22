// The export tab's rules without a display: target, preview, the export and
// its overwrite question, confirmations on the manual clock.
#include "core/SettingsKeys.h"
#include "models/Customer.h"
#include "models/Transcription.h"
#include "platform/UserDefaults.h"
#include "presentation/ExportViewModel.h"
#include "services/store/DatabaseService.h"
#include "support/ManualClock.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// The title has outer spaces, a colon and a slash, so each expected file name also tests the
// clean-up. The date supplies the prefix "2024-05-03 - ".
class ExportViewModelTest : public ::testing::Test {
protected:
    ManualClock clock;
    ManualClock::Scope scope {clock};
    ModelContext& ctx = DatabaseService::shared().modelContext();
    QTemporaryDir folder;
    std::shared_ptr<Transcription> meeting;

    void SetUp() override
    {
        meeting = Transcription::create(QStringLiteral(" Q3: Plan/Review "), QDateTime(QDate(2024, 5, 3), QTime(9, 0)), QStringLiteral("de"));
        meeting->setTranscriptText(QStringLiteral("Hallo"));
        ctx.insert(meeting);
        ctx.save();
    }
};
}

TEST_F(ExportViewModelTest, WithoutTargetNothingCanBeExported)
{
    ExportViewModel m(meeting, {});
    m.shown();
    EXPECT_TRUE(m.targetFolder().isEmpty());
    EXPECT_FALSE(m.exportEnabled());
    // Without a target this does nothing: no path is recorded.
    m.performExport(false);
    EXPECT_FALSE(m.exportedPath());

    // The setting changes after the view model was built, and the target follows without a new
    // `shown()`.
    UserDefaults::standard().setString(SettingsKeys::exportObsidianVaultPath, folder.path());
    EXPECT_EQ(m.folderSource(), QStringLiteral("App-Standard"));
    EXPECT_EQ(m.sourceSymbol(), ExportViewModel::SourceSymbol::application);
    // " Q3: Plan/Review " is trimmed, and ":" and "/" each become "-", which gives "Q3-
    // Plan-Review". The extension follows the chosen format.
    EXPECT_EQ(m.previewFileName(), QStringLiteral("2024-05-03 - Q3- Plan-Review.md"));
    m.setExportFormat(QStringLiteral("plaintext"));
    EXPECT_EQ(m.previewFileName(), QStringLiteral("2024-05-03 - Q3- Plan-Review.txt"));
}

TEST_F(ExportViewModelTest, ExportOverwriteAndTheConfirmationThatClearsItself)
{
    auto acme = Customer::create(QStringLiteral("Acme"));
    auto beta = Customer::create(QStringLiteral("Beta"));
    ctx.insert(acme);
    ctx.insert(beta);
    beta->setDefaultExportFolder(QUrl::fromLocalFile(folder.path()));
    // Acme comes first but has no folder, so Beta is preferred and is the only choice offered.
    meeting->setCustomers({acme.get(), beta.get()});
    ExportViewModel m(meeting, [] { return false; });
    m.shown();
    // The first company with a folder is preferred when the tab opens.
    EXPECT_EQ(m.preferredCustomerID(), beta->id());
    EXPECT_TRUE(m.showsCompanyRow());
    EXPECT_EQ(m.companyChoices().size(), 1);
    EXPECT_EQ(m.folderSource(), QStringLiteral("Aus Unternehmen: Beta"));
    EXPECT_EQ(m.exportButtonTitle(), QStringLiteral("Exportieren"));

    QGuiApplication::clipboard()->clear();
    m.performExport(false);
    ASSERT_TRUE(m.exportedPath());
    EXPECT_TRUE(QFileInfo::exists(*m.exportedPath()));
    EXPECT_EQ(meeting->lastExportedURL(), QUrl::fromLocalFile(*m.exportedPath()));
    EXPECT_EQ(m.exportButtonTitle(), QStringLiteral("Erneut exportieren"));
    EXPECT_FALSE(QGuiApplication::clipboard()->text().isEmpty());
    EXPECT_EQ(m.copyConfirmation(), QStringLiteral("In Zwischenablage kopiert"));
    // 1999 and then 1 make 2000, the exact moment at which the confirmation goes away.
    clock.advance(1999);
    EXPECT_TRUE(m.copyConfirmation());
    clock.advance(1);
    EXPECT_FALSE(m.copyConfirmation());

    // The file now exists, so the same call asks and writes nothing. While the question is open,
    // `exportedPath` is empty; cancelling brings it back.
    m.performExport(false);
    EXPECT_EQ(m.pendingOverwritePath(), QDir(folder.path()).filePath(QStringLiteral("2024-05-03 - Q3- Plan-Review.md")));
    EXPECT_FALSE(m.exportedPath());
    m.cancelOverwrite();
    EXPECT_FALSE(m.pendingOverwritePath());
    EXPECT_TRUE(m.exportedPath()); // the last export's file still exists

    // A manual folder wins until it is reset or saved as the company's default.
    QTemporaryDir manual;
    m.chooseFolder(manual.path());
    EXPECT_EQ(m.folderSource(), QStringLiteral("Manuell gewählt"));
    EXPECT_EQ(m.saveAsDefaultTitle(), QStringLiteral("Als Standard für Acme speichern"));
    // The folder is saved for Acme, the meeting's first company, although Beta was the preferred
    // source. The manual choice is then cleared, because the default now covers it.
    m.saveManualFolderAsDefault();
    EXPECT_FALSE(m.manualFolder());
    EXPECT_EQ(acme->defaultExportFolder(), QUrl::fromLocalFile(manual.path()));
    EXPECT_EQ(m.copyConfirmation(), QStringLiteral("Als Standard gespeichert"));

    // A folder deleted after it was chosen: the error row, nothing recorded.
    const QUrl before = *meeting->lastExportedURL();
    // This subfolder does not exist, and the export must report that and not create it. The last
    // export's URL stays, so the meeting still points to a note that was really written.
    m.chooseFolder(manual.path() + QStringLiteral("/weg"));
    m.performExport(false);
    EXPECT_TRUE(m.exportError());
    EXPECT_EQ(*meeting->lastExportedURL(), before);
}
