#pragma once

#include "views/shared/BriselSheet.h"

#include <QString>

#include <optional>

class AddCorrectionPairModel;
class AppState;
class BriselButton;
class KitLabel;
class QLineEdit;
class Transcription;

// Teaches one spelling rule from a meeting: the wrong spelling, the right one,
// and the company that will learn it, shown before the user adds it.
class AddCorrectionPairSheet : public BriselSheet {
    Q_OBJECT
public:
    // The company's name follows `appState`'s demo mode.
    AddCorrectionPairSheet(
        Transcription& transcription, AppState& appState, const QString& prefilledFrom, QWidget* parent = nullptr);

    AddCorrectionPairModel& model() const { return *model_; }

private:
    void sync();
    void add(const std::optional<QString>& yesTo = std::nullopt);

    AddCorrectionPairModel* model_;
    QLineEdit* from_;
    QLineEdit* to_;
    KitLabel* target_;
    KitLabel* refusal_;
    KitLabel* question_;
    BriselButton* add_;
    BriselButton* confirmNames_;
};
