#pragma once

#include "models/TranscriptReviewItem.h"
#include "models/Utterance.h"
#include "presentation/companies/CompanyEditorRules.h"

#include <QAbstractListModel>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

class Customer;
class ModelContext;
class Transcription;

// The open review items of a meeting's analysis ("Zu prüfen"): a working copy
// of the stored items, whose rows are the pending ones. Confirming, correcting
// or accepting the heard spelling teaches the meeting's learning company a key
// term (and, for the first two, a guarded spelling rule); a correction also
// rewrites the transcript. Every action settles its item for good. A rule
// that would rewrite a name waits for a yes in the item's row, and a rule the
// guard refused is said there; such a row stays until the note is closed.
// An answer whose rule waits is one step with that yes or no: until then
// nothing of it is written (no text, no key term, the item open), so a closed
// tab or a quit leaves the meeting as it was and asks again.
class AnalysisReviewModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles {
        IndexRole = Qt::UserRole + 1, // position in the working copy
        QuestionRole,
        QuoteRole,
        ObservedRole, // trimmed; empty when there is none
        SuspectedNameRole,
        IsTermRole,
        ObservedIsCorrectRole, // the pill's text, empty when no pill is shown
        CorrectingRole,
        // The rule's question or the guard's refusal; empty when there is none.
        RuleQuestionRole,
        RuleRefusalRole,
        RuleRole, // "wrong → right" of a rule with a note
        // The question names people of the meeting the answer would rename.
        NameQuestionRole,
    };

    // ---- the rules --------------------------------------------------------------
    // Positions of the items shown: pending, with a heard spelling whose normal
    // form differs from the suspected name's.
    static QList<int> pendingIndices(const QList<TranscriptReviewItem>& items);
    // The heard spelling when it folds differently from `target`, else none.
    static std::optional<QString> observedMisspelling(const TranscriptReviewItem& item, const QString& target);
    // Every case-sensitive whole-word occurrence of `from` replaced in the texts;
    // none when no utterance changed (or nothing is to be replaced).
    // `reaches`, when given, says which utterances (by position) may change;
    // where a name of `kept` stands whole, nothing in it changes.
    static std::optional<QList<Utterance>> correctedUtterances(const QList<Utterance>& utterances, const QString& from,
        const QString& to, const std::function<bool(qsizetype)>& reaches = {}, const QStringList& kept = {});

    AnalysisReviewModel(Transcription& transcription, ModelContext& context, QObject* parent = nullptr);

    // The working copy taken afresh from the stored items.
    void reload();
    const QList<TranscriptReviewItem>& cachedReviewItems() const { return items_; }
    QList<int> pendingEntries() const { return pending_; }

    std::optional<int> correctingIndex() const { return correctingIndex_; }
    const QString& correctionText() const { return correctionText_; }
    void setCorrectionText(const QString& text) { correctionText_ = text; }
    // The correct button: opens the row's field filled with its suspected name
    // (closing any other), or closes it when it is open.
    void toggleCorrection(int index);
    // Escape in the field.
    void cancelCorrection();

    void confirmReviewItem(int index);
    // Blank input leaves the field open and changes nothing.
    void correctReviewItem(int index, const QString& corrected);
    void acceptObservedReviewItem(int index);
    void setReviewItemState(int index, TranscriptReviewItem::State state);
    // `agreed`: people a yes was given for, whose names stay whatever the meeting holds now.
    void applyCorrectionToTranscript(const QString& from, const QString& to, const std::function<bool(qsizetype)>& reaches = {},
        const QStringList& agreed = {});
    // "Trotzdem hinzufügen" pressed under `shownQuestion`: applies the answer
    // to the text as it is now and stores its key term and the rule the row
    // asks about, unless the row asks something else by now. Under a question
    // about the meeting's people it goes on to the rule.
    void addRuleAnyway(int index, const QString& shownQuestion);
    // The row's ×: the answer is applied without the rule asked about; a
    // refusal was read. Under a question about the meeting's people the
    // answer is dropped and the item stays open.
    void closeRuleNote(int index);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    // The field opened, closed or moved to another row.
    void correctingIndexChanged();
    // A row's question or refusal came or went.
    void ruleNotesChanged();

private:
    bool inRange(int index) const { return index >= 0 && index < items_.size(); }
    void setCorrectingIndex(std::optional<int> index);
    int rowOfIndex(int index) const { return int(pending_.indexOf(index)); }
    // The rows shown: the pending items and the decided ones with a note.
    QList<int> shownIndices() const;
    // The row goes once its item is decided and its note closed.
    void closeRuleNoteIfDone(int index);
    // Hands the rule to the company's guard as its editor does and keeps a
    // question or a refusal for the item's row; true when it asks.
    bool learnRule(int index, Customer& firma, const QStringList& wrong, const QString& right,
        const QList<CompanyEditorRules::CorrectionOutcome::Name>& confirmed);
    // Keeps the answer with the rule's question until that is answered.
    void waitForRule(int index, TranscriptReviewItem::State state, const QString& replaced);

    struct RuleNote {
        TranscriptReviewItem item; // as it was answered: a new analysis ends the note
        QStringList wrong;
        QString right;
        QString question;
        QList<CompanyEditorRules::CorrectionOutcome::Name> names; // those the question shows
        QString refusal;
        // The item's answer, applied once the question is answered.
        std::optional<TranscriptReviewItem::State> answer;
        // The name the answer replaces in the text; empty for a confirmation.
        QString replaced;
        // The lines as they read when the answer was given.
        QStringList linesAtAnswer;
        // The question is about these people of the meeting, not a rule.
        QStringList people;
        // The people of the meeting the user agreed this answer may rename.
        QStringList agreed;
        // Asked about people when the answer was settled, its rule decided.
        bool settling = false;
    };
    // Puts the question about the meeting's people the answer of `note` would
    // rename where their names stand alone (beyond those agreed to) into the
    // item's row, and keeps the answer waiting; false when it would rename nobody.
    bool askAboutPeople(int index, RuleNote note, const std::function<bool(qsizetype)>& reaches = {});
    // The answer kept with the question: its key term (`right`), its state
    // and its correction of the text as it is now.
    void settleAnswer(int index, const RuleNote& note);
    // A correction's rule step and its text, once nobody of the meeting is in its way.
    void correctWithRule(int index, const TranscriptReviewItem& item, const QString& right, const QStringList& agreed);
    // The names the text keeps whole while `from` is corrected.
    QStringList keptNames(const QString& from, const QStringList& agreed = {}) const;

    Transcription& transcription_;
    ModelContext& context_;
    QList<TranscriptReviewItem> items_;
    QList<int> pending_;
    std::optional<int> correctingIndex_;
    QString correctionText_;
    QMap<int, RuleNote> notes_;
};
