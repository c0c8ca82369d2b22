#include "presentation/UtteranceListModel.h"

#include "models/SpeakerMapping.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/persistence/ModelContext.h"

namespace {
bool sameContent(const Utterance& a, const Utterance& b)
{
    return a.speaker == b.speaker && a.text == b.text && a.start == b.start && a.end == b.end;
}
}

UtteranceListModel::UtteranceListModel(ModelContext& context, std::shared_ptr<Transcription> transcription, QObject* parent)
    : QAbstractListModel(parent)
    , transcription_(std::move(transcription))
{
    if (!transcription_)
        return;
    seen_ = transcription_->utterances();
    rows_ = seen_;
    speakerNames_ = readSpeakerNames();
    connect(&context.events<Transcription>(), &EntityEvents::objectChanged, this, [this](PersistentModel* o) {
        if (o == transcription_.get())
            transcriptionChanged();
    });
    connect(&context.events<Transcription>(), &EntityEvents::removed, this, [this](PersistentModel* o) {
        if (o != transcription_.get() || rows_.isEmpty())
            return;
        beginRemoveRows({}, 0, int(rows_.size()) - 1);
        rows_.clear();
        seen_.clear();
        endRemoveRows();
    });
    auto names = [this](PersistentModel* o) {
        if (mapsSpeakerOfThisMeeting(o))
            refreshSpeakerNames();
    };
    connect(&context.events<SpeakerMapping>(), &EntityEvents::objectChanged, this, names);
    connect(&context.events<StoredParticipant>(), &EntityEvents::objectChanged, this, names);
}

bool UtteranceListModel::mapsSpeakerOfThisMeeting(PersistentModel* object) const
{
    if (transcription_->isDeleted())
        return false;
    for (SpeakerMapping* m : transcription_->speakerMappings())
        if (m == object || m->participant() == object)
            return true;
    return false;
}

QHash<QString, QString> UtteranceListModel::readSpeakerNames() const
{
    QHash<QString, QString> names;
    // The first mapping of a label wins, as in the written transcript.
    for (SpeakerMapping* m : transcription_->speakerMappings()) {
        if (names.contains(m->speakerLabel()))
            continue;
        const StoredParticipant* p = m->participant();
        names.insert(m->speakerLabel(), p ? p->name() : m->speakerLabel());
    }
    return names;
}

void UtteranceListModel::refreshSpeakerNames()
{
    QHash<QString, QString> fresh = readSpeakerNames();
    if (fresh == speakerNames_)
        return;
    speakerNames_ = std::move(fresh);
    if (!rows_.isEmpty())
        emit dataChanged(index(0), index(int(rows_.size()) - 1), {SpeakerNameRole});
}

void UtteranceListModel::transcriptionChanged()
{
    if (transcription_->isDeleted())
        return;
    const QList<Utterance> fresh = transcription_->utterances();
    if (fresh.constData() != seen_.constData())
        applyUtterances(fresh);
    // Mappings added or removed change the meeting too.
    refreshSpeakerNames();
}

void UtteranceListModel::applyUtterances(const QList<Utterance>& fresh)
{
    seen_ = fresh;
    const qsizetype oldCount = rows_.size();
    const qsizetype newCount = fresh.size();
    qsizetype prefix = 0;
    while (prefix < oldCount && prefix < newCount && sameContent(rows_[prefix], fresh[prefix]))
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < oldCount - prefix && suffix < newCount - prefix && sameContent(rows_[oldCount - 1 - suffix], fresh[newCount - 1 - suffix]))
        ++suffix;
    const qsizetype oldMiddle = oldCount - prefix - suffix;
    const qsizetype newMiddle = newCount - prefix - suffix;
    const qsizetype replaced = std::min(oldMiddle, newMiddle);

    for (qsizetype i = 0; i < replaced; ++i)
        rows_[prefix + i] = fresh[prefix + i];
    if (replaced > 0)
        emit dataChanged(index(int(prefix)), index(int(prefix + replaced - 1)));
    if (oldMiddle > newMiddle) {
        const qsizetype first = prefix + replaced;
        beginRemoveRows({}, int(first), int(first + oldMiddle - newMiddle - 1));
        rows_.remove(first, oldMiddle - newMiddle);
        endRemoveRows();
    } else if (newMiddle > oldMiddle) {
        const qsizetype first = prefix + replaced;
        beginInsertRows({}, int(first), int(first + newMiddle - oldMiddle - 1));
        for (qsizetype i = 0; i < newMiddle - oldMiddle; ++i)
            rows_.insert(first + i, fresh[first + i]);
        endInsertRows();
    }
}

int UtteranceListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant UtteranceListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Utterance& u = rows_[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case TextRole:
        return u.text;
    case IdRole:
        return u.id;
    case SpeakerRole:
        return u.speaker;
    case SpeakerNameRole:
        return speakerNames_.value(u.speaker, u.speaker);
    case StartRole:
        return u.start;
    case EndRole:
        return u.end;
    default:
        return {};
    }
}

QHash<int, QByteArray> UtteranceListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(QHash<int, QByteArray>{{TextRole, "text"}, {IdRole, "id"}, {SpeakerRole, "speaker"}, {SpeakerNameRole, "speakerName"},
        {StartRole, "start"}, {EndRole, "end"}});
    return names;
}
