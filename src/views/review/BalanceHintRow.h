#pragma once

#include "presentation/PostRecordingReviewModel.h"

#include <QWidget>

#include <optional>

class KitLabel;

// Under a review form's transcribe switch: how the audio compares with the
// balance, and a warning when the balance may not reach. Hidden without a hint.
class BalanceHintRow : public QWidget {
    Q_OBJECT
public:
    explicit BalanceHintRow(QWidget* parent = nullptr);

    void showHint(const std::optional<PostRecordingReviewModel::BalanceHint>& hint);

private:
    KitLabel* text_;
    KitLabel* warning_;
};
