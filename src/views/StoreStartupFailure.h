#pragma once

#include <QString>

class QMessageBox;
class QWidget;

// What main() does when the store cannot be opened: log, tell the user (a
// critical message box on a display, standard error otherwise) and return the
// non-zero exit code, before any window opens.
// The box ends as its button does on Ctrl+Q and on a signal that asks the
// program to end; after such a signal it is not shown at all.
int reportStoreStartupFailure(const QString& message);
// That box, not yet shown.
QMessageBox* storeFailureBox(const QString& message, QWidget* parent = nullptr);

// A store another program still held at the end of the wait: on a display the
// user is asked whether to try again (after ending that program) or to quit.
// Without a display nobody can be asked, and the failure is reported as any other.
enum class HeldStoreAnswer { tryAgain, quit, notAsked };
HeldStoreAnswer askAboutHeldStore(const QString& message);

// The question itself, not yet shown: "Erneut versuchen" is its default
// button (object name "heldStoreRetryButton"), "Halvora beenden" its escape
// ("heldStoreQuitButton"), which Ctrl+Q and a signal that asks the program
// to end press as well.
QMessageBox* heldStoreQuestion(const QString& message, QWidget* parent = nullptr);
