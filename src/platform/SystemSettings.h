#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Opens the desktop's own settings pages where one is installed. Nothing
// happens (and the log says so) on a desktop without a known settings program.
namespace SystemSettings {
// A settings program and what it is started with.
struct Candidate {
    QString program;
    QStringList arguments;
    bool operator==(const Candidate&) const = default;
};

// The sound input settings: where the microphone is allowed and chosen.
void openMicrophoneSettings();

// The settings page that stands for a "x-apple.systempreferences:" privacy
// address: its microphone pane means the sound input settings, its calendar
// pane the accounts the desktop's calendars come from, any other pane the
// privacy settings. An empty list for a text that is no such address.
QList<Candidate> candidatesFor(const QString& paneUrl);
// Starts the first installed candidate for the address; false (and a log
// line) when the address is unknown or no candidate is installed.
bool openPane(const QString& paneUrl);
}
