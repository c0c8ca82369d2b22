/*
 * Turns the kind of an export failure into text for the user, putting the bare file name or the
 * underlying message in place of "%@"; the reasons for unreadable and refused pass through
 * unchanged.
 */
#include "services/export/ExportError.h"

#include "localization/LocalizationService.h"

#include <QFileInfo>

QString ExportError::description() const
{
    switch (kind) {
    case Kind::fileExists:
        return localized("Datei existiert bereits: %@").replace(QStringLiteral("%@"), QFileInfo(path).fileName());
    case Kind::folderNotFound:
        return localized("Zielordner nicht gefunden");
    case Kind::unreadable:
    case Kind::refused:
        return underlying;
    case Kind::writeError:
        break;
    }
    return localized("Fehler beim Schreiben: %@").replace(QStringLiteral("%@"), underlying);
}
