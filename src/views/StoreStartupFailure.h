#pragma once

#include <QString>

// What main() does when the store cannot be opened: log, tell the user (a
// critical message box on a display, standard error otherwise) and return the
// non-zero exit code, before any window opens.
int reportStoreStartupFailure(const QString& message);
