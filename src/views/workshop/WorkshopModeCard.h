#pragma once

#include <QAbstractButton>

class KitLabel;
class SymbolView;
class WorkshopPanel;

// One of the two mode cards: symbol, title, a check mark while selected and
// the subtitle below; the whole card is one button.
class WorkshopModeCard : public QAbstractButton {
    Q_OBJECT
public:
    WorkshopModeCard(const QString& symbol, const QString& title, const QString& subtitle, QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    WorkshopPanel* panel_;
    SymbolView* check_;
    bool selected_ = false;
};
