// A key acts once, where it went down: a held key's repeats, or a second
// quick press, never answer the window the first press opened. The real
// program with its windows, keys as the X server sends them (a held key
// repeating 30 times a second), the fake backend on 127.0.0.1 counting
// every request.
#include "app/AppDelegate.h"
#include "app/AppState.h"
#include "core/SettingsKeys.h"
#include "models/Customer.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/UserDefaults.h"
#include "platform/audio/MicrophonePermission.h"
#include "services/store/DatabaseService.h"
#include "support/AudioTestUtil.h"
#include "support/FakeBackend.h"
#include "support/ManualClock.h"
#include "support/SpeakerFixtures.h"
#include "support/TestEnvironment.h"
#include "support/ui/HeldKey.h"
#include "views/AppWindowRegistry.h"
#include "views/HalvoraApp.h"
#include "views/InsufficientBalanceView.h"
#include "views/shared/Theme.h"
#include "views/speakers/SpeakerCardFrame.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {
struct Launched {
    ManualClock clock;
    ManualClock::Scope scope {clock};
    // Set before the program is made: it reads it as it starts.
    bool onboarded = (UserDefaults::standard().setBool(SettingsKeys::onboardingCompleted, true), true);
    HalvoraApp app;

    Launched()
    {
        MicrophonePermission::setStatusForTesting(MicrophoneAuthorizationStatus::authorized);
        Theme::shared().install();
        app.delegate().terminate = [](int) { };
        app.delegate().exportDatabaseDump = [] { };
        app.launch();
        clock.advance(1000);
    }
    QMainWindow* main() const { return qobject_cast<QMainWindow*>(app.windows().window(QStringLiteral("main"))); }
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            clock.advance(500);
            QApplication::processEvents();
        }
    }
    // The meeting shown in the main window, active, its tab chosen.
    void show(const std::shared_ptr<Transcription>& meeting, const char* tab = "Transkript")
    {
        app.appState().setPendingSidebarSection(SidebarSection::library);
        app.appState().setNavigateToTranscription(meeting);
        settle();
        if (auto* button = main()->findChild<QAbstractButton*>(QStringLiteral("detailTab.") + QLatin1String(tab)))
            button->click();
        settle();
        main()->activateWindow();
        (void)QTest::qWaitForWindowActive(main());
    }
    // The keyboard on the main window's shown button of that name.
    QAbstractButton* keyboardOn(const char* name)
    {
        for (auto* b : main()->findChildren<QAbstractButton*>(QString::fromLatin1(name)))
            if (b->isVisible() && b->isEnabled()) {
                b->setFocus(Qt::TabFocusReason);
                return b;
            }
        return nullptr;
    }
};

std::shared_ptr<Transcription> meeting(const QString& title, TranscriptionStatus status)
{
    const QString audio = AudioTestUtil::makeAudio(AudioTestUtil::home(QStringLiteral("Aufnahmen/") + title + QStringLiteral(".m4a")),
        QStringLiteral("sine=frequency=440:duration=2"));
    auto anna = StoredParticipant::create(QStringLiteral("Anna Berger"), std::nullopt, std::nullopt, nullptr);
    DatabaseService::shared().modelContext().insert(anna);
    auto t = Transcription::create(title, QDateTime(QDate(2024, 5, 3), QTime(9, 30)), QStringLiteral("de"));
    t->setUtterances({
        Utterance(QStringLiteral("A"), QStringLiteral("Guten Morgen zusammen."), 0, 1),
        Utterance(QStringLiteral("B"), QStringLiteral("Die Zahlen liegen vor."), 1, 2),
    });
    t->setAudioURL(QUrl::fromLocalFile(audio));
    t->setDuration(2);
    DatabaseService::shared().modelContext().insert(t);
    if (status != TranscriptionStatus::needsSpeakerAssignment)
        SpeakerFixtures::assign(t.get(), {{QStringLiteral("A"), anna.get()}, {QStringLiteral("B"), nullptr}});
    t->setStatus(status);
    DatabaseService::shared().save();
    return t;
}

