#include "presentation/analysis/AnalysisReviewModel.h"

#include "core/TextNormalForm.h"
#include "core/TextRules.h"
#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "models/Customer.h"
#include "models/Transcription.h"
#include "platform/persistence/ModelContext.h"
#include "app/pipeline/TranscriptionVocabulary.h"
#include "services/analysis/LearningTargetResolver.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace {
QString trimmedObserved(const TranscriptReviewItem& item)
{
    return TextRules::trimWhitespaceAndNewlines(item.observed.value_or(QString()));
}

// The stored items carry no identity of their own: an item read again is the
// one answered when it asks the same about the same passage.
bool sameQuestion(const TranscriptReviewItem& a, const TranscriptReviewItem& b)
{
    return a.quote == b.quote && a.suspectedName == b.suspectedName && a.question == b.question && a.kind == b.kind
        && a.observed == b.observed;
}

// One letter of a kept name as it may be written: an umlaut also with its
// "e", ß also as "ss", another letter with a diacritic also without it.
QString letterPattern(const QString& word, qsizetype& at)
{
    static const QHash<QString, QString> spelled {{QStringLiteral("ae"), QStringLiteral("\u00E4")},
        {QStringLiteral("oe"), QStringLiteral("\u00F6")}, {QStringLiteral("ue"), QStringLiteral("\u00FC")},
        {QStringLiteral("ss"), QStringLiteral("\u00DF")}};
    const QString pair = word.mid(at, 2).toLower();
    if (const auto it = spelled.constFind(pair); it != spelled.cend()) {
        const QString written = word.mid(at, 2);
        at += 2;
        return QStringLiteral("(?:") + QRegularExpression::escape(written) + QLatin1Char('|') + *it + QLatin1Char(')');
    }
    // A letter outside the first plane is two code units, escaped together:
    // one half alone makes no pattern at all.
    const qsizetype units = word.at(at).isHighSurrogate() && at + 1 < word.size() && word.at(at + 1).isLowSurrogate() ? 2 : 1;
    const QString letter = word.mid(at, units);
    at += units;
    // An invisible mark (a direction mark, a zero-width space) copied into a
    // stored name is not said: the text may read it or not.
    if (letter.at(0).category() == QChar::Other_Format)
        return QStringLiteral("\\p{Cf}?");
    for (auto it = spelled.cbegin(); it != spelled.cend(); ++it)
        if (letter.toLower() == *it)
            return QStringLiteral("(?:") + letter + QLatin1Char('|') + it.key() + QLatin1Char(')');
    const QString bare = TextRules::stripDiacritics(letter);
    if (bare != letter && bare.size() == 1)
        return QStringLiteral("(?:") + letter + QLatin1Char('|') + QRegularExpression::escape(bare) + QLatin1Char(')');
    return QRegularExpression::escape(letter);
}

// A kept name as it is said: its words apart by any run of spaces (also
// no-break ones), in the genitive ("Anna Bergs"), or last name first
// ("Berg, Anna"), in any case and umlaut spelling ("anna berg" is said
// "Anna Berg").
QRegularExpression keptNamePattern(const QString& name, bool spellings)
{
    static const QString gap = QStringLiteral("[\\s\\x{00A0}\\x{202F}]+");
    const QStringList words = name.split(QRegularExpression(QStringLiteral("[\\s\\x{00A0}\\x{202F}]+")), Qt::SkipEmptyParts);
    QStringList escaped;
    for (const QString& w : words) {
        QString pattern;
        for (qsizetype at = 0; spellings && at < w.size();)
            pattern += letterPattern(w, at);
        escaped << (spellings ? pattern : QRegularExpression::escape(w));
    }
    QString forms = escaped.join(gap);
    if (escaped.size() > 1)
        forms += QStringLiteral("|") + escaped.last() + QStringLiteral(",") + gap.chopped(1) + QStringLiteral("*")
            + escaped.mid(0, escaped.size() - 1).join(gap);
    // Not inside a longer word or a hyphenated name.
    static const QString edge = QStringLiteral("[\\p{L}\\p{N}\\p{M}-]");
    return QRegularExpression(QStringLiteral("(?<!") + edge + QStringLiteral(")(?:") + forms + QStringLiteral(")s?(?!") + edge
            + QStringLiteral(")"),
        QRegularExpression::UseUnicodePropertiesOption | QRegularExpression::CaseInsensitiveOption);
}

