#pragma once

#include <QWidget>

class KitLabel;
class QPushButton;

// The note written by the toolbar's export, at the bottom of the detail
// screen: a check mark, where it went, and "Anzeigen" to open it. At most
// 480 px wide, 20 px above the bottom edge; it follows its parent's size.
class ExportToastView : public QWidget {
    Q_OBJECT
public:
    explicit ExportToastView(QWidget* parent);

    void showMessage(const QString& message);
    void place();

    static constexpr int maxWidth = 480;
    static constexpr int margin = 20;

signals:
    void showRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    KitLabel* text_;
    QPushButton* show_;
};
