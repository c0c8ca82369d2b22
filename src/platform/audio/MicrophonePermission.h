#pragma once

#include "platform/audio/MicrophoneAuthorizationStatus.h"

#include <functional>

class QObject;

// Linux has no microphone permission: access counts as granted. Tests set it
// to undecided or denied to exercise the paths that check it.
namespace MicrophonePermission {
bool isGranted();
MicrophoneAuthorizationStatus authorizationStatus();
// Asks for access; `done` gets the answer later, on `context`'s thread, and
// never once `context` is gone. Nobody is asked on Linux: an undecided state
// becomes authorised, while a refusal (only ever set by tests) stays one, as
// a refused request never asks again.
void requestAccess(QObject* context, std::function<void(bool granted)> done);

void setDeniedForTesting(bool denied);
void setStatusForTesting(MicrophoneAuthorizationStatus status);
}
