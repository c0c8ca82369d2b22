#pragma once

#include <QDBusConnection>

#include <functional>

class QObject;

// Whether the session bus (or the system bus) answers, asked without waiting. Qt connects to the
// bus synchronously, and a bus that accepts the connection but never answers
// holds that caller (and the end of the process, whose D-Bus thread stays in
// the connect) for good; so Qt is handed the bus only once it has answered
// a login and the first call of a conversation here.
namespace SessionBusProbe {
// How long a bus may take to answer before it counts as absent.
constexpr int waitMs = 2000;

// The system bus is the one of HALVORA_SYSTEM_BUS_ADDRESS where that is set
// (tests run a private one).
enum class Bus { Session, System };

// Calls done with the answer, at once where it is known, else on context's
// thread once the bus answers or waitMs have passed on the shared clock. The
// first answer holds for the rest of the run.
void whenKnown(QObject* context, std::function<void(bool answers)> done, Bus bus = Bus::Session);

// Qt connects to the session bus on its own the first time a widget asks
// for its accessibility bridge, on the main thread and without a time
// limit. Waits until the bus has answered or waitMs have passed; a bus that
// was reached but did not answer is then put out of reach of Qt (and of the
// programs started from here) for the rest of the run. Called before the
// first widget.
void keepQtOffASilentBus();

// The program's own connection to the bus, made at the first use: only for a
// bus that answered.
QDBusConnection connection(Bus bus = Bus::Session);

// Forgets the answers and the connections, for tests that start another bus.
void reset();
}
