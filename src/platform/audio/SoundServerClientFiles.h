#pragma once

// The sound server's client library keeps its settings and its cookie in
// $XDG_CONFIG_HOME/pulse (~/.config/pulse) and opens that folder and the
// cookie with calls that wait for ever when a FIFO stands there: the first
// connection, and with it the start, would never end. When either is not what
// it must be, the process gives the library no settings and a cookie of its
// own that is kept nowhere (a server of the same user does not need the
// user's cookie: it knows its user by the socket). Settings the user gave in
// PULSE_CLIENTCONFIG or PULSE_COOKIE stay as they are. Runs before the first
// connection.
namespace SoundServerClientFiles {
void guard();
}
