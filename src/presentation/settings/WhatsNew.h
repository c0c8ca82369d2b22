#pragma once

#include "presentation/settings/Changelog.h"

#include <QList>
#include <QString>

#include <optional>

// The rules of the what's-new dialog: which release notes are new to the user
// and what closing the dialog remembers.
namespace WhatsNew {
// Compares version texts the way a person reads them: runs of digits by their
// value ("2.10.0" after "2.9.1"), anything else character by character, and a
// text that is a prefix of the other comes first ("1.6" before "1.6.0").
// Negative, zero or positive like a three-way comparison.
int compareVersions(const QString& a, const QString& b);
// The entries newer than `lastSeenVersion`, newest first; all of them without one.
QList<ChangelogEntry> entriesToShow(const std::optional<QString>& lastSeenVersion);
// "whatsNew.lastSeenVersion" as stored, absent when it never was.
std::optional<QString> lastSeenVersion();
// Closing the dialog, by its button or because it had nothing to list,
// records the running version.
void recordSeen(const QString& currentVersion);
}
