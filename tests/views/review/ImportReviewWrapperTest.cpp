#include "app/AppState.h"
#include "models/Customer.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/NotificationService.h"
#include "presentation/PostRecordingReviewModel.h"
#include "services/cloud/CloudAuthService.h"
#include "services/store/DatabaseService.h"
#include "support/CollectingNotifications.h"
#include "support/FakeBackend.h"
#include "support/IdleRecorder.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"
#include "support/ui/FindWidget.h"
#include "support/ui/ScreenShots.h"
#include "views/review/ImportReviewWrapper.h"
#include "views/shared/BriselButton.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SegmentedPicker.h"
#include "views/shared/SwitchToggle.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {
using Model = PostRecordingReviewModel;

using UiTest::find;

QString makeMp3(const QString& name, double seconds)
{
    const QString path = QDir(TestEnvironment::home()).filePath(QStringLiteral("Imports/") + name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {"-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                                          QStringLiteral("sine=frequency=440:duration=%1").arg(seconds), "-ac", "1", path});
    p.waitForFinished(30000);
    return path;
}

// One backend for the whole program: the session keeps the address it first saw.
FakeBackend& sharedFake()
{
    static FakeBackend* fake = new FakeBackend;
    return *fake;
}

class ImportReviewWrapperTest : public ::testing::Test {
protected:
    ManualClock clock;
    ManualClock::Scope scope {clock};
    FakeBackend& fake = sharedFake();
    CollectingNotifications notes;
    QWidget window;
    std::unique_ptr<AppState> state;

    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        fake.exportAsBackendURL();
        fake.addAccount(QStringLiteral("anna@example.com"), QStringLiteral("geheim123"), QStringLiteral("user-7"));
        fake.setBalanceCents(5000);
        NotificationService::setShared(&notes);
        window.resize(1000, 700);
        window.show();
        state = std::make_unique<AppState>(std::make_unique<IdleRecorder>());
    }
    void TearDown() override
    {
        state.reset();
        NotificationService::setShared(nullptr);
    }
    void signIn()
    {
        bool done = false;
        CloudAuthService::shared().login(QStringLiteral("anna@example.com"), QStringLiteral("geheim123"), nullptr,
            [&](CloudResult<void> r) {
                EXPECT_TRUE(r.ok());
                done = true;
            });
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return done; }));
    }
    ImportReviewWrapper* open(const QString& file)
    {
        auto* sheet = new ImportReviewWrapper(*state, file, Model::storeCompaniesByName(), Model::storePeopleByName(),
            std::nullopt, std::nullopt, &window);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
        QApplication::processEvents();
        return sheet;
    }
};
}

TEST_F(ImportReviewWrapperTest, AnImportedMp3IsUploadedAndStartedWithTheFormsChoices)
{
    signIn();
    fake.clearLog();
    const QString mp3 = makeMp3(QStringLiteral("Kundentermin.mp3"), 61);
    QPointer<ImportReviewWrapper> sheet = open(mp3);
    EXPECT_EQ(find<KitLabel>(sheet, "importFileName")->text(), QStringLiteral("Kundentermin.mp3"));
    auto* cost = find<KitLabel>(sheet, "costLine");
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return cost->text() == QStringLiteral("Geschätzte Kosten: ~0,02 EUR (2 min)"); }))
        << cost->text().toStdString();
    EXPECT_TRUE(find<KitLabel>(sheet, "importFileDetail")->text().endsWith(QStringLiteral(" · 1:01")));
    EXPECT_FALSE(find(sheet, "kompressionSektion")->isVisible()) << "a small file is not offered compression";
    // The save form's own balance hint stays away in import mode; the cost section has one.
    QWidget* costs = find(sheet, "kostenSektion");
    EXPECT_TRUE(find(costs, "guthabenHinweis")->isVisible());
    EXPECT_FALSE(find(costs, "balanceWarning")->isVisible());
    EXPECT_EQ(find<KitLabel>(costs, "balanceText")->text(), QStringLiteral("Aufnahme ~2 Min, Restguthaben 3000 Min"));
    EXPECT_FALSE(find(sheet, "trimmedRow")->isVisible());

    auto* title = find<QLineEdit>(sheet, "titleField");
    title->clear();
    QTest::keyClicks(title, QStringLiteral("  Import Test "));
    find<SegmentedPicker>(sheet, "languagePicker")->activate(1);
    find<SegmentedPicker>(sheet, "workshopPicker")->activate(2);
    QTest::keyClicks(find<QLineEdit>(sheet, "mainSpeakerField"), QStringLiteral("Dr. Weber"));
    auto* confirm = find<BriselButton>(sheet, "confirmButton");
    ASSERT_TRUE(confirm->isEnabled());
    confirm->click();
    EXPECT_TRUE(!sheet || !sheet->isVisible()) << "the sheet closes before the import starts";

    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return fake.requestCount(QStringLiteral("/api/transcribe/start")) == 1; }, 30000));
    const FakeBackend::Request upload = fake.requests(QStringLiteral("/api/transcribe/upload-url")).value(0);
    EXPECT_EQ(upload.json().value(QStringLiteral("file_name")).toString(), QStringLiteral("Kundentermin.mp3"));
    bool put = false;
    for (const FakeBackend::Request& r : fake.requests())
        put = put || (r.method == "PUT" && r.bodySize == QFileInfo(mp3).size());
    EXPECT_TRUE(put) << "the file itself is uploaded";
    const QJsonObject start = fake.requests(QStringLiteral("/api/transcribe/start")).first().json();
    EXPECT_EQ(start.value(QStringLiteral("language")).toString(), QStringLiteral("en"));
    EXPECT_EQ(start.value(QStringLiteral("speakers_expected")).toInt(), 2);
    EXPECT_EQ(start.value(QStringLiteral("filename")).toString(), QStringLiteral("Import Test"));

    const auto found = DatabaseService::shared().modelContext().fetch<Transcription>(
        [](const Transcription& t) { return t.title() == QLatin1String("Import Test"); });
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front()->audioURL()->toLocalFile(), mp3) << "the file is never copied or moved";
    EXPECT_TRUE(found.front()->isWorkshopMode());
    EXPECT_EQ(found.front()->expectedParticipants(), QStringList({QStringLiteral("Dr. Weber")}));
}

