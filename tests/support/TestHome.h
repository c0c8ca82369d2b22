#pragma once

class QString;
class QTemporaryDir;

// The set-up every test executable runs before its application object exists:
// a private temporary home with its own XDG folders, the offscreen platform,
// a fixed language and a closed loopback port for every outside service.
namespace TestHome {
void prepare(QTemporaryDir& home);
// The folder prepare() made the home in (a case may point HOME elsewhere).
QString preparedHome();
// Its temporary folder, set as TMPDIR: what this process and every process
// it starts leave there (a death test's child, a case run again alone and
// killed half-way on purpose, a static's folder) goes with the home instead
// of staying in the system's temporary folder. Kept between cases.
inline constexpr const char* kTemporaryFolder = ".tmp";
// Set to the home whose temporary folder TMPDIR is.
inline constexpr const char* kTemporaryOwnerVariable = "HALVORA_TEST_TEMPORARY_OWNER";
// The environment and empty folders of prepare() for the home at this path;
// the per-case reset calls it again after emptying the home.
void applyEnvironment(const QString& home);
// Ends the process once the verdict is in (see the definition for why).
[[noreturn]] void finish(QTemporaryDir& home, int rc);
}
