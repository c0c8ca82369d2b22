#pragma once

#include <QWidget>

class KitLabel;
class SymbolView;

// The small grey title above a section: an optional symbol and the title. It is
// only as wide as its content; a full-width row puts it beside a stretch.
class BriselSectionHeader : public QWidget {
    Q_OBJECT
public:
    explicit BriselSectionHeader(const QString& title, const QString& icon = QString(), QWidget* parent = nullptr);

    QString title() const;
    KitLabel* titleLabel() const { return title_; }
    SymbolView* symbol() const { return symbol_; } // null without icon

private:
    SymbolView* symbol_ = nullptr;
    KitLabel* title_;
};
