#pragma once

#include <QString>

// The application's version texts, fixed at build time by the HALVORA_VERSION
// and HALVORA_BUILD compile definitions.
namespace AppVersion {
// Short version ("1.0.0"); "?" when the build gave none.
QString version();
// Build number ("187"); "?" when the build gave none.
QString build();
// The running kernel's release as major.minor.patch ("6.1.0"), from uname.
QString kernelVersion();
// Reduces a kernel release text such as "6.1.0-18-amd64" or "5.15" to
// major.minor.patch, missing parts written as 0.
QString normalizedKernelVersion(const QString& release);
}
