#pragma once

#include <QString>

#include <array>

// What the library is ordered by. Stored under "library.sortField" as the raw value.
enum class LibrarySortField { meetingDate, createdAt, duration, company, status };

namespace LibrarySortFields {
constexpr std::array<LibrarySortField, 5> all{LibrarySortField::meetingDate, LibrarySortField::createdAt, LibrarySortField::duration,
    LibrarySortField::company, LibrarySortField::status};
QString rawValue(LibrarySortField field);
// A stored text that names no case reads as the first case.
LibrarySortField fromRawValue(const QString& raw);
// The menu title in the interface language.
QString title(LibrarySortField field);
}
