/*
 * Turns a merge failure's case into a localized message; the detail text appears only for
 * mergeProcessFailed and fileError.
 */
#include "services/audio/MergeError.h"

#include "localization/LocalizationService.h"

QString MergeError::description() const
{
    switch (case_) {
    case Case::mergeProcessFailed:
        // The translated text has to keep "%@", since the detail is put in its place and would
        // otherwise be lost.
        return localized("Zusammenführen fehlgeschlagen: %@").replace(QStringLiteral("%@"), detail_);
    case Case::ffmpegNotFound:
        return localized("ffmpeg wurde nicht gefunden. Bitte installiere ffmpeg mit „sudo apt install ffmpeg“.");
    case Case::noFilesProvided:
        return localized("Keine Audio-Dateien zum Zusammenführen angegeben.");
    case Case::outputDirectoryNotAccessible:
        return localized("Ausgabe-Verzeichnis nicht zugänglich.");
    case Case::fileError:
        return detail_;
    case Case::cancelled:
        return localized("Abgebrochen");
    }
    return detail_;
}
