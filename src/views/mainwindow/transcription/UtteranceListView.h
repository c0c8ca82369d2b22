#pragma once

#include <QListView>

class QVariantAnimation;
class UtteranceRowDelegate;

// The scrolling list of utterance rows, 24 px from every edge, 4 px between
// rows. Scrolls a row to the vertical centre, at once or eased.
class UtteranceListView : public QListView {
    Q_OBJECT
public:
    explicit UtteranceListView(QWidget* parent = nullptr);

    void setRowDelegate(UtteranceRowDelegate* delegate);
    void scrollToRow(int row, int animationMs);

    static constexpr int margin = 24;
    static constexpr int rowSpacing = 8;
    static constexpr int batchSize = 150;
    static constexpr int layoutRetryMs = 16;
    static constexpr int layoutRetries = 120;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) override;
    void reset() override;

private:
    void scrollToRow(int row, int animationMs, int attempt);
    void syncRowWidth();
    UtteranceRowDelegate* delegate_ = nullptr;
    QVariantAnimation* scroll_;
};
