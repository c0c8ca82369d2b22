/*
 * Gives each recorder failure a fixed localized text, except startFailed, which returns the detail
 * stored at construction; the other cases ignore that detail.
 */
#include "services/audio/RecorderError.h"

#include "localization/LocalizationService.h"

QString RecorderError::description() const
{
    switch (case_) {
    case Case::noActiveRecording:
        return localized("Keine aktive Aufnahme gefunden");
    case Case::fileNotFound:
        return localized("Aufnahmedatei nicht gefunden");
    case Case::permissionDenied:
        return localized("Mikrofon-Zugriff verweigert");
    case Case::startFailed:
        return detail_;
    }
    return detail_;
}
