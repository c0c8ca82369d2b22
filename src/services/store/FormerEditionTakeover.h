#pragma once

// The first start after the move from the former edition takes over what the
// user had there: the store, a few settings and the logs. Each part runs once
// and on its own; a part that fails leaves nothing half-done and is tried
// again at the next start. Runs before anything reads the store.
class FormerEditionTakeover {
public:
    static void run();

private:
    static void takeOverStore();
    static void takeOverSettings();
    static void takeOverLogs();
};
