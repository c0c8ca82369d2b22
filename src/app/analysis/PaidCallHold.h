#pragma once

#include <functional>

// From the moment the user asks to quit until the question is answered, no
// paid analysis call (a summary, a profile review) is sent: the quit's
// question could not name it, and its answer would be lost with the quit. A
// start due meanwhile waits here: a quit the user calls off lets it go on;
// a quit that goes through drops it (the summary a confirmation was due is
// asked at the next start, see AppDelegate). Main thread only.
namespace PaidCallHold {

// The quit is asked: new calls wait from now on.
void hold();
// The quit is called off: the starts that waited run, in their order.
void release();
bool held();
// True when `start` was kept to run at release(); false when nothing is
// held (the caller starts now).
bool deferred(std::function<void()> start);
// A new start of the application: nothing held, nothing waiting.
void reset();
}
