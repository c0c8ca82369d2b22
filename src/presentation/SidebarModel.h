#pragma once

#include "app/SidebarSection.h"

#include <QAbstractListModel>
#include <QList>

#include <optional>

class ModelContext;

// The rows of the main window's sidebar: the sections in their groups, the
// group headers, and the three recording and import commands under
// "Aufnahme". The library's row carries the number of stored transcriptions,
// counted when the model is made and again after every save of the store.
class SidebarModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class RowKind { header, section, command };
    Q_ENUM(RowKind)
    enum class Command { newRecording, importAudio, importVoiceMemo };
    Q_ENUM(Command)
    enum Role {
        KindRole = Qt::UserRole + 1,
        // The section's raw value (its identifier), on section rows.
        SectionRole,
        CommandRole,
        SymbolRole,
        // The library count, on the library's row only.
        CountRole,
        // True on the first row of a group without a header.
        GroupStartRole,
    };

    // context: the store whose transcriptions are counted; null counts nothing.
    explicit SidebarModel(ModelContext* context, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;

    QModelIndex indexOf(SidebarSection section) const;
    std::optional<SidebarSection> sectionAt(const QModelIndex& index) const;
    std::optional<Command> commandAt(const QModelIndex& index) const;

    qint64 libraryCount() const { return count_; }
    void refresh();

    static QString rowImage(SidebarSection section);
    // The German header of a group; empty for a group without one.
    static QString headerText(SidebarGroup group);
    static QString commandTitle(Command command);
    static QString commandImage(Command command);

private:
    struct Row {
        RowKind kind;
        SidebarGroup group;
        std::optional<SidebarSection> section;
        std::optional<Command> command;
        bool groupStart = false;
    };
    qint64 countTranscriptions() const;

    ModelContext* context_;
    QList<Row> rows_;
    qint64 count_ = 0;
};
