#pragma once

#include <QStringList>
#include <QWidget>

// A row of mutually exclusive choices drawn as one segmented control; the
// chosen segment is filled with the primary colour. `activated` reports a
// choice the user made; setCurrentIndex reports nothing. Index -1 chooses no
// segment, for a stored value that none of them stands for.
class SegmentedPicker : public QWidget {
    Q_OBJECT
    // Read by tools that drive the window from outside, such as the end-to-end test.
    Q_PROPERTY(QStringList titles READ titles CONSTANT)
    Q_PROPERTY(int currentIndex READ currentIndex)
public:
    SegmentedPicker(const QStringList& titles, QWidget* parent = nullptr);

    int currentIndex() const { return current_; }
    void setCurrentIndex(int index);
    // Grows up to `width` where the layout offers room (never narrower than
    // the titles need), the segments sharing the extra room equally.
    void setPreferredWidth(int width);
    QStringList titles() const { return titles_; }
    // Chooses a segment as a click would.
    void activate(int index);
    // Where a segment is drawn, in the picker's own coordinates.
    Q_INVOKABLE QRect segmentRect(int index) const;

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
    // What each title needs, and what each segment gets at the current width.
    QList<int> naturalWidths() const;
    QList<int> segmentWidths() const;
    int indexAt(int x) const;
    QStringList titles_;
    int current_ = 0;
};
