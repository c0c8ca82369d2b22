/*
 * Edits go straight into the shared prompt, whose own change signal is passed on as this model's,
 * so a view follows the texts and the saved mark through one signal. save() refuses blank texts,
 * writes the trimmed ones back through the setters and then calls the store callback. The reset
 * ends in save() too, so it shows the mark or drops it by the same path.
 */
#include "presentation/prompts/PromptDetailModel.h"

#include "models/CustomPrompt.h"
#include "platform/Clock.h"
#include "presentation/prompts/PromptLibraryRules.h"

PromptDetailModel::PromptDetailModel(std::shared_ptr<CustomPrompt> prompt, std::function<bool()> saveStore, QObject* parent)
    : QObject(parent)
    , prompt_(std::move(prompt))
    , saveStore_(std::move(saveStore))
{
    connect(prompt_.get(), &PersistentModel::changed, this, &PromptDetailModel::changed);
}

QString PromptDetailModel::title() const { return prompt_->title(); }

QString PromptDetailModel::promptText() const { return prompt_->promptText(); }

void PromptDetailModel::setTitle(const QString& title)
{
    if (title != prompt_->title())
        prompt_->setTitle(title);
}

void PromptDetailModel::setPromptText(const QString& text)
{
    if (text != prompt_->promptText())
        prompt_->setPromptText(text);
}

bool PromptDetailModel::isSaveDisabled() const
{
    return PromptLibraryRules::isSaveDisabled(prompt_->title(), prompt_->promptText());
}

bool PromptDetailModel::isBuiltInPeopleProfileTemplate() const
{
    return PromptLibraryRules::isBuiltInPeopleProfileTemplate(prompt_->isBuiltIn(), prompt_->title());
}

void PromptDetailModel::save()
{
    if (isSaveDisabled())
        return;
    // The setters compare first, so texts without outer blanks cause no write to the prompt here.
    setTitle(PromptLibraryRules::trimmed(prompt_->title()));
    setPromptText(PromptLibraryRules::trimmed(prompt_->promptText()));
    // With an empty callback the save counts as made.
    if (saveStore_ && !saveStore_()) {
        saved_ = false;
        emit changed();
        return;
    }
    saved_ = true;
    emit changed();
    // Every save clears its own mark; a later save does not extend the first.
    Clock::shared().singleShot(2000, this, [this] {
        // An earlier timer or a failed save may have cleared the mark already.
        if (!saved_)
            return;
        saved_ = false;
        emit changed();
    });
}

void PromptDetailModel::resetToDefault()
{
    if (!isBuiltInPeopleProfileTemplate())
        return;
    setPromptText(CustomPrompt::peopleProfileTemplateText());
    save();
}