// Where one of `names` stands whole in `text` (both composed).
QList<std::pair<qsizetype, qsizetype>> keptSpans(const QString& text, const QStringList& names)
{
    QList<std::pair<qsizetype, qsizetype>> spans;
    for (const QString& name : names) {
        if (TextRules::trimWhitespaceAndNewlines(name).isEmpty())
            continue;
        // A name too long for its spellings' pattern is still kept as it is
        // written, and one too long for any pattern where it stands whole.
        QRegularExpression pattern = keptNamePattern(name, true);
        if (!pattern.isValid())
            pattern = keptNamePattern(name, false);
        if (!pattern.isValid()) {
            const QString whole = TextRules::trimWhitespaceAndNewlines(name);
            for (qsizetype at = text.indexOf(whole, 0, Qt::CaseInsensitive); at >= 0;
                at = text.indexOf(whole, at + whole.size(), Qt::CaseInsensitive))
                spans.append({at, at + whole.size()});
            continue;
        }
        QRegularExpressionMatchIterator it = pattern.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            spans.append({m.capturedStart(), m.capturedEnd()});
        }
    }
    std::sort(spans.begin(), spans.end());
    return spans;
}

// The row's question before an answer renames people of the meeting.
QString meetingNameQuestion(const QString& from, const QStringList& people)
{
    QStringList quoted;
    for (const QString& name : people)
        quoted << localized("„%1“").arg(name);
    if (quoted.size() == 1)
        return localized("„%1“ steht auch für den Namen von %2 aus diesem Meeting. Trotzdem ändern?").arg(from, quoted.first());
    return localized("„%1“ steht auch für die Namen von %2 aus diesem Meeting. Trotzdem ändern?")
        .arg(from, quoted.join(QStringLiteral(", ")));
}

