#pragma once

#include <QWidget>

#include <functional>

class KitLabel;
class SymbolButton;

// The expected number of speakers as a small stepper from 1 to 10, in a full
// and a compact form. The count belongs to the embedding screen: it is read
// through `count` and written through `setCount` after each step.
class SpeakerCountControl : public QWidget {
    Q_OBJECT
public:
    SpeakerCountControl(std::function<int()> count, std::function<void(int)> setCount, bool compact,
        QWidget* parent = nullptr);

    // Shows the embedding screen's current count.
    void refresh();

private:
    void step(int delta);

    std::function<int()> count_;
    std::function<void(int)> setCount_;
    bool compact_;
    SymbolButton* minus_;
    SymbolButton* plus_;
    KitLabel* value_;
};
