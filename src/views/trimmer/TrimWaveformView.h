#pragma once

#include <QPixmap>
#include <QVector>
#include <QWidget>

#include <functional>

// The trimmer's waveform of one whole recording across the width it is given:
// the cut parts shaded, the kept part in colour, a start and an end handle that
// set the kept range by dragging, and the playhead. A click or a playhead drag
// asks the owner to seek; the view never moves its playhead itself.
//
// All but the playhead is drawn once into a picture that is kept until the
// samples, the range, the size or the appearance change: while the preview
// plays, only the strips the playhead leaves and enters are painted again.
class TrimWaveformView : public QWidget {
    Q_OBJECT
public:
    explicit TrimWaveformView(QWidget* parent = nullptr);

    void setSamples(QVector<float> samples);
    void setDuration(double duration);
    void setStartTime(double t);
    void setEndTime(double t);
    void setCurrentTime(double t);
    double startTime() const { return startTime_; }
    double endTime() const { return endTime_; }
    // Without it, clicks and playhead drags do nothing.
    void setOnSeek(std::function<void(double)> onSeek) { onSeek_ = std::move(onSeek); }

    // The waveform band lies this far below the top, leaving room for the handles' overhang.
    static constexpr int topInset = 5;
    static int viewHeight();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // A handle drag wrote the bound.
    void startTimeEdited(double t);
    void endTimeEdited(double t);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class Target { none, background, startHandle, endHandle, playhead };
    Target targetAt(const QPointF& pos) const;
    void dragTo(double x);
    void paintHandle(QPainter& p, double centerX, bool isStart) const;
    void paintPlayhead(QPainter& p, double x) const;
    // Everything but the playhead, in device pixels.
    void renderBackground();
    // The part of the view the playhead at `t` covers, its glow included.
    QRect playheadStrip(double t) const;
    // The picture must be drawn again before the next paint.
    void invalidateBackground();

    QVector<float> samples_;
    double duration_ = 0;
    double startTime_ = 0;
    double endTime_ = 0;
    double currentTime_ = 0;
    QPixmap background_;
    bool backgroundValid_ = false;
    std::function<void(double)> onSeek_;
    Target pressed_ = Target::none;
    QPointF pressPos_;
    bool dragging_ = false;
};
