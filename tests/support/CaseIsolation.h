#pragma once

// Every case starts from the settings and the language of a fresh process,
// whichever cases ran before it in this one (CTest runs one case per process;
// a developer runs the whole program). Kept apart from TestHome, which the
// fuzz targets share without GoogleTest.
namespace CaseIsolation {
void install();
}
