/*
 * Turns a failure's case into the localized sentence shown for it. The detail fills a placeholder,
 * is the whole message, or goes unused, depending on the case; the two lengths are set through
 * incomplete() and read for outputIncomplete alone.
 */
#include "services/audio/ConverterError.h"

#include "core/DurationFormatter.h"
#include "localization/LocalizationService.h"

ConverterError ConverterError::incomplete(double decoded, double expected)
{
    // The detail keeps the raw figures, as in "decoded 61.50 s of 120.00 s" for 61.5 and 120;
    // description() words them from the two fields instead.
    ConverterError e(Case::outputIncomplete,
        QStringLiteral("decoded %1 s of %2 s").arg(decoded, 0, 'f', 2).arg(expected, 0, 'f', 2));
    e.decoded_ = decoded;
    e.expected_ = expected;
    return e;
}

QString ConverterError::description() const
{
    switch (case_) {
    case Case::ffmpegFailed:
        // QString::arg() does not know "%@", hence replace(), which also leaves a "%1" inside the
        // detail untouched.
        return localized("MP3-Konvertierung fehlgeschlagen: %@").replace(QStringLiteral("%@"), detail_);
    case Case::outputFileMissing:
        return localized("MP3-Datei wurde nicht erstellt");
    case Case::userCancelled:
        return localized("Speichern abgebrochen");
    case Case::cancelled:
        // A message given by the caller wins over the general word.
        return detail_.isEmpty() ? localized("Abgebrochen") : detail_;
    case Case::diskFull:
        return localized("Auf dem Datenträger ist kein Platz mehr frei.");
    case Case::outputIncomplete:
        return localized("Die erzeugte Audiodatei ist unvollständig (%1 von %2 lesbar).")
            .arg(DurationFormatter::hms(decoded_), DurationFormatter::hms(expected_));
    case Case::folderNotWritable:
        return localized("Der Ordner %@ kann nicht beschrieben werden. Die Aufnahme bleibt erhalten; wähle in den Einstellungen einen anderen Aufnahme-Ordner.")
            .replace(QStringLiteral("%@"), detail_);
    case Case::copyNotWritten:
        return localized("Die Kopie, die der Import braucht, konnte nicht geschrieben werden: Der Ordner für temporäre Dateien nimmt nichts auf.");
    case Case::launchFailed:
    case Case::fileError:
        return detail_;
    }
    return detail_;
}
