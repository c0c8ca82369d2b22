#pragma once

#include <QStringList>
#include <QWidget>

// A row of mutually exclusive choices drawn as one segmented control; the
// chosen segment is filled with the primary colour. `activated` reports a
// choice the user made; setCurrentIndex reports nothing.
class SegmentedPicker : public QWidget {
    Q_OBJECT
public:
    SegmentedPicker(const QStringList& titles, QWidget* parent = nullptr);

    int currentIndex() const { return current_; }
    void setCurrentIndex(int index);
    QStringList titles() const { return titles_; }
    // Chooses a segment as a click would.
    void activate(int index);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr int fontSize = 12;
    static constexpr int horizontalPadding = 12;
    static constexpr int height = 26;
    static constexpr qreal cornerRadius = 6;

signals:
    void activated(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QList<int> segmentWidths() const;
    int indexAt(int x) const;
    QStringList titles_;
    int current_ = 0;
};
