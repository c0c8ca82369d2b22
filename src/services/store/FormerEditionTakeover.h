#pragma once

#include <QString>

#include <optional>

// The first start after the move from the former edition takes over what the
// user had there: the store, a few settings and the logs. Each part runs once
// and on its own; a part that fails leaves nothing half-done and is tried
// again at the next start (the store: while the library made meanwhile holds
// nothing). Runs before anything reads the store.
class FormerEditionTakeover {
public:
    static void run();
    // The former edition's store when this start could not read it (its
    // mode, a FIFO, no library at all), for the main window to say so.
    static std::optional<QString> unreadStore();

private:
    static void takeOverStore();
    static void takeOverSettings();
    static void takeOverLogs();
};
