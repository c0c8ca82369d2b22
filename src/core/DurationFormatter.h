#pragma once

#include <QString>

// The one duration text of the application: "m:ss" below an hour, "h:mm:ss" from there on.
namespace DurationFormatter {
QString hms(double seconds);
}