QString contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QMessageBox* shownBox(const QString& name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box->objectName() == name)
            return box;
    return nullptr;
}
}

// A note in the vault that this meeting never wrote (the user's own, or one
// edited since): "Exportieren" in the toolbar and on the Export tab asks
// before replacing it. Neither a held Return on the button nor a second
// quick one answers that question: the box waits, and a Return pressed in it
// keeps the note.
TEST(HeldKeyTest, AHeldOrDoubledReturnOnExportNeverReplacesTheUsersNote)
{
    QTemporaryDir vault;
    UserDefaults::standard().setString(SettingsKeys::exportObsidianVaultPath, vault.path());
    const QString note = QDir(vault.path()).filePath(QStringLiteral("2024-05-03 - Runde.md"));
    const QString users = QStringLiteral("# Meine Notizen\nNicht überschreiben.\n");
    {
        QFile f(note);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(users.toUtf8());
    }
    Launched l;
    const auto t = meeting(QStringLiteral("Runde"), TranscriptionStatus::complete);
    const struct {
        const char* tab;
        const char* button;
        const char* question;
    } places[] = {{"Transkript", "exportMenuButton", "toolbarOverwriteDialog"}, {"Export", "exportButton", "exportOverwriteDialog"}};
    for (const auto& place : places) {
        for (const bool held : {true, false}) {
            SCOPED_TRACE(std::string(place.button) + (held ? ", held" : ", pressed twice"));
            l.show(t, place.tab);
            ASSERT_TRUE(l.keyboardOn(place.button));
            bool asked = false;
            QString answeredBy;
            UiTest::KeyScript keys;
            if (held)
                keys.hold(Qt::Key_Return, 60, [&] { return shownBox(QString::fromLatin1(place.question)) != nullptr; });
            else
                keys.tap(Qt::Key_Return).then([&] { QApplication::processEvents(); });
            keys.then([&] {
                    QMessageBox* box = shownBox(QString::fromLatin1(place.question));
                    asked = box != nullptr;
                    EXPECT_EQ(contents(note).toStdString(), users.toStdString()) << "the question was answered by the held key";
                })
                .tap(Qt::Key_Return)
                .then([&] {
                    if (QMessageBox* box = shownBox(QString::fromLatin1(place.question)))
                        answeredBy = QStringLiteral("<still open>");
                });
            ASSERT_TRUE(keys.run());
            l.settle();
            EXPECT_TRUE(asked) << "no question before the note was replaced";
            EXPECT_EQ(answeredBy.toStdString(), "");
            EXPECT_EQ(contents(note).toStdString(), users.toStdString()) << "Return in the question replaced the note";
        }
    }
}

// "Sprecher zuordnen" held down opens the speaker window with the keyboard
// on the first speaker; the window is not confirmed, by the repeats or by a
// Return pressed in it afterwards, and the meeting still waits for its
// speakers.
TEST(HeldKeyTest, AHeldReturnOnAssignSpeakersLeavesTheSpeakerWindowUnanswered)
{
    Launched l;
    const auto t = meeting(QStringLiteral("Budgetrunde"), TranscriptionStatus::needsSpeakerAssignment);
    l.show(t);
    ASSERT_TRUE(l.keyboardOn("assignSpeakersButton"));
    QPointer<QWidget> speakers;
    QString keyboard;
    bool onACard = false;
    UiTest::KeyScript keys;
    keys.hold(Qt::Key_Return, 60, [&] { return (speakers = l.app.windows().window(QStringLiteral("speaker-assignment"))) != nullptr; })
        .then([&] {
            QWidget* focus = QApplication::focusWidget();
            onACard = qobject_cast<SpeakerCardFrame*>(focus) != nullptr;
            keyboard = focus ? QString::fromLatin1(focus->metaObject()->className()) + QLatin1Char(' ') + focus->objectName() : QString();
        })
        .tap(Qt::Key_Return);
    ASSERT_TRUE(keys.run());
    l.settle();
    ASSERT_TRUE(speakers);
    EXPECT_TRUE(speakers->isVisible()) << "the speaker window was confirmed";
    EXPECT_TRUE(onACard) << keyboard.toStdString();
    EXPECT_EQ(t->status(), TranscriptionStatus::needsSpeakerAssignment);
    delete speakers;
}

