#pragma once

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <QUuid>

#include <memory>
#include <optional>

class ModelContext;
class PromptResult;

// The stored answers of the user's own prompts for one meeting, newest first,
// with the copied mark of the one result whose text was copied last.
class PromptResultListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles {
        IdRole = Qt::UserRole + 1,
        TitleRole, // the prompt's title, "Prompt" once the prompt is gone
        CreatedAtRole,
        DateTextRole,
        ResultTextRole,
        CopiedRole,
    };

    static constexpr qint64 copiedMarkMs = 2000;

    PromptResultListModel(ModelContext& context, const QUuid& transcriptionID, QObject* parent = nullptr);

    // Fetched afresh: only results linked to this meeting, newest first.
    void reload();
    // "3. Mai 2024, 09:00" / "3 May 2024, 09:00".
    static QString dateText(const QDateTime& date);

    PromptResult* resultAt(int row) const;
    int rowOf(const QUuid& id) const;

    // Puts the text on the clipboard; `mark` shows "Kopiert!" on this result
    // for two seconds (a later copy elsewhere takes the mark over).
    void copy(const QUuid& id, bool mark);
    std::optional<QUuid> copiedResultID() const { return copiedResultID_; }
    // Deletes the result from the store and the list.
    void remove(const QUuid& id);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    void setCopied(std::optional<QUuid> id);

    ModelContext& context_;
    QUuid transcriptionID_;
    QList<std::shared_ptr<PromptResult>> rows_;
    std::optional<QUuid> copiedResultID_;
};
