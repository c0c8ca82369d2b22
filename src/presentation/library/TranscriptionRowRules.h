#pragma once

#include "models/TranscriptionStatus.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// What one library row shows, as rules of the stored values alone.
namespace TranscriptionRowRules {

enum class Tone { primary, warning, error, success };

struct Dot {
    Tone tone = Tone::primary;
    double opacity = 0.4;
    // The outline around the dot of a meeting that is still being processed.
    bool ring = false;
    bool operator==(const Dot&) const = default;
};

Dot dot(TranscriptionStatus status);
Tone statusTone(TranscriptionStatus status);

// The pseudonym while demo mode is on, else the stored title.
QString displayTitle(const QString& title, const QUuid& id, bool demoMode);
QString displayCompanyName(const QString& name, const QUuid& id, bool demoMode);
// "Unbenannt" for an empty title; the flag says the placeholder is shown.
std::pair<QString, bool> shownTitle(const QString& displayTitle);

// Nothing for no company; the one name; the first name, a blank, "+" and the
// number of the others.
QString companyText(const QStringList& displayNames);
// The audio length after the date, nothing when it is not positive.
std::optional<QString> durationText(double seconds);
// The date in the user's locale, long form with the month's name, no time.
QString dateText(const QDateTime& meetingDate);

// The summary entry of the context menu: only for complete and failed
// meetings of a signed-in user; "Analyse neu generieren" when a summary with
// text exists.
std::optional<QString> summaryEntry(TranscriptionStatus status, bool loggedIn, const std::optional<QString>& summary);
// The success cue plays on the first change to complete seen by a row.
bool startsSuccessCue(TranscriptionStatus from, TranscriptionStatus to, bool alreadyPlayed);
}
