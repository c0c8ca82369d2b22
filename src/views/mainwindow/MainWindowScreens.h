#pragma once

#include "app/SidebarSection.h"

#include <functional>
#include <memory>

class AppState;
class AudioImportIntake;
class MainWindowViewModel;
class QDialog;
class QString;
class QWidget;
class Transcription;
struct ReviewSheetContext;

// What a screen of the main window gets to work with: the application state,
// the window's own model (selection, request flags) and its audio intake (the
// file the import form is for).
struct MainWindowContext {
    AppState& state;
    MainWindowViewModel& model;
    AudioImportIntake& intake;
};

// Where the main window gets every screen, sheet and banner it shows. Each
// screen is one line here; a screen that is not built yet shows a
// placeholder with the section's symbol and title.
namespace MainWindowScreens {
// The content column for a section; made anew on every visit but the
// library's, which the window keeps (its first paint over a large library is
// the costly one) and starts afresh on every visit.
QWidget* section(SidebarSection section, MainWindowContext& context, QWidget* parent);
// The content column while no section is selected.
QWidget* noSelection(QWidget* parent);
// The detail column of the library for one transcription.
QWidget* detail(const std::shared_ptr<Transcription>& transcription, MainWindowContext& context, QWidget* parent);
// The banner above everything that offers interrupted recordings; null when
// there is none to show.
QWidget* recoveryBanner(MainWindowContext& context, QWidget* parent);
// The save form after a recording, not yet shown. It saves, keeps or discards
// through AppState; the window calls cancelSave() however it closes. Its
// calendar suggestions are context.model.recordCalendarParticipants(), taken
// when it is built.
QDialog* saveSheet(MainWindowContext& context, QWidget* parent);
// The profile review for one context, not yet shown.
QDialog* reviewSheet(const std::shared_ptr<const ReviewSheetContext>& reviewContext, MainWindowContext& context,
    QWidget* parent);
// The sidebar's "Audio importieren": picks a file and hands it to
// context.intake, which offers it to the import form.
void runImportFilePicker(MainWindowContext& context, QWidget* parent);
// The free-standing audio file panel with `message` above its buttons, a
// moment after the application came forward; `chosen` gets the confirmed
// file, a cancelled panel calls nothing. The panel outlives `parent`, the
// call after it does not.
void runImportFilePanel(const QString& message, QWidget* parent, std::function<void(const QString&)> chosen);
// The import form for one audio file, not yet shown. However it closes, the
// window then tells context.intake that the form is gone.
// `sourceURL`: the user's file `fileURL` is a copy of, if any; the form names it.
QDialog* importSheet(const QString& fileURL, MainWindowContext& context, QWidget* parent, const QString& sourceURL = {},
    qint64 sourceBytes = -1);
}
