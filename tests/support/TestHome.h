#pragma once

class QTemporaryDir;

// The set-up every test executable runs before its application object exists:
// a private temporary home with its own XDG folders, the offscreen platform,
// a fixed language and a closed loopback port for every outside service.
namespace TestHome {
void prepare(QTemporaryDir& home);
// Every case starts from the settings and the language of a fresh process,
// whichever cases ran before it in this one (CTest runs one case per process;
// a developer runs the whole program).
void isolateCases();
// Ends the process once the verdict is in (see the definition for why).
[[noreturn]] void finish(QTemporaryDir& home, int rc);
}
