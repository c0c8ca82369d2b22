#pragma once

#include "models/TranscriptionStatus.h"

#include <QString>

#include <array>

// Which meetings the library shows by status. Stored under
// "library.statusFilter" as the raw value.
enum class LibraryStatusFilter { all, complete, inProgress, failed, processed, unprocessed };

namespace LibraryStatusFilters {
constexpr std::array<LibraryStatusFilter, 6> all{LibraryStatusFilter::all, LibraryStatusFilter::complete, LibraryStatusFilter::inProgress,
    LibraryStatusFilter::failed, LibraryStatusFilter::processed, LibraryStatusFilter::unprocessed};
QString rawValue(LibraryStatusFilter filter);
// A stored text that names no case reads as the first case.
LibraryStatusFilter fromRawValue(const QString& raw);
QString title(LibraryStatusFilter filter);
// The status is the record's, with a raw value that names no status read as
// failed; the processed filters look only at the processed mark.
bool matches(LibraryStatusFilter filter, TranscriptionStatus status, bool processed);
}
