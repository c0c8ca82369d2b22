#pragma once

#include <QWidget>

class KitLabel;
class SymbolButton;

// A chosen item shown as a chip tinted in the primary colour: its name, an
// optional small note, and a mark that removes it (removeClicked).
class SelectedChip : public QWidget {
    Q_OBJECT
public:
    SelectedChip(const QString& text, const QString& badge = QString(), QWidget* parent = nullptr);

    QString text() const;
    SymbolButton* removeButton() const { return remove_; }
    // A chip made after the form lands at the end of the window's Tab chain;
    // this puts its mark right before `next` (the picker's field), in the
    // order the chips are made.
    void takeTabPlaceBefore(QWidget* next);

    static constexpr qreal cornerRadius = 6;

signals:
    void removeClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    KitLabel* label_;
    SymbolButton* remove_;
};
