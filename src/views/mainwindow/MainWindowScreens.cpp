/*
 * Builds the main window's screens and sheets from the window's context and the shared database,
 * and runs the audio file panel. Most screens are simply constructed under the given parent; the
 * two tools whose work must survive a change of section keep their models as children of the
 * window's model instead. Sheets are returned unopened, since the caller still sets their frame,
 * modality and deletion. The file panel takes another path: the application is brought forward, a
 * timer shows a panel without a parent, and the chosen file reaches the caller through a callback.
 */
#include "views/mainwindow/MainWindowScreens.h"

#include "app/AppState.h"
#include "app/ReviewSheetContext.h"
#include "services/audio/AudioFileKinds.h"
#include "services/audio/MP3ConverterService.h"
#include "views/review/PostRecordingReviewSheet.h"
#include "localization/LocalizationService.h"
#include "platform/ActivationPolicy.h"
#include "platform/Clock.h"
#include "platform/WindowRegistry.h"
#include "presentation/importing/AudioImportIntake.h"
#include "presentation/SidebarModel.h"
#include "presentation/library/LibraryViewModel.h"
#include "services/store/DatabaseService.h"
#include "views/companies/CustomerListView.h"
#include "views/mainwindow/RecoveryBannerView.h"
#include "views/mainwindow/library/TranscriptionListView.h"
#include "views/mainwindow/participants/ParticipantListView.h"
#include "views/mainwindow/transcription/TranscriptionDetailView.h"
#include "views/profilereview/ReviewSheetView.h"
#include "views/prompts/PromptLibraryView.h"
#include "presentation/MainWindowViewModel.h"
#include "presentation/merge/AudioMergeViewModel.h"
#include "views/merge/AudioMergeView.h"
#include "views/merge/TranscriptMergeView.h"
#include "views/review/ImportReviewWrapper.h"
#include "views/settings/SettingsView.h"
#include "views/shared/BriselEmptyState.h"
#include "views/shared/FileDialogs.h"
#include "views/shared/KitLabel.h"
#include "views/shared/ScreenPlacement.h"
#include "views/welcome/WelcomeView.h"
#include "views/workshop/WorkshopStartView.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {
QWidget* placeholder(SidebarSection section, QWidget* parent)
{
    // The section's raw value serves as the key for its localized title.
    auto* screen = new BriselEmptyState(SidebarModel::rowImage(section), localized(SidebarSections::rawValue(section)),
        QString(), parent);
    screen->setObjectName(QStringLiteral("sectionPlaceholder"));
    return screen;
}

QWidget* library(MainWindowContext& context, QWidget* parent)
{
    auto* model = new LibraryViewModel(DatabaseService::shared().modelContext(), context.state, context.model);
    // The main window casts the library's screen to TranscriptionListView with static_cast, so
    // this must stay that class or one derived from it.
    auto* screen = new TranscriptionListView(*model, parent);
    // Goes with the screen, after the list that shows its rows.
    model->setParent(screen);
    return screen;
}

QWidget* audioMerge(MainWindowContext& context, QWidget* parent)
{
    // One tool state per window: the file list, a running merge and its result
    // outlive the screen, which is made anew on every visit.
    auto* model = context.model.findChild<AudioMergeViewModel*>();
    // The lookup goes by type among the children of context.model. Making context.model the parent
    // is therefore what lets the next visit find this model; owned by the screen, it would go with
    // it.
    if (!model)
        model = new AudioMergeViewModel(AudioMergeService(), &context.model);
    // The callback holds context by reference and may run long after this function has returned,
    // so the context must live as long as the view can call it.
    return new AudioMergeView(
        *model,
        [&context](const QString& fileURL, QWidget* sheetParent) {
            return MainWindowScreens::importSheet(fileURL, context, sheetParent);
        },
        parent);
}

QWidget* workshop(MainWindowContext& context, QWidget* parent)
{
    // Like the merge tool: a picked file and the form around it wait while
    // the user looks at another section.
    auto* model = context.model.findChild<WorkshopStartViewModel*>();
    if (!model)
        model = new WorkshopStartViewModel(context.state, DatabaseService::shared().modelContext(), &context.model);
    return new WorkshopStartView(*model, parent);
}

// The panel reports a name that names no file from inside its own accept(),
// in a message box with an event loop of its own. A close that arrives there
// (Escape in the panel) must not delete the panel under that accept(): it goes
// only once accept() has returned.
class ImportFilePanel : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override
    {
        // The nested event loop can run any code, even code that deletes the panel. The guard
        // keeps the lines after accept() from touching members of a deleted object.
        const QPointer<ImportFilePanel> self(this);
        ++accepting_;
        QFileDialog::accept();
        if (!self)
            return;
        --accepting_;
        // On a normal choice done() runs inside accept(), sees a count of 1 and only sets closed_;
        // the deletion then happens here. If accept() returns without closing, as after a name
        // that names no file, closed_ is still false and the panel stays open.
        if (accepting_ == 0 && closed_)
            deleteLater();
    }

    void done(int result) override
    {
        QFileDialog::done(result);
        closed_ = true;
        // A cancel outside accept() finds the count at 0 and deletes at once. deleteLater() rather
        // than delete, because the panel's own code is still on the call stack.
        if (accepting_ == 0)
            deleteLater();
    }

private:
    // A count and not a flag, since accept() could be entered again from the nested loop: at depth
    // 2 the inner return leaves 1, and only the outermost call may delete.
    int accepting_ = 0;
    // Never reset, so a panel serves for one showing only.
    bool closed_ = false;
};

