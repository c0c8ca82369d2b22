#pragma once

#include "views/shared/BriselSheet.h"

#include <memory>

class AppState;
class KitLabel;
class ModelContext;
class QListView;
class ReviewSheetModel;
class ReviewSheetRowDelegate;
struct ReviewSheetContext;

// The profile review after a meeting: every suggested profile line person by
// person, each accepted or rejected on its own. It closes by itself when the
// last line is decided, and leaves a toast with the counts when anything was.
class ReviewSheetView : public BriselSheet {
    Q_OBJECT
public:
    ReviewSheetView(std::shared_ptr<const ReviewSheetContext> context, AppState& state, ModelContext& store,
        QWidget* parent = nullptr);

    ReviewSheetModel& model() const { return *model_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openPreviews(int first, int last);
    void updateCounter();

    ReviewSheetModel* model_;
    QListView* list_;
    ReviewSheetRowDelegate* delegate_ = nullptr;
    KitLabel* counter_;
    bool hasAppeared_ = false;
};
