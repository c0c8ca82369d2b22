#pragma once

#include <QWidget>

class KitLabel;
class SymbolView;

// Fills an empty list or tab: a large symbol, a headline and an explanation,
// centred both ways on the window background.
class BriselEmptyState : public QWidget {
    Q_OBJECT
public:
    BriselEmptyState(const QString& icon, const QString& title, const QString& message, QWidget* parent = nullptr);

    SymbolView* symbol() const { return symbol_; }
    KitLabel* titleLabel() const { return title_; }
    KitLabel* messageLabel() const { return message_; }

private:
    SymbolView* symbol_;
    KitLabel* title_;
    KitLabel* message_;
};