// `from` corrected to `to` everywhere but in the kept names.
QString correctOutside(const QString& text, const QString& from, const QString& to, const QStringList& kept)
{
    if (kept.isEmpty())
        return TextRules::correctName(text, from, to);
    const QString composed = text.normalized(QString::NormalizationForm_C);
    QString out;
    qsizetype at = 0;
    bool changed = false;
    const auto piece = [&](qsizetype end) {
        const QString said = composed.mid(at, end - at);
        const QString fixed = TextRules::correctName(said, from, to);
        changed = changed || fixed != said;
        out += fixed;
    };
    for (const auto& [start, end] : keptSpans(composed, kept)) {
        if (start < at)
            continue;
        piece(start);
        out += QStringView(composed).mid(start, end - start);
        at = end;
    }
    piece(composed.size());
    return changed ? out : text;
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

QStringList AnalysisReviewModel::keptNames(const QString& from, const QStringList& agreed) const
{
    // Her name as the answer names it is what the user answered about. The
    // people a yes was given for keep their names even when they have left
    // the meeting or were renamed since.
    QStringList out;
    for (const QString& name : TranscriptionVocabulary::meetingNames(transcription_, context_) + agreed) {
        const QString whole = TextRules::trimWhitespaceAndNewlines(name).normalized(QString::NormalizationForm_C);
        for (const QString& form : {whole, TextRules::readingOrderName(whole)})
            if (!form.isEmpty() && !TranscriptionVocabulary::sameName(form, from) && !out.contains(form))
                out << form;
    }
    return out;
}

std::optional<QList<Utterance>> AnalysisReviewModel::correctedUtterances(const QList<Utterance>& utterances,
    const QString& from, const QString& to, const std::function<bool(qsizetype)>& reaches, const QStringList& kept)
{
    if (from.isEmpty() || from == to)
        return std::nullopt;
    QList<Utterance> out;
    out.reserve(utterances.size());
    bool changed = false;
    for (qsizetype i = 0; i < utterances.size(); ++i) {
        const Utterance& u = utterances[i];
        // A name is part of ordinary words ("Jan" in "Januar") and of other
        // names ("Jan-Peter", "Jan Roth" when the answer is "Jan Roth"): only
        // the name itself is corrected.
        const QString corrected = !reaches || reaches(i) ? correctOutside(u.text, from, to, kept) : u.text;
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
    // A note outlives the save of its own answer, not a new analysis; a
    // question outlives what leaves its item open.
    for (auto it = notes_.begin(); it != notes_.end();) {
        const bool open = items_.value(it.key()).state == TranscriptReviewItem::State::Pending;
        const bool same = inRange(it.key()) && sameQuestion(items_[it.key()], it->item) && open == it->answer.has_value();
        it = same ? std::next(it) : notes_.erase(it);
    }
    pending_ = shownIndices();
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
        const auto heard = observedMisspelling(item, item.suspectedName);
        if (heard && learnRule(index, *firma, {*heard}, item.suspectedName, {})) {
            waitForRule(index, TranscriptReviewItem::State::Confirmed, {});
            return;
        }
        firma->addToVocabulary({item.suspectedName});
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
    // An answer that would rename one of the meeting's own people where her
    // name stands alone asks first, naming her; her whole name is never
    // touched (keptNames).
    if (askAboutPeople(index, RuleNote {item, {item.suspectedName}, right, {}, {}, {}, TranscriptReviewItem::State::Confirmed,
            item.suspectedName}))
        return;
    correctWithRule(index, item, right, {});
}

bool AnalysisReviewModel::askAboutPeople(int index, RuleNote note, const std::function<bool(qsizetype)>& reaches)
{
    QStringList people = TranscriptionVocabulary::namesTouched(
        TranscriptionVocabulary::meetingNames(transcription_, context_), note.replaced, note.right);
    people.removeIf([&note](const QString& name) {
        return std::any_of(note.agreed.cbegin(), note.agreed.cend(),
            [&name](const QString& agreed) { return TranscriptionVocabulary::sameName(agreed, name); });
    });
    if (people.isEmpty()
        || !correctedUtterances(
            transcription_.utterances(), note.replaced, note.right, reaches, keptNames(note.replaced, note.agreed)))
        return false;
    note.question = meetingNameQuestion(note.replaced, people);
    note.names.clear();
    note.refusal.clear();
    note.people = people;
    notes_.insert(index, note);
    emit ruleNotesChanged();
    // Settling, the answer keeps the lines it was given on.
    if (!note.settling)
        waitForRule(index, note.answer.value_or(TranscriptReviewItem::State::Confirmed), note.replaced);
    return true;
}

void AnalysisReviewModel::correctWithRule(int index, const TranscriptReviewItem& item, const QString& right, const QStringList& agreed)
{
    if (Customer* firma = LearningTargetResolver::firma(right, transcription_)) {
        QStringList wrong {item.suspectedName};
        if (const auto heard = observedMisspelling(item, right))
            wrong << *heard;
        if (learnRule(index, *firma, wrong, right, {})) {
            waitForRule(index, TranscriptReviewItem::State::Confirmed, item.suspectedName);
            notes_[index].agreed = agreed;
            return;
        }
        firma->addToVocabulary({right});
    }
    setReviewItemState(index, TranscriptReviewItem::State::Confirmed);
    applyCorrectionToTranscript(item.suspectedName, right, {}, agreed);
}

bool AnalysisReviewModel::learnRule(int index, Customer& firma, const QStringList& wrong, const QString& right,
    const QList<CompanyEditorRules::CorrectionOutcome::Name>& confirmed)
{
    const CompanyEditorRules::CorrectionOutcome outcome = CompanyEditorRules::addCorrection(firma, wrong, right, confirmed);
    RuleNote note {items_[index], wrong, right, CompanyEditorRules::nameQuestion(outcome), outcome.namesToConfirm,
        CompanyEditorRules::refusalText(outcome), std::nullopt, {}, {}};
    const bool asks = !note.question.isEmpty();
    if (!asks && note.refusal.isEmpty())
        notes_.remove(index);
    else
        notes_.insert(index, note);
    emit ruleNotesChanged();
    return asks;
}

void AnalysisReviewModel::waitForRule(int index, TranscriptReviewItem::State state, const QString& replaced)
{
    const auto note = notes_.find(index);
    if (note == notes_.end())
        return;
    note->answer = state;
    note->replaced = replaced;
    note->linesAtAnswer.clear();
    for (const Utterance& u : transcription_.utterances())
        note->linesAtAnswer << u.text;
    if (correctingIndex_ == index)
        setCorrectingIndex(std::nullopt);
}

void AnalysisReviewModel::settleAnswer(int index, const RuleNote& note)
{
    // A new transcription since the answer, not edited yet, says the old name
    // again: it is corrected whole. Lines edited while the row asked (by hand
    // or by another item's answer) keep what was written there; the answer
    // reaches the lines that still read as they did when it was given.
    const QList<Utterance> now = transcription_.utterances();
    std::function<bool(qsizetype)> reaches;
    if (transcription_.hasUserEdits())
        reaches = [&](qsizetype i) { return i < note.linesAtAnswer.size() && now[i].text == note.linesAtAnswer[i]; };
    // Somebody of the meeting may have come in while the row asked, or the
    // text may name her now: her name is asked about before it changes.
    if (!note.replaced.isEmpty()) {
        RuleNote settling = note;
        settling.settling = true;
        if (askAboutPeople(index, settling, reaches))
            return;
    }
    if (Customer* firma = LearningTargetResolver::firma(note.right, transcription_))
        firma->addToVocabulary({note.right});
    // Also stores the key term and the rule; a failed save keeps them in the
    // open store for its next save.
    setReviewItemState(index, note.answer.value_or(TranscriptReviewItem::State::Confirmed));
    if (!note.replaced.isEmpty())
        applyCorrectionToTranscript(note.replaced, note.right, reaches, note.agreed);
}

void AnalysisReviewModel::addRuleAnyway(int index, const QString& shownQuestion)
{
    const auto note = notes_.constFind(index);
    if (note == notes_.cend() || !CompanyEditorRules::yesAnswers(shownQuestion, note->question))
        return;
    RuleNote asked = *note;
    notes_.remove(index);
    if (!asked.people.isEmpty()) {
        asked.agreed << asked.people;
        asked.people.clear();
        emit ruleNotesChanged();
        // The rule was decided before the people were asked about: the answer is settled.
        if (asked.settling)
            return settleAnswer(index, asked);
        // Somebody the question did not name stands in the meeting now (a
        // newcomer, or the named person under her new name): the yes was not
        // about her.
        if (askAboutPeople(index, asked))
            return;
        // The people asked about were shown: on to the rule, with the text as it reads now.
        correctWithRule(index, asked.item, asked.right, asked.agreed);
        return;
    }
    Customer* firma = LearningTargetResolver::firma(asked.right, transcription_);
    if (firma && learnRule(index, *firma, asked.wrong, asked.right, asked.names)) {
        // The rule now rewrites a name the question did not show: asked again.
        waitForRule(index, asked.answer.value_or(TranscriptReviewItem::State::Confirmed), asked.replaced);
        notes_[index].agreed = asked.agreed;
        return;
    }
    settleAnswer(index, asked);
}

void AnalysisReviewModel::closeRuleNote(int index)
{
    const RuleNote closed = notes_.take(index);
    if (!closed.people.isEmpty()) {
        // Not renamed: the item stays open as it was.
        closeRuleNoteIfDone(index);
        return;
    }
    if (closed.answer)
        settleAnswer(index, closed);
    else
        closeRuleNoteIfDone(index);
}

void AnalysisReviewModel::closeRuleNoteIfDone(int index)
{
    const int row = rowOfIndex(index);
    if (row >= 0 && !shownIndices().contains(index)) {
        beginRemoveRows(QModelIndex(), row, row);
        pending_.removeAt(row);
        endRemoveRows();
    }
    emit ruleNotesChanged();
}

QList<int> AnalysisReviewModel::shownIndices() const
{
    QList<int> out = pendingIndices(items_);
    for (auto it = notes_.cbegin(); it != notes_.cend(); ++it) {
        if (!out.contains(it.key()))
            out << it.key();
    }
    std::sort(out.begin(), out.end());
    return out;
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
    closeRuleNoteIfDone(index);
    if (correctingIndex_ == index)
        setCorrectingIndex(std::nullopt);
}

void AnalysisReviewModel::applyCorrectionToTranscript(const QString& from, const QString& to,
    const std::function<bool(qsizetype)>& reaches, const QStringList& agreed)
{
    const auto changed = correctedUtterances(transcription_.utterances(), from, to, reaches, keptNames(from, agreed));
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
    case RuleQuestionRole:
        return notes_.value(at).question;
    case RuleRefusalRole:
        return notes_.value(at).refusal;
    case NameQuestionRole:
        return !notes_.value(at).people.isEmpty();
    case RuleRole: {
        const auto note = notes_.constFind(at);
        return note == notes_.cend() ? QString() : note->wrong.join(QStringLiteral(", ")) + QStringLiteral(" → ") + note->right;
    }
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
    names.insert(RuleQuestionRole, "ruleQuestion");
    names.insert(RuleRefusalRole, "ruleRefusal");
    names.insert(RuleRole, "rule");
    names.insert(NameQuestionRole, "nameQuestion");
    return names;
}
