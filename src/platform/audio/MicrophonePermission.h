#pragma once

// Linux has no microphone permission: access counts as granted. Tests set it
// to denied to exercise the paths that check it.
namespace MicrophonePermission {
bool isGranted();
void setDeniedForTesting(bool denied);
}