// The panel has no parent to delete it; ImportFilePanel does so itself once it has closed.
void showImportPanel(const QString& text, const std::function<void(const QString&)>& chosen)
{
    // Free-standing, like the other windows of the application, not a sheet.
    auto* panel = new ImportFilePanel(nullptr, localized("Audio-Datei auswählen"),
        FileDialogs::startFolder(MP3ConverterService::defaultDirectory()));
    panel->setObjectName(QStringLiteral("importFilePicker"));
    // Set before the other properties, as Qt asks. A native dialog would also offer no widget
    // layout for the message row added below.
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setOption(QFileDialog::HideNameFilterDetails);
    // This mode makes accept() refuse a name without a file, which is the case ImportFilePanel
    // guards against.
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setNameFilter(AudioFileKinds::nameFilter());
    panel->setLabelText(QFileDialog::Accept, localized("Auswählen"));
    ScreenPlacement::fitOnScreen(panel, nullptr);
    // If the dialog's layout is not a grid, the message is left out and the panel works without
    // it.
    if (auto* grid = qobject_cast<QGridLayout*>(panel->layout())) {
        auto* message = new KitLabel(text, panel);
        message->setObjectName(QStringLiteral("importFilePickerMessage"));
        grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
    }
    // The signal comes only with a confirmed file, so cancelling calls nothing. The callback is
    // copied because the panel outlives this function, and it runs while accept() is still on the
    // stack.
    QObject::connect(panel, &QFileDialog::fileSelected, panel, [chosen](const QString& file) {
        if (!file.isEmpty())
            chosen(file);
    });
    panel->show();
    panel->raise();
    panel->activateWindow();
}
}

namespace MainWindowScreens {
QWidget* section(SidebarSection section, MainWindowContext& context, QWidget* parent)
{
    // Each case returns, so only a section without a case reaches the placeholder. Leaving out a
    // default lets compilers warn when a new section is not handled.
    switch (section) {
    case SidebarSection::welcome: return new WelcomeView(context.state, context.model, nullptr, parent);
    case SidebarSection::library: return library(context, parent);
    case SidebarSection::prompts: return new PromptLibraryView(DatabaseService::shared().modelContext(), parent);
    case SidebarSection::participants:
        return new ParticipantListView(context.state, DatabaseService::shared().modelContext(), parent);
    case SidebarSection::customers:
        return new CustomerListView(context.state, DatabaseService::shared().modelContext(), parent);
    case SidebarSection::audioMerge: return audioMerge(context, parent);
    case SidebarSection::transcriptMerge: return new TranscriptMergeView(DatabaseService::shared().modelContext(), parent);
    case SidebarSection::settings: return new SettingsView(context.state, parent);
    case SidebarSection::workshop: return workshop(context, parent);
    }
    return placeholder(section, parent);
}

QWidget* noSelection(QWidget* parent)
{
    auto* screen = new BriselEmptyState(QStringLiteral("sidebar.left"), localized("Keine Auswahl"),
        localized("Wähle einen Bereich in der Sidebar."), parent);
    screen->setObjectName(QStringLiteral("noSelection"));
    return screen;
}

QWidget* detail(const std::shared_ptr<Transcription>& transcription, MainWindowContext& context, QWidget* parent)
{
    return new TranscriptionDetailView(transcription, context.state, parent);
}

QWidget* recoveryBanner(MainWindowContext& context, QWidget* parent)
{
    return new RecoveryBannerView(context.state, context.state.recoveryService(), parent);
}

QDialog* saveSheet(MainWindowContext& context, QWidget* parent)
{
    return new PostRecordingReviewSheet(context.state, parent);
}

QDialog* reviewSheet(const std::shared_ptr<const ReviewSheetContext>& reviewContext, MainWindowContext& context,
    QWidget* parent)
{
    return new ReviewSheetView(reviewContext, context.state, DatabaseService::shared().modelContext(), parent);
}

void runImportFilePicker(MainWindowContext& context, QWidget* parent)
{
    // The panel can outlive the window and its intake. The guarded pointer turns a file chosen
    // after that into no action instead of a call on a deleted object.
    const QPointer<AudioImportIntake> intake(&context.intake);
    runImportFilePanel(localized("Wähle eine Audio-Datei für die Transkription"), parent, [intake](const QString& file) {
        if (intake)
            intake->importPickedFile(file);
    });
}

void runImportFilePanel(const QString& message, QWidget* parent, std::function<void(const QString&)> chosen)
{
    // The order matters: policy, activation, then the panel after 200 ms. The timer is tied to
    // parent, so if that goes within the delay, no panel appears.
    ActivationPolicy::shared().setPolicy(ActivationPolicy::Policy::Regular);
    WindowRegistry::shared().activateApplication();
    // The panel comes a moment later, once the application is in front.
    Clock::shared().singleShot(200, parent, [message, chosen = std::move(chosen)] { showImportPanel(message, chosen); });
}

QDialog* importSheet(const QString& fileURL, MainWindowContext& context, QWidget* parent, const QString& sourceURL, qint64 sourceBytes)
{
    // No title or language of its own; the presenter gives it its frame.
    auto* sheet = new ImportReviewWrapper(context.state, fileURL, PostRecordingReviewModel::storeCompaniesByName(),
        PostRecordingReviewModel::storePeopleByName(), std::nullopt, std::nullopt, parent);
    // An empty sourceURL means there is no other file to name, as when audioMerge() opens its
    // result; sourceBytes is then ignored.
    if (!sourceURL.isEmpty())
        sheet->showSourceFile(sourceURL, sourceBytes);
    return sheet;
}
}
