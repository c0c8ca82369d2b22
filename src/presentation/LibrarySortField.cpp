/*
 * Converts sort fields to stored texts and menu titles, and stored texts back to fields. Reading
 * back searches the list of fields through rawValue(), so each text is written down once.
 */
#include "presentation/LibrarySortField.h"

#include "localization/LocalizationService.h"

namespace LibrarySortFields {
// These texts are what gets stored: changing one makes settings saved earlier fall back to
// meetingDate.
QString rawValue(LibrarySortField field)
{
    switch (field) {
    case LibrarySortField::meetingDate:
        return QStringLiteral("meetingDate");
    case LibrarySortField::createdAt:
        return QStringLiteral("createdAt");
    case LibrarySortField::duration:
        return QStringLiteral("duration");
    case LibrarySortField::company:
        return QStringLiteral("company");
    case LibrarySortField::status:
        return QStringLiteral("status");
    }
    return {};
}

LibrarySortField fromRawValue(const QString& raw)
{
    // Only fields listed in `all` can be read back, so a new field belongs there too. The
    // comparison is case-sensitive: "Duration" gives meetingDate.
    for (LibrarySortField f : all)
        if (rawValue(f) == raw)
            return f;
    return LibrarySortField::meetingDate;
}

QString title(LibrarySortField field)
{
    switch (field) {
    case LibrarySortField::meetingDate:
        return localized("Meeting-Datum");
    case LibrarySortField::createdAt:
        return localized("Erstell-Datum");
    case LibrarySortField::duration:
        return localized("Dauer");
    case LibrarySortField::company:
        return localized("Firma");
    case LibrarySortField::status:
        return localized("Status");
    }
    return {};
}
}
