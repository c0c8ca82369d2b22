#pragma once

#include "presentation/companies/CompanyEditorRules.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class ModelContext;
class Transcription;

// The state of the sheet that teaches one spelling rule from a meeting: the
// wrong and the right spelling and the company that would learn them. The
// company follows the right spelling as it is typed (or the wrong one while
// the right one is empty); typing the wrong one alone does not move it.
class AddCorrectionPairModel : public QObject {
    Q_OBJECT
public:
    // Both spellings, trimmed of spaces and tabs, are not empty.
    static bool canSubmit(const QString& fromText, const QString& toText);

    // `prefilledFrom` is trimmed of white space and line breaks. `demoMode`
    // is asked whenever the company's name is read.
    AddCorrectionPairModel(Transcription& transcription, ModelContext& context, const QString& prefilledFrom,
        std::function<bool()> demoMode = {}, QObject* parent = nullptr);

    const QString& fromText() const { return fromText_; }
    void setFromText(const QString& text);
    const QString& toText() const { return toText_; }
    void setToText(const QString& text);
    // "" when the meeting has no company; its pseudonym while demo mode is on.
    QString zielFirmaName() const;
    bool canSubmit() const { return canSubmit(fromText_, toText_); }

    // Stores the rule and the key term on the learning company, judged as the
    // company's own editor judges a rule, and answers true: the sheet closes.
    // False (the sheet stays) while the input is incomplete, while the rule
    // waits for a yes because it would rewrite a name (`question()`; pass
    // the question shown as `yesTo` to store it: a yes to the names shown, so
    // a name the rule rewrites besides them asks again, and a yes to a
    // question no longer asked does nothing), and when the guard refused it
    // (`refusal()`; the key term is learned all the same).
    bool addAndDismiss(const std::optional<QString>& yesTo = std::nullopt);
    // The editor's question about the names the rule would rewrite, and its
    // note on why a rule was refused; empty when there is none. Typing in
    // either field makes another rule and clears both.
    const QString& question() const { return question_; }
    const QString& refusal() const { return refusal_; }

signals:
    void changed();

private:
    void aktualisiereZielFirma();

    Transcription& transcription_;
    ModelContext& context_;
    QString fromText_;
    QString toText_;
    std::function<bool()> demoMode_;
    QString zielFirmaName_;
    QUuid zielFirmaId_;
    QString question_;
    // The names the question shows: a yes agrees to these only.
    QList<CompanyEditorRules::CorrectionOutcome::Name> asked_;
    QString refusal_;
};
