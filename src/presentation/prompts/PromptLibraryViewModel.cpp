/*
 * Keeps what the prompt library screen shows and turns its actions into changes on the model
 * context and the user defaults. Prompts live in the context, and the list model follows it by
 * itself; this class inserts, removes and selects them. The hand-over template takes another way:
 * it is read from the defaults into a draft, edited there, and written back only by
 * saveHandover(). Deleting a prompt takes two steps, a request that is remembered and then a
 * confirmation or a cancel.
 */
#include "presentation/prompts/PromptLibraryViewModel.h"

#include "core/SettingsKeys.h"
#include "localization/LocalizationService.h"
#include "platform/AppLogger.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/persistence/ModelContext.h"
#include "presentation/prompts/PromptLibraryRules.h"
#include "presentation/prompts/PromptListModel.h"
#include "services/export/AgentPromptBuilder.h"

namespace {
constexpr auto kLogSource = "Halvora/PromptLibrary";
}

PromptLibraryViewModel::PromptLibraryViewModel(ModelContext& context, UserDefaults& defaults, QObject* parent)
    : QObject(parent)
    , context_(context)
    , defaults_(defaults)
    , list_(new PromptListModel(context, this))
{
    connect(list_, &PromptListModel::ownPromptsChanged, this, &PromptLibraryViewModel::stateChanged);
}

void PromptLibraryViewModel::appear()
{
    const std::optional<QString> stored = defaults_.string(SettingsKeys::exportAgentPromptTemplate);
    const QString effective = AgentPromptBuilder::effectiveTemplate(stored);
    // Compared before writing, so a template that is already effective causes no write each time
    // the screen appears.
    if (!stored || *stored != effective)
        defaults_.setString(SettingsKeys::exportAgentPromptTemplate, effective);
}

void PromptLibraryViewModel::setSelection(const std::optional<PromptSelection>& selection)
{
    if (selection == selection_)
        return;
    const std::optional<PromptSelection> old = selection_;
    // Replaced before the old prompt is removed, so code that runs during the removal already
    // reads the new selection.
    selection_ = selection;
    // A prompt that was deleted (and saved away) just before is left alone.
    if (old && !old->isHandover() && !old->prompt->isDeleted() && PromptLibraryRules::isBlank(old->prompt->title())
        && PromptLibraryRules::isBlank(old->prompt->promptText()))
        context_.remove(old->prompt.get());
    // Arriving here discards draft edits that were not saved.
    if (selection_ && selection_->isHandover())
        loadHandoverDraft();
    emit selectionChanged();
}

void PromptLibraryViewModel::createPrompt()
{
    auto prompt = CustomPrompt::create(QString(), QString(), false);
    context_.insert(prompt);
    // The new prompt is blank in both texts, so selecting something else before typing removes it
    // again.
    setSelection(PromptSelection::of(prompt));
}

void PromptLibraryViewModel::requestDelete(const std::shared_ptr<CustomPrompt>& prompt)
{
    // Built-in prompts are never deleted here.
    if (prompt && prompt->isBuiltIn())
        return;
    // A null prompt passes the check above and clears a pending request, just as cancelDelete()
    // does.
    if (prompt == promptToDelete_)
        return;
    promptToDelete_ = prompt;
    emit promptToDeleteChanged();
}

void PromptLibraryViewModel::confirmDelete()
{
    // The copy keeps the prompt alive until the end, even if a slot run by the selection change
    // clears the pending one.
    const std::shared_ptr<CustomPrompt> prompt = promptToDelete_;
    if (!prompt)
        return;
    if (selection_ && selection_->prompt == prompt)
        setSelection(std::nullopt);
    context_.remove(prompt.get());
    context_.save();
    cancelDelete();
}

void PromptLibraryViewModel::cancelDelete()
{
    if (!promptToDelete_)
        return;
    promptToDelete_.reset();
    emit promptToDeleteChanged();
}

void PromptLibraryViewModel::setSignedIn(bool signedIn)
{
    if (signedIn == signedIn_)
        return;
    signedIn_ = signedIn;
    emit stateChanged();
}

// Built-in prompts do not count: a list holding just those still shows the empty state. The list's
// ownPromptsChanged arrives as stateChanged when this answer flips.
bool PromptLibraryViewModel::showsEmptyState() const { return !list_->hasOwnPrompts(); }

void PromptLibraryViewModel::setHandoverDraft(const QString& draft)
{
    if (draft == handoverDraft_)
        return;
    handoverDraft_ = draft;
    emit handoverChanged();
}

QString PromptLibraryViewModel::storedTemplate() const
{
    return defaults_.stringOr(SettingsKeys::exportAgentPromptTemplate, QString());
}

void PromptLibraryViewModel::handoverEditorAppeared()
{
    // A draft with text in it survives the editor coming back into view.
    if (handoverDraft_.isEmpty())
        setHandoverDraft(AgentPromptBuilder::effectiveTemplate(defaults_.string(SettingsKeys::exportAgentPromptTemplate)));
}

void PromptLibraryViewModel::resetHandoverToDefault()
{
    // Set directly and not through setHandoverDraft(), which would stay silent when the draft
    // already equals the default, although the saved mark may change here.
    handoverDraft_ = AgentPromptBuilder::defaultTemplate();
    handoverSaved_ = false;
    emit handoverChanged();
}

void PromptLibraryViewModel::saveHandover()
{
    defaults_.setString(SettingsKeys::exportAgentPromptTemplate, handoverDraft_);
    // Said as saved only once the settings file holds it; otherwise the
    // draft stays in the editor, and a later save writes it.
    if (!defaults_.sync()) {
        handoverSaved_ = false;
        handoverSaveError_ = localized("Nicht gespeichert: Die Einstellungen ließen sich nicht auf den Datenträger schreiben "
                                       "(voll oder schreibgeschützt). Die Vorlage bleibt hier stehen; speichere sie erneut, "
                                       "sobald wieder Platz ist.");
        AppLogger::shared().error(QStringLiteral("Handover template not written: the settings file could not be saved"), kLogSource);
        emit handoverChanged();
        return;
    }
    // A successful write also takes back the error of an earlier failed one.
    handoverSaveError_.reset();
    handoverSaved_ = true;
    emit handoverChanged();
    // Every save clears its own mark; a later save does not extend the first.
    Clock::shared().singleShot(2000, this, [this] { clearHandoverSaved(); });
}

void PromptLibraryViewModel::loadHandoverDraft()
{
    handoverDraft_ = AgentPromptBuilder::effectiveTemplate(defaults_.string(SettingsKeys::exportAgentPromptTemplate));
    handoverSaved_ = false;
    emit handoverChanged();
}

void PromptLibraryViewModel::clearHandoverSaved()
{
    // Keeps a leftover timer from signalling when the mark is already gone.
    if (!handoverSaved_)
        return;
    handoverSaved_ = false;
    emit handoverChanged();
}
