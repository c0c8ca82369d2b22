#include "presentation/analysis/AnalysisReviewModel.h"

#include "core/TextNormalForm.h"
#include "core/TextRules.h"
#include "localization/L10n.h"
#include "models/Customer.h"
#include "models/Transcription.h"
#include "platform/persistence/ModelContext.h"
#include "services/analysis/LearningTargetResolver.h"

namespace {
QString trimmedObserved(const TranscriptReviewItem& item)
{
    return TextRules::trimWhitespaceAndNewlines(item.observed.value_or(QString()));
}
}

QList<int> AnalysisReviewModel::pendingIndices(const QList<TranscriptReviewItem>& items)
{
    QList<int> out;
    for (int i = 0; i < items.size(); ++i) {
        const TranscriptReviewItem& item = items[i];
        if (item.state != TranscriptReviewItem::State::Pending)
            continue;
        const QString observed = trimmedObserved(item);
        if (observed.isEmpty() || TextNormalForm::of(observed) == TextNormalForm::of(item.suspectedName))
            continue;
        out << i;
    }
    return out;
}

std::optional<QString> AnalysisReviewModel::observedMisspelling(const TranscriptReviewItem& item, const QString& target)
{
    const QString observed = trimmedObserved(item);
    if (observed.isEmpty() || TextRules::foldedEqual(observed, target))
        return std::nullopt;
    return observed;
}

std::optional<QList<Utterance>> AnalysisReviewModel::correctedUtterances(const QList<Utterance>& utterances,
    const QString& from, const QString& to)
{
    if (from.isEmpty() || from == to)
        return std::nullopt;
    QList<Utterance> out;
    out.reserve(utterances.size());
    bool changed = false;
    for (const Utterance& u : utterances) {
        // A name is part of ordinary words ("Jan" in "Januar") and of other
        // names ("Jan-Peter", "Jan Roth" when the answer is "Jan Roth"): only
        // the name itself is corrected.
        const QString corrected = TextRules::correctName(u.text, from, to);
        if (corrected != u.text) {
            out.append(Utterance(u.speaker, corrected, u.start, u.end));
            changed = true;
        } else {
            out.append(u);
        }
    }
    if (!changed)
        return std::nullopt;
    return out;
}

AnalysisReviewModel::AnalysisReviewModel(Transcription& transcription, ModelContext& context, QObject* parent)
    : QAbstractListModel(parent)
    , transcription_(transcription)
    , context_(context)
{
}

void AnalysisReviewModel::reload()
{
    beginResetModel();
    items_ = transcription_.reviewItems();
    pending_ = pendingIndices(items_);
    endResetModel();
    if (correctingIndex_ && !pending_.contains(*correctingIndex_))
        setCorrectingIndex(std::nullopt);
}

void AnalysisReviewModel::toggleCorrection(int index)
{
    if (correctingIndex_ == index) {
        setCorrectingIndex(std::nullopt);
        return;
    }
    if (!inRange(index))
        return;
    correctionText_ = items_[index].suspectedName;
    setCorrectingIndex(index);
}

void AnalysisReviewModel::cancelCorrection() { setCorrectingIndex(std::nullopt); }

void AnalysisReviewModel::confirmReviewItem(int index)
{
    if (!inRange(index))
        return;
    const TranscriptReviewItem item = items_[index];
    if (Customer* firma = LearningTargetResolver::firma(item.suspectedName, transcription_)) {
        firma->addToVocabulary({item.suspectedName});
        if (const auto heard = observedMisspelling(item, item.suspectedName))
            firma->addSpellingCorrection({*heard}, item.suspectedName);
    }
    setReviewItemState(index, TranscriptReviewItem::State::Confirmed);
}

