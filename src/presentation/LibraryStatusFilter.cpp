/*
 * Converts status filters to stored texts and menu titles, and decides whether a meeting passes a
 * filter. Stored texts are read back by searching the filter list through rawValue(), while the
 * decision itself needs only the status and the processed mark passed in.
 */
#include "presentation/LibraryStatusFilter.h"

#include "localization/LocalizationService.h"

namespace LibraryStatusFilters {
QString rawValue(LibraryStatusFilter filter)
{
    switch (filter) {
    case LibraryStatusFilter::all:
        return QStringLiteral("all");
    case LibraryStatusFilter::complete:
        return QStringLiteral("complete");
    case LibraryStatusFilter::inProgress:
        return QStringLiteral("inProgress");
    case LibraryStatusFilter::failed:
        return QStringLiteral("failed");
    case LibraryStatusFilter::processed:
        return QStringLiteral("processed");
    case LibraryStatusFilter::unprocessed:
        return QStringLiteral("unprocessed");
    }
    return {};
}

LibraryStatusFilter fromRawValue(const QString& raw)
{
    // Here `all` is the array of the namespace, not the filter case; a filter left out of it would
    // be read back as the case `all`.
    for (LibraryStatusFilter f : all)
        if (rawValue(f) == raw)
            return f;
    return LibraryStatusFilter::all;
}

QString title(LibraryStatusFilter filter)
{
    switch (filter) {
    case LibraryStatusFilter::all:
        return localized("Alle");
    case LibraryStatusFilter::complete:
        return localized("Fertig");
    case LibraryStatusFilter::inProgress:
        return localized("In Arbeit");
    case LibraryStatusFilter::failed:
        return localized("Fehler");
    case LibraryStatusFilter::processed:
        return localized("Verarbeitet");
    case LibraryStatusFilter::unprocessed:
        return localized("Offen");
    }
    return {};
}

// The filters overlap: a complete meeting without the processed mark passes all, complete and
// unprocessed.
bool matches(LibraryStatusFilter filter, TranscriptionStatus status, bool processed)
{
    switch (filter) {
    case LibraryStatusFilter::all:
        return true;
    case LibraryStatusFilter::complete:
        return status == TranscriptionStatus::complete;
    case LibraryStatusFilter::inProgress:
        // Defined by exclusion, so every status other than complete and failed counts as in
        // progress, including one added later.
        return status != TranscriptionStatus::complete && status != TranscriptionStatus::failed;
    case LibraryStatusFilter::failed:
        return status == TranscriptionStatus::failed;
    case LibraryStatusFilter::processed:
        return processed;
    case LibraryStatusFilter::unprocessed:
        return !processed;
    }
    return true;
}
}
