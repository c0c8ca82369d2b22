#pragma once

// How the sound server names and pictures Halvora's streams (in the volume
// control and the desktop's microphone indicator). Qt names its sound-server
// client "QtPulseAudio:<pid>" and has no way to change that; libpulse takes the
// final word on a client's properties from PULSE_PROP_OVERRIDE, which this sets
// for the process before the first connection to the server.
namespace SoundServerIdentity {
// "Halvora" with the application's icon; properties the user already set in
// PULSE_PROP_OVERRIDE are kept and win.
void install();
}
