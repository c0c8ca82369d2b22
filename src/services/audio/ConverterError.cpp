#include "services/audio/ConverterError.h"

#include "localization/LocalizationService.h"

QString ConverterError::description() const
{
    switch (case_) {
    case Case::ffmpegFailed:
        return localized("MP3-Konvertierung fehlgeschlagen: %@").replace(QStringLiteral("%@"), detail_);
    case Case::outputFileMissing:
        return localized("MP3-Datei wurde nicht erstellt");
    case Case::userCancelled:
        return localized("Speichern abgebrochen");
    case Case::cancelled:
        return detail_.isEmpty() ? localized("Abgebrochen") : detail_;
    case Case::launchFailed:
    case Case::fileError:
        return detail_;
    }
    return detail_;
}
