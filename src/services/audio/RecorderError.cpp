#include "services/audio/RecorderError.h"

QString RecorderError::description() const
{
    switch (case_) {
    case Case::noActiveRecording:
        return QStringLiteral("Keine aktive Aufnahme gefunden");
    case Case::fileNotFound:
        return QStringLiteral("Aufnahmedatei nicht gefunden");
    case Case::permissionDenied:
        return QStringLiteral("Mikrofon-Zugriff verweigert");
    case Case::startFailed:
        return detail_;
    }
    return detail_;
}
