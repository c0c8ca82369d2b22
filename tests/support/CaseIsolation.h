#pragma once

// Every case starts as in a fresh process: an empty temporary home, the
// settings and language of a first start, no open store and a log file
// opened afresh, whichever cases ran before it in this one (CTest runs one
// case per process; a developer runs the whole program). Kept apart from
// TestHome, which the fuzz targets share without GoogleTest.
namespace CaseIsolation {
// Called by the test mains after TestHome::prepare(), so the home is known.
void install();
}
