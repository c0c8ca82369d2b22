#pragma once

#include <QString>

// An interface text made below the localization layer (the platform's error
// texts, a stored value that is also a label). The call marks the German
// literal for the English table; whoever shows the text passes it through
// `localized` at run time.
inline QString uiText(const char* german) { return QString::fromUtf8(german); }
