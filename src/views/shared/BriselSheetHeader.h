#pragma once

#include <QWidget>

#include <functional>

class BriselCloseButton;
class KitLabel;

// The title bar of a sheet: the title at the left, the close button at the
// right. Closing (the button, Escape, or the sheet's own reject) runs
// `onClose` when given, otherwise `dismiss`, otherwise nothing.
class BriselSheetHeader : public QWidget {
    Q_OBJECT
public:
    BriselSheetHeader(const QString& title, std::function<void()> dismiss = {}, std::function<void()> onClose = {},
        QWidget* parent = nullptr);

    QString title() const;
    void setTitle(const QString& title);
    BriselCloseButton* closeButton() const { return closeButton_; }
    KitLabel* titleLabel() const { return title_; }

    // The close rule.
    void performClose();

private:
    KitLabel* title_;
    BriselCloseButton* closeButton_;
    std::function<void()> dismiss_;
    std::function<void()> onClose_;
};
