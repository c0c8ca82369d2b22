#pragma once

#include <QString>

// Whether the desktop knows a program for addresses of a scheme
// ("obsidian:"): some installed application entry declares the
// x-scheme-handler type for it. Opening an address of an unknown scheme
// "succeeds" on Linux without anything happening, so a screen asks first.
namespace SchemeHandlers {
bool isRegistered(const QString& scheme);
}
