#include "services/store/PaidStepGate.h"

#include <gtest/gtest.h>

// A step the backend charges for starts only when its result can be kept and
// the text it works on can be read; the refusal names the nearer reason.
TEST(PaidStepGateTest, RefusesWhileTheStoreIsDamagedOrTheTranscriptUnreadable)
{
    const QString unreadable
        = QStringLiteral("Das Transkript dieses Meetings kann nicht gelesen werden: die Bibliotheksdatei ist beschädigt.");
    const QString damaged = QStringLiteral("Die Bibliotheksdatei ist beschädigt: kostenpflichtige Schritte starten nicht, "
                                           "weil ihr Ergebnis nicht gespeichert werden könnte.");
    struct Case {
        bool storeDamaged;
        bool transcriptUnreadable;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {false, false, std::nullopt},
        {true, false, damaged},
        {false, true, unreadable},
        {true, true, unreadable},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PaidStepGate::refusal(c.storeDamaged, c.transcriptUnreadable), c.expected)
            << c.storeDamaged << c.transcriptUnreadable;
}

// Without an open store nothing is damaged.
TEST(PaidStepGateTest, NothingIsRefusedWhileNoStoreIsOpen) { EXPECT_EQ(PaidStepGate::refusalNow(), std::nullopt); }
