#pragma once

#include <QColor>
#include <QWidget>

class KitLabel;
class RecordingClock;
class RecordingDurationText;
class SymbolView;

// The strip under the panel's header while a recording runs: a dot and
// "Aufnahme läuft" in red, or "Aufnahme pausiert" in orange, and the clock.
class RecordingStatusBanner : public QWidget {
    Q_OBJECT
public:
    RecordingStatusBanner(RecordingClock& clock, QWidget* parent = nullptr);

    void setPaused(bool paused);
    QColor stateColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool paused_ = false;
    SymbolView* dot_ = nullptr;
    KitLabel* text_ = nullptr;
};
