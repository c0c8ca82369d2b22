#pragma once

class QDateEdit;

namespace TypedDates {
// A date typed whole lands as typed, digits go into the part under the
// cursor, a day that does not exist is refused in words beside the field
// (see TypedDates.cpp). Owned by the field.
void watch(QDateEdit* field);
}