TEST_F(ImportReviewWrapperTest, TheBalanceIsAskedForAfreshWhenTheFormOpens)
{
    signIn();
    ASSERT_EQ(CloudAuthService::shared().balanceCents(), 5000);
    // Spent elsewhere since the session last heard of it.
    fake.setBalanceCents(0);
    fake.clearLog();
    QPointer<ImportReviewWrapper> sheet = open(makeMp3(QStringLiteral("Nachgespräch.mp3"), 5));
    auto* text = find<KitLabel>(find(sheet, "kostenSektion"), "balanceText");
    EXPECT_TRUE(TestEnvironment::waitUntil(
        [&] { return text->text() == QStringLiteral("Aufnahme ~1 Min, Restguthaben 0 Min"); }, 10000))
        << text->text().toStdString();
    EXPECT_EQ(fake.requestCount(QStringLiteral("/api/balance")), 1);
    delete sheet;
}

TEST_F(ImportReviewWrapperTest, ALargeFileOffersCompressionAndTheScreenIsLookedAt)
{
    signIn();
    // Sparse: 80 MiB and one byte that take no room.
    const QString big = QDir(TestEnvironment::home()).filePath(QStringLiteral("Aufzeichnung Strategie-Workshop März.wav"));
    QFile f(big);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(83886081));
    f.close();
    QPointer<ImportReviewWrapper> sheet = open(big);
    EXPECT_TRUE(find(sheet, "kompressionSektion")->isVisible());
    EXPECT_FALSE(find<SwitchToggle>(sheet, "compressSwitch")->isChecked());
    EXPECT_TRUE(find<KitLabel>(sheet, "importFileDetail")->text().startsWith(QStringLiteral("83,9 MB · ")));
    sheet->close();

    QStringList clipped;
    const QStringList paths = ScreenShots::render(QStringLiteral("import-form"), [&]() -> QWidget* {
        auto* form = new ImportReviewWrapper(*state, big, Model::storeCompaniesByName(), Model::storePeopleByName());
        form->show();
        QApplication::processEvents();
        clipped += ScreenShots::clippedTexts(form);
        return form;
    }, QSize(920, 760));
    EXPECT_EQ(paths.size(), 4);
    // The smaller frame of the library, the detail screen and the merge tool: one column.
    ScreenShots::render(QStringLiteral("import-form-compact"), [&]() -> QWidget* {
        auto* form = new ImportReviewWrapper(*state, big, Model::storeCompaniesByName(), Model::storePeopleByName(),
            QStringLiteral("Kick-off (Ausschnitt)"), QStringLiteral("en"));
        ImportReviewWrapper::applyCompactFrame(form);
        form->show();
        QApplication::processEvents();
        clipped += ScreenShots::clippedTexts(form);
        return form;
    }, QSize(640, 620));
    EXPECT_TRUE(clipped.isEmpty()) << clipped.join(QStringLiteral(", ")).toStdString();
}
