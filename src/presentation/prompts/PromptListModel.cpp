/*
 * Mirrors the stored prompts in a vector sorted by title and shows them one row lower, below the
 * fixed hand-over row. After the first fetch, the context's entity events drive it: each insert,
 * removal or edit changes the vector inside the matching Qt begin and end calls. Vector positions
 * and rows differ by one throughout, and the order must hold before each event, because new places
 * are found by binary search.
 */
#include "presentation/prompts/PromptListModel.h"

#include "models/CustomPrompt.h"
#include "platform/persistence/ModelContext.h"
#include "presentation/prompts/PromptLibraryRules.h"

#include <algorithm>

namespace {
bool promptLess(const CustomPrompt& a, const CustomPrompt& b) { return PromptLibraryRules::titleLess(a.title(), b.title()); }
}

PromptListModel::PromptListModel(ModelContext& context, QObject* parent)
    : QAbstractListModel(parent)
{
    prompts_ = context.fetch<CustomPrompt>();
    // Stable, so prompts with equal titles keep the order of the fetch.
    std::stable_sort(prompts_.begin(), prompts_.end(), [](const auto& a, const auto& b) { return promptLess(*a, *b); });
    hasOwnPrompts_ = std::any_of(prompts_.begin(), prompts_.end(), [](const auto& p) { return !p->isBuiltIn(); });
    EntityEvents& events = context.events<CustomPrompt>();
    connect(&events, &EntityEvents::inserted, this, &PromptListModel::insertPrompt);
    connect(&events, &EntityEvents::removed, this, &PromptListModel::removePrompt);
    connect(&events, &EntityEvents::objectChanged, this, &PromptListModel::promptChanged);
}

int PromptListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(prompts_.size()) + 1; }

QVariant PromptListModel::data(const QModelIndex& index, int role) const
{
    // Past this check the row lies within rowCount(), so the row minus one is a valid vector
    // position for all rows but the first.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (index.row() == handoverRow) {
        if (role == IsHandoverRole)
            return true;
        if (role == IsBuiltInRole)
            return false;
        return {};
    }
    const CustomPrompt& p = *prompts_[size_t(index.row() - 1)];
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole: return p.title();
    case FirstLineRole: return PromptLibraryRules::firstLine(p.promptText());
    case IsHandoverRole: return false;
    case IsBuiltInRole: return p.isBuiltIn();
    default: return {};
    }
}

QHash<int, QByteArray> PromptListModel::roleNames() const
{
    auto names = QAbstractListModel::roleNames();
    names.insert(IsHandoverRole, "isHandover");
    names.insert(TitleRole, "title");
    names.insert(FirstLineRole, "firstLine");
    names.insert(IsBuiltInRole, "isBuiltIn");
    return names;
}

std::shared_ptr<CustomPrompt> PromptListModel::promptAt(int row) const
{
    // The lower bound is tested first, so a negative row never reaches the unsigned cast.
    return row >= 1 && size_t(row) <= prompts_.size() ? prompts_[size_t(row - 1)] : nullptr;
}

int PromptListModel::rowOf(const CustomPrompt* prompt) const
{
    const int i = indexOf(prompt);
    return i < 0 ? -1 : i + 1;
}

bool PromptListModel::hasOwnPrompts() const { return hasOwnPrompts_; }

int PromptListModel::indexOf(const PersistentModel* object) const
{
    const auto it = std::find_if(prompts_.begin(), prompts_.end(), [&](const auto& p) { return p.get() == object; });
    return it == prompts_.end() ? -1 : int(it - prompts_.begin());
}

int PromptListModel::sortedPosition(const CustomPrompt& prompt) const
{
    // After its equals, so a new prompt lands below prompts of the same title.
    const auto it = std::upper_bound(prompts_.begin(), prompts_.end(), prompt,
        [](const CustomPrompt& value, const auto& element) { return promptLess(value, *element); });
    return int(it - prompts_.begin());
}

void PromptListModel::insertPrompt(PersistentModel* object)
{
    // A prompt that already has a row is not added a second time.
    if (indexOf(object) >= 0)
        return;
    auto prompt = std::static_pointer_cast<CustomPrompt>(object->shared_from_this());
    const int at = sortedPosition(*prompt);
    // Announced as a row: vector position 0 is row 1.
    beginInsertRows({}, at + 1, at + 1);
    prompts_.insert(prompts_.begin() + at, prompt);
    endInsertRows();
    updateOwnPrompts();
}

void PromptListModel::removePrompt(PersistentModel* object)
{
    const int at = indexOf(object);
    if (at < 0)
        return;
    beginRemoveRows({}, at + 1, at + 1);
    prompts_.erase(prompts_.begin() + at);
    endRemoveRows();
    updateOwnPrompts();
}

void PromptListModel::promptChanged(PersistentModel* object)
{
    const int at = indexOf(object);
    if (at < 0)
        return;
    auto prompt = prompts_[size_t(at)];
    // Just this prompt's title can be out of place, so comparing it with its two neighbours is
    // enough. Equal titles count as in order, and the prompt stays where it is.
    const bool afterPrevious = at == 0 || !promptLess(*prompt, *prompts_[size_t(at - 1)]);
    const bool beforeNext = size_t(at + 1) == prompts_.size() || !promptLess(*prompts_[size_t(at + 1)], *prompt);
    if (!afterPrevious || !beforeNext) {
        // Taken out for the search, since a misplaced element would break the binary search; the
        // result is thus a position in the vector without this prompt. It is put back before the
        // move is announced, so that the model still shows the old order at that moment.
        prompts_.erase(prompts_.begin() + at);
        const int to = sortedPosition(*prompt);
        prompts_.insert(prompts_.begin() + at, prompt);
        // Qt counts the destination in the rows before the move.
        const int destination = (to <= at ? to : to + 1) + 1;
        // With A, B, C and A retitled D, the positions are 0 and 2 and the destination is row 4,
        // just past the end. With C retitled to sort first, they are 2 and 0 and the destination
        // is row 1.
        beginMoveRows({}, at + 1, at + 1, {}, destination);
        prompts_.erase(prompts_.begin() + at);
        prompts_.insert(prompts_.begin() + to, prompt);
        endMoveRows();
    }
    // Looked up again because the prompt may have moved. Sent without a move too, since the text
    // may have changed under the same title; with no roles named, views refresh them all.
    const QModelIndex i = index(indexOf(object) + 1);
    emit dataChanged(i, i);
    updateOwnPrompts();
}

void PromptListModel::updateOwnPrompts()
{
    const bool own = std::any_of(prompts_.begin(), prompts_.end(), [](const auto& p) { return !p->isBuiltIn(); });
    // Signals just when the answer flips, not at each insert or removal.
    if (own == hasOwnPrompts_)
        return;
    hasOwnPrompts_ = own;
    emit ownPromptsChanged();
}
