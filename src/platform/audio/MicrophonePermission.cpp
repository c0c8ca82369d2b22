#include "platform/audio/MicrophonePermission.h"

#include <atomic>

namespace {
std::atomic<bool> g_denied { false };
}

bool MicrophonePermission::isGranted() { return !g_denied.load(); }
void MicrophonePermission::setDeniedForTesting(bool denied) { g_denied.store(denied); }
