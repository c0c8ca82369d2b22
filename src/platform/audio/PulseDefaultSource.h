#pragma once

#include <QString>

// The sound server's default input, read and set through libpulse (PipeWire's
// Pulse server answers the same calls). Both calls are short round trips and
// give up after a bounded time when no server answers.
namespace PulseDefaultSource {
// Whether a sound server answers at all (within the bounded time).
bool serverAnswers();
// The default source's name, or an empty text when no server answers.
QString name();
// Makes the named source the default input; false when the server refused it
// or did not answer.
bool set(const QString& sourceName);
}