// With too little credit, a held "Jetzt transkribieren" opens the top-up
// window and nothing more: no package is bought by the repeats, and the
// keyboard waits on "Abbrechen", so a second Return closes it unpaid.
TEST(HeldKeyTest, AHeldReturnWithTooLittleCreditBuysNothing)
{
    FakeBackend fake;
    fake.exportAsBackendURL();
    fake.addAccount(QStringLiteral("anna@example.com"), QStringLiteral("geheim123"), QStringLiteral("user-7"));
    fake.setBalanceCents(0);
    ASSERT_TRUE(TestEnvironment::signIn());
    Launched l;
    auto t = Transcription::create(QStringLiteral("Kundentermin"), QDateTime(QDate(2024, 5, 3), QTime(9, 30)), QStringLiteral("de"));
    t->setAudioURL(QUrl::fromLocalFile(AudioTestUtil::makeAudio(AudioTestUtil::home(QStringLiteral("Aufnahmen/Kundentermin.m4a")),
        QStringLiteral("sine=frequency=440:duration=2"))));
    t->setDuration(2);
    DatabaseService::shared().modelContext().insert(t);
    t->setStatus(TranscriptionStatus::failed);
    DatabaseService::shared().save();
    l.show(t);
    ASSERT_TRUE(l.keyboardOn("transcribeNowButton"));
    const auto topUp = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* v = qobject_cast<InsufficientBalanceView*>(w); v && v->isVisible())
                return v;
        return static_cast<InsufficientBalanceView*>(nullptr);
    };
    bool opened = false;
    QString keyboard;
    UiTest::KeyScript keys;
    keys.hold(Qt::Key_Return, 60, [&] { return topUp() != nullptr; })
        .then([&] {
            opened = topUp() != nullptr;
            auto* focus = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
            keyboard = focus ? focus->text() : QString();
        })
        .tap(Qt::Key_Return)
        .then([&] { l.settle(); });
    ASSERT_TRUE(keys.run());
    l.settle();
    EXPECT_TRUE(opened) << "the top-up window never opened";
    EXPECT_EQ(keyboard.toStdString(), "Abbrechen");
    EXPECT_EQ(topUp(), nullptr) << "Return on \"Abbrechen\" left the window open";
    EXPECT_EQ(fake.requestCount(QStringLiteral("/api/checkout")), 0) << "a package was bought by the held key";
}

// "Neue Aufnahme" on the welcome page held down opens the recorder and
// starts nothing: the recorder's own buttons never see the repeats.
TEST(HeldKeyTest, AHeldReturnOnNewRecordingOnlyOpensTheRecorder)
{
    Launched l;
    l.app.appState().setPendingSidebarSection(SidebarSection::welcome);
    l.settle();
    l.main()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(l.main()));
    ASSERT_TRUE(l.keyboardOn("newRecordingButton"));
    int recordingChanges = 0;
    QObject::connect(&l.app.appState(), &AppState::isRecordingChanged, [&] { ++recordingChanges; });
    QPointer<QWidget> recorder;
    UiTest::KeyScript keys;
    keys.hold(Qt::Key_Return, 60, [&] {
        recorder = l.app.windows().window(QStringLiteral("recorder-window"));
        return recorder && recorder->isVisible() && QApplication::activeWindow() == recorder;
    });
    ASSERT_TRUE(keys.run());
    l.settle();
    EXPECT_TRUE(recorder && recorder->isVisible()) << "the recorder did not open";
    EXPECT_FALSE(l.app.appState().isRecording()) << "the held key started a recording";
    EXPECT_EQ(recordingChanges, 0);
}