void AnalysisReviewModel::correctReviewItem(int index, const QString& corrected)
{
    const QString right = TextRules::trimWhitespaceAndNewlines(corrected);
    if (!inRange(index) || right.isEmpty())
        return;
    setCorrectingIndex(std::nullopt);
    const TranscriptReviewItem item = items_[index];
    if (right == item.suspectedName) {
        confirmReviewItem(index);
        return;
    }
    if (Customer* firma = LearningTargetResolver::firma(right, transcription_)) {
        QStringList wrong {item.suspectedName};
        if (const auto heard = observedMisspelling(item, right))
            wrong << *heard;
        firma->addSpellingCorrection(wrong, right);
        firma->addToVocabulary({right});
    }
    setReviewItemState(index, TranscriptReviewItem::State::Confirmed);
    applyCorrectionToTranscript(item.suspectedName, right);
}

void AnalysisReviewModel::acceptObservedReviewItem(int index)
{
    if (!inRange(index))
        return;
    const TranscriptReviewItem item = items_[index];
    const auto heard = observedMisspelling(item, item.suspectedName);
    if (!heard)
        return;
    // The heard spelling is right: a key term only, no rule, the transcript stays.
    if (Customer* firma = LearningTargetResolver::firma(item.suspectedName, transcription_))
        firma->addToVocabulary({*heard});
    setReviewItemState(index, TranscriptReviewItem::State::Confirmed);
}

void AnalysisReviewModel::setReviewItemState(int index, TranscriptReviewItem::State state)
{
    if (!inRange(index))
        return;
    items_[index].state = state;
    transcription_.setReviewItems(items_);
    // Also stores the company changes made just before; a failed save keeps
    // them in the open store for its next save.
    context_.save();
    const int row = rowOfIndex(index);
    if (row >= 0 && !pendingIndices(items_).contains(index)) {
        beginRemoveRows(QModelIndex(), row, row);
        pending_.removeAt(row);
        endRemoveRows();
    }
    if (correctingIndex_ == index)
        setCorrectingIndex(std::nullopt);
}

void AnalysisReviewModel::applyCorrectionToTranscript(const QString& from, const QString& to)
{
    const auto changed = correctedUtterances(transcription_.utterances(), from, to);
    if (!changed)
        return;
    transcription_.setUtterances(*changed);
    transcription_.setHasUserEdits(true);
    if (transcription_.transcriptText())
        transcription_.setTranscriptText(transcription_.generateFormattedTranscript());
    context_.save();
}

void AnalysisReviewModel::setCorrectingIndex(std::optional<int> index)
{
    if (correctingIndex_ == index)
        return;
    const std::optional<int> before = correctingIndex_;
    correctingIndex_ = index;
    for (const auto& i : {before, index}) {
        if (!i)
            continue;
        const int row = rowOfIndex(*i);
        if (row >= 0)
            emit dataChanged(this->index(row), this->index(row), {CorrectingRole});
    }
    emit correctingIndexChanged();
}

int AnalysisReviewModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(pending_.size()); }

QVariant AnalysisReviewModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int at = pending_[index.row()];
    const TranscriptReviewItem& item = items_[at];
    switch (role) {
    case IndexRole:
        return at;
    case Qt::DisplayRole:
    case QuestionRole:
        return item.question;
    case QuoteRole:
        return item.quote;
    case ObservedRole:
        return trimmedObserved(item);
    case SuspectedNameRole:
        return item.suspectedName;
    case IsTermRole:
        return item.kind == TranscriptReviewItem::Kind::Term;
    case ObservedIsCorrectRole: {
        const auto heard = observedMisspelling(item, item.suspectedName);
        return heard ? L10n::observedIsCorrect(*heard) : QString();
    }
    case CorrectingRole:
        return correctingIndex_ == at;
    default:
        return {};
    }
}

QHash<int, QByteArray> AnalysisReviewModel::roleNames() const
{
    auto names = QAbstractListModel::roleNames();
    names.insert(IndexRole, "index");
    names.insert(QuestionRole, "question");
    names.insert(QuoteRole, "quote");
    names.insert(ObservedRole, "observed");
    names.insert(SuspectedNameRole, "suspectedName");
    names.insert(IsTermRole, "isTerm");
    names.insert(ObservedIsCorrectRole, "observedIsCorrect");
    names.insert(CorrectingRole, "correcting");
    return names;
}
