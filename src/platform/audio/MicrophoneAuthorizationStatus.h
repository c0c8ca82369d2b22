#pragma once

// Whether the program may capture audio, with the platform's raw values.
enum class MicrophoneAuthorizationStatus {
    notDetermined = 0,
    restricted = 1,
    denied = 2,
    authorized = 3,
};
