#pragma once

// Access to the user's calendar events. Only fullAccess lets events be read.
enum class CalendarAuthorizationStatus {
    notDetermined = 0,
    restricted = 1,
    denied = 2,
    fullAccess = 3,
    writeOnly = 4,
};
