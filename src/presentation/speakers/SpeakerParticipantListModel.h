#pragma once

#include <QAbstractListModel>

class SpeakerAssignmentViewModel;
class StoredParticipant;

// The people the participants column of the speaker-assignment window offers,
// one chip each, in the window's order. In assignment mode a chip drags the
// person's id as UUID text onto a speaker card; in context mode chips do not drag.
class SpeakerParticipantListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        InitialsRole,
        // The primary company's name; invalid without a primary company.
        CompanyRole,
        // Holds a label, or in context mode is marked present.
        MarkedRole,
        // Zero-based digit; invalid without one.
        ShortcutRole,
        MeetingRole,
    };
    Q_ENUM(Role)

    explicit SpeakerParticipantListModel(SpeakerAssignmentViewModel& model, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }
    QHash<int, QByteArray> roleNames() const override;

    StoredParticipant* participantAt(int row) const;

private:
    SpeakerAssignmentViewModel& model_;
};
