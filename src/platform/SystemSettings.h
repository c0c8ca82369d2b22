#pragma once

// Opens the desktop's own settings pages where one is installed. Nothing
// happens (and the log says so) on a desktop without a known settings program.
namespace SystemSettings {
// The sound input settings: where the microphone is allowed and chosen.
void openMicrophoneSettings();
}
