#pragma once

#include <QString>

// Button, menu and dialog titles are shown as written. Qt reads "&" in them as
// the mark of a keyboard mnemonic and swallows it ("Stop & Quit" would show
// "Stop _Quit"), so every title that may hold one passes through here.
namespace ButtonTitle {
inline QString plain(QString title) { return title.replace(QLatin1Char('&'), QLatin1String("&&")); }
}
