#pragma once

#include <QAbstractListModel>

#include <memory>
#include <vector>

class CustomPrompt;
class ModelContext;
class PersistentModel;

// The prompt library's list: first, always, the hand-over template row, then
// every stored prompt sorted by title. Follows the store's inserts, deletions
// and edits row by row; a retitled prompt moves to its new place.
class PromptListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IsHandoverRole = Qt::UserRole + 1,
        TitleRole,
        FirstLineRole,
        IsBuiltInRole,
    };
    Q_ENUM(Role)

    explicit PromptListModel(ModelContext& context, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    static constexpr int handoverRow = 0;
    // Null for the hand-over row and outside the list.
    std::shared_ptr<CustomPrompt> promptAt(int row) const;
    // -1 when the prompt has no row.
    int rowOf(const CustomPrompt* prompt) const;
    // Whether any stored prompt is the user's own (not built in).
    bool hasOwnPrompts() const;

signals:
    void ownPromptsChanged();

private:
    void insertPrompt(PersistentModel* object);
    void removePrompt(PersistentModel* object);
    void promptChanged(PersistentModel* object);
    int indexOf(const PersistentModel* object) const;
    // Position among the prompts (not counting the hand-over row).
    int sortedPosition(const CustomPrompt& prompt) const;
    void updateOwnPrompts();

    std::vector<std::shared_ptr<CustomPrompt>> prompts_;
    bool hasOwnPrompts_ = false;
};
