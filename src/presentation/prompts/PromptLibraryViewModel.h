#pragma once

#include "presentation/prompts/PromptSelection.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class ModelContext;
class PromptListModel;
class UserDefaults;

// The prompt library's state: the list and its selection, the pending
// deletion, and the draft of the hand-over template with its saved mark. It
// only edits prompts; nothing here runs one or needs an account.
class PromptLibraryViewModel : public QObject {
    Q_OBJECT
public:
    PromptLibraryViewModel(ModelContext& context, UserDefaults& defaults, QObject* parent = nullptr);

    PromptListModel& list() const { return *list_; }

    // Each time the screen comes into view: the stored template is replaced by
    // its effective text when they differ (blank, missing, a former default).
    void appear();

    const std::optional<PromptSelection>& selection() const { return selection_; }
    // Leaving a prompt whose title and text are both blank deletes it;
    // arriving at the hand-over row reloads its draft.
    void setSelection(const std::optional<PromptSelection>& selection);
    // A new empty prompt, selected; the store's own saving keeps it.
    void createPrompt();

    const std::shared_ptr<CustomPrompt>& promptToDelete() const { return promptToDelete_; }
    void requestDelete(const std::shared_ptr<CustomPrompt>& prompt);
    void confirmDelete();
    void cancelDelete();

    bool isSignedIn() const { return signedIn_; }
    void setSignedIn(bool signedIn);
    bool showsEmptyState() const;

    // The hand-over template editor.
    const QString& handoverDraft() const { return handoverDraft_; }
    void setHandoverDraft(const QString& draft);
    bool handoverSaved() const { return handoverSaved_; }
    // Why the last save did not reach the settings file; nothing once one did.
    const std::optional<QString>& handoverSaveError() const { return handoverSaveError_; }
    QString storedTemplate() const;
    // The editor came into view: an empty draft takes the effective template.
    void handoverEditorAppeared();
    // The built-in text into the draft; nothing is stored until a save.
    void resetHandoverToDefault();
    // Stores the draft exactly as typed.
    void saveHandover();

signals:
    void selectionChanged();
    void promptToDeleteChanged();
    void stateChanged();
    void handoverChanged();

private:
    void loadHandoverDraft();
    void clearHandoverSaved();

    ModelContext& context_;
    UserDefaults& defaults_;
    PromptListModel* list_;
    std::optional<PromptSelection> selection_;
    std::shared_ptr<CustomPrompt> promptToDelete_;
    bool signedIn_ = false;
    QString handoverDraft_;
    bool handoverSaved_ = false;
    std::optional<QString> handoverSaveError_;
};
