#pragma once

#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>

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

    // Stores the rule (through the spelling guard) and the key term on the
    // learning company and answers true: the sheet closes, also when nothing
    // could be stored. False (the sheet stays) while the input is incomplete.
    bool addAndDismiss();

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
};
