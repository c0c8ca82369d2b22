#pragma once

// The setter of a published value: assigns and tells whether anything
// changed, so the caller emits its change signal only for a real change.
template <typename T>
bool assignIfChanged(T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}
