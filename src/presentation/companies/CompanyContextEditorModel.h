#pragma once

#include "services/companies/CompanyContextDraftPrompt.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class Customer;
class ModelContext;

// The state of one company's context card: the text being edited (capped
// while typing), whether it differs from the stored context, a drafted
// suggestion that waits for "Speichern", the running draft request, the
// message under the field and the short "Gespeichert" mark.
class CompanyContextEditorModel : public QObject {
    Q_OBJECT
public:
    static constexpr int maxUtf16 = 2000;
    static constexpr qint64 savedIndicatorMs = 2000;

    CompanyContextEditorModel(Customer* customer, ModelContext& context, QObject* parent = nullptr);

    const QString& draft() const { return draft_; }
    // Typing, pasting: anything beyond the cap is cut off at once.
    void setDraft(const QString& text);
    bool suggestionPending() const { return suggestionPending_; }
    bool showSavedIndicator() const { return showSavedIndicator_; }
    bool isGeneratingDraft() const { return isGeneratingDraft_; }
    const std::optional<QString>& draftError() const { return draftError_; }
    bool isDirty() const;
    // The counter: UTF-16 units used, and whether the cap is reached.
    int usedUnits() const { return int(draft_.size()); }
    bool isAtCap() const { return draft_.size() >= maxUtf16; }

    void loadDraft();
    // Stores the trimmed, capped text; nothing for a company deleted meanwhile.
    void commit();
    // Leaving the field or the card stores plain edits, never a suggestion.
    void commitIfEditedByHand();
    void suggestDraft();
    void discard();

    // The longest prefix of whole characters within `max` UTF-16 units.
    static QString utf16Prefix(const QString& text, int max);
    static bool isDirty(const QString& draft, const std::optional<QString>& stored);
    // What a draft request is built from: the company's people (main company
    // or further company), by plain name order, and its five newest meetings
    // that have a summary.
    static QList<CompanyContextDraftPrompt::PersonInput> draftPeople(const Customer& customer, ModelContext& context);
    static QList<CompanyContextDraftPrompt::SummaryInput> draftSummaries(const Customer& customer);

signals:
    void changed();

private:
    bool companyGone() const;

    QPointer<Customer> customer_;
    ModelContext& context_;
    QString draft_;
    bool suggestionPending_ = false;
    bool showSavedIndicator_ = false;
    bool isGeneratingDraft_ = false;
    std::optional<QString> draftError_;
};
