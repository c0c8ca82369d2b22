#include "services/store/MeetingActionGate.h"

#include "localization/LocalizationService.h"

#include <gtest/gtest.h>

namespace {
using A = MeetingAction;
using S = TranscriptionStatus;
using Facts = MeetingActionGate::Facts;

const QString kUnreadable = QStringLiteral("Das Transkript dieses Meetings kann nicht gelesen werden: die Bibliotheksdatei ist beschädigt.");
const QString kPaidDamaged = QStringLiteral("Die Bibliotheksdatei ist beschädigt: kostenpflichtige Schritte starten nicht, "
                                            "weil ihr Ergebnis nicht gespeichert werden könnte.");
const QString kSavesNothing
    = QStringLiteral("Die Bibliotheksdatei ist beschädigt: Änderungen an der Bibliothek werden nicht mehr gespeichert.");
const QString kStillRunning
    = QStringLiteral("Die Transkription dieses Meetings läuft noch: exportiert wird erst das fertige Transkript.");
const QString kNoTranscript = QStringLiteral("Dieses Meeting hat noch kein Transkript, das exportiert werden könnte.");
const QString kKeptJob = QStringLiteral("Die letzte Transkription dieses Meetings läuft vielleicht noch. „Erneut versuchen“ setzt sie "
                                        "fort; als Workshop beginnt eine neue, die zusätzlich berechnet wird.");

Facts finished() { return Facts {false, std::nullopt, S::complete, true, false}; }
Facts keepsJob() { return Facts {false, std::nullopt, S::failed, false, true}; }
Facts transcribing() { return Facts {false, std::nullopt, S::transcribing, false, true}; }
Facts cancelled() { return Facts {false, std::nullopt, S::failed, false, false}; }
Facts damagedStore() { return Facts {true, std::nullopt, S::complete, true, false}; }
// What a meeting whose transcript lies on damaged pages reads as: its job
// and transcript absent, the store marked by the read.
Facts damagedMeeting() { return Facts {true, kUnreadable, S::complete, false, false}; }
}

// Each action on each kind of meeting: may it run, why not, what is asked
// first. The meeting's own reason is named before the store's.
TEST(MeetingActionGateTest, EachActionOnEachKindOfMeeting)
{
    struct Case {
        const char* what;
        A action;
        Facts facts;
        std::optional<QString> refusal;
        std::optional<QString> question;
    };
    const Case cases[] = {
        {"transcribe, finished", A::transcribe, finished(), std::nullopt, std::nullopt},
        {"transcribe continues a kept job unasked", A::transcribe, keepsJob(), std::nullopt, std::nullopt},
        {"workshop beside a kept job asks", A::transcribeAsWorkshop, keepsJob(), std::nullopt, kKeptJob},
        {"workshop without a kept job", A::transcribeAsWorkshop, cancelled(), std::nullopt, std::nullopt},
        {"workshop, damaged store", A::transcribeAsWorkshop, Facts {true, std::nullopt, S::failed, false, true}, kPaidDamaged, kKeptJob},
        {"re-transcribe, damaged store", A::reTranscribe, damagedStore(), kPaidDamaged, std::nullopt},
        {"summary, damaged meeting", A::summary, damagedMeeting(), kUnreadable, std::nullopt},
        {"summary, damaged store", A::summary, damagedStore(), kPaidDamaged, std::nullopt},
        {"summary of no transcript", A::summary, keepsJob(), QStringLiteral("Kein Transkript-Text vorhanden"), std::nullopt},
        {"summary, finished", A::summary, finished(), std::nullopt, std::nullopt},
        {"prompt, damaged meeting", A::prompt, damagedMeeting(), kUnreadable, std::nullopt},
        {"review, finished", A::review, finished(), std::nullopt, std::nullopt},
        {"export, finished", A::exportNote, finished(), std::nullopt, std::nullopt},
        {"export, transcribing", A::exportNote, transcribing(), kStillRunning, std::nullopt},
        {"export, converting", A::exportNote, Facts {false, std::nullopt, S::converting, false, false}, kStillRunning, std::nullopt},
        {"export, uploading a re-transcription", A::exportNote, Facts {false, std::nullopt, S::uploading, true, false}, kStillRunning,
            std::nullopt},
        {"export, cancelled", A::exportNote, cancelled(), kNoTranscript, std::nullopt},
        {"export, damaged meeting", A::exportNote, damagedMeeting(), kUnreadable, std::nullopt},
        // The note of a readable meeting is whole, wherever its store stands.
        {"export, damaged store", A::exportNote, damagedStore(), std::nullopt, std::nullopt},
        {"agent prompt, damaged meeting", A::copyAgentPrompt, damagedMeeting(), kUnreadable, std::nullopt},
        {"agent prompt, finished", A::copyAgentPrompt, finished(), std::nullopt, std::nullopt},
        {"mark, finished", A::markProcessed, finished(), std::nullopt, std::nullopt},
        {"mark, transcribing", A::markProcessed, transcribing(), std::nullopt, std::nullopt},
        {"mark, damaged store", A::markProcessed, damagedStore(), kSavesNothing, std::nullopt},
        {"delete, kept job", A::remove, keepsJob(), std::nullopt, std::nullopt},
        {"delete, damaged meeting", A::remove, damagedMeeting(), kSavesNothing, std::nullopt},
    };
    for (const Case& c : cases) {
        const MeetingActionVerdict v = MeetingActionGate::decide(c.action, c.facts);
        EXPECT_EQ(v.refusal, c.refusal) << c.what;
        EXPECT_EQ(v.question, c.question) << c.what;
        EXPECT_EQ(v.mayRun(), !c.refusal.has_value()) << c.what;
    }
}

// The new reasons read in English in an English interface.
TEST(MeetingActionGateTest, TheReasonsAreSaidInTheInterfaceLanguage)
{
    LocalizationService::shared().setLanguage(QStringLiteral("en"));
    EXPECT_EQ(MeetingActionGate::decide(A::exportNote, transcribing()).refusal,
        QStringLiteral("This meeting is still being transcribed: only the finished transcript is exported."));
    EXPECT_EQ(MeetingActionGate::decide(A::exportNote, cancelled()).refusal, QStringLiteral("This meeting has no transcript to export yet."));
    EXPECT_EQ(MeetingActionGate::decide(A::remove, damagedStore()).refusal,
        QStringLiteral("The library file is damaged: changes to the library are no longer saved."));
    EXPECT_TRUE(MeetingActionGate::decide(A::transcribeAsWorkshop, keepsJob()).question->startsWith(QStringLiteral("The last transcription")));
    EXPECT_EQ(MeetingActionGate::overwriteQuestion(QStringLiteral("/v/2026-03-02 - Termin.md")),
        QStringLiteral("A file with the name '2026-03-02 - Termin.md' already exists at the target location. Do you want to overwrite it?"));
    LocalizationService::shared().setLanguage(QStringLiteral("de"));
}
