#pragma once

class QString;
class QTemporaryDir;

// The set-up every test executable runs before its application object exists:
// a private temporary home with its own XDG folders, the offscreen platform,
// a fixed language and a closed loopback port for every outside service.
namespace TestHome {
void prepare(QTemporaryDir& home);
// The environment and empty folders of prepare() for the home at this path;
// the per-case reset calls it again after emptying the home.
void applyEnvironment(const QString& home);
// Ends the process once the verdict is in (see the definition for why).
[[noreturn]] void finish(QTemporaryDir& home, int rc);
}
