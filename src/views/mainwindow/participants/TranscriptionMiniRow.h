#pragma once

#include <QWidget>

#include <functional>

class Transcription;

// One meeting as a compact row: title, date, duration and a status dot.
// With an action a click opens it and the pointer shows "Öffnen".
class TranscriptionMiniRow : public QWidget {
    Q_OBJECT
public:
    TranscriptionMiniRow(Transcription* transcription, bool isDemoMode, std::function<void()> onTap,
        QWidget* parent = nullptr);

    // What the right edge shows: "Öffnen" under the pointer with an action,
    // else the duration when above zero, else nothing.
    static QString trailingText(double duration, bool hovered, bool tappable);
    static bool isComplete(const QString& statusRaw);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString title_;
    QString date_;
    double duration_;
    bool complete_;
    std::function<void()> onTap_;
    bool hovered_ = false;
};
