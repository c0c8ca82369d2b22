#pragma once

#include <QString>

// The scene identifiers of the application's windows: the registry opens a
// window by one of these and every lookup finds a window by it, never by its
// title (which follows the interface language).
namespace WindowIdentifiers {
inline const QString mainWindow = QStringLiteral("main");
inline const QString speakerAssignment = QStringLiteral("speaker-assignment");
// Each window of the recorder scene has an identifier that begins with this one.
inline const QString recorderWindow = QStringLiteral("recorder-window");
inline const QString voiceMemos = QStringLiteral("voice-memos");
// The one floating trimmer window, whichever screen opened it.
inline const QString audioTrimmer = QStringLiteral("audio-trimmer");
}
