#pragma once

#include <QFrame>
#include <QPointer>

class CompanySearchPicker;
class KitLabel;
class QPushButton;

// The small window a person's company row opens: a title, the company picker
// and, for the main company, the way back to none. It opens under the control
// that asked for it, closes when the user clicks elsewhere and deletes itself
// once closed. Its parent is the panel, not the control: the panel rebuilds
// its header after each change while the window stays open.
class ParticipantCompanyPopover : public QFrame {
    Q_OBJECT
public:
    static constexpr int popoverWidth = 320;

    ParticipantCompanyPopover(const QString& title, QWidget* parent);

    CompanySearchPicker& picker() const { return *picker_; }
    // A plain button under the picker, hidden until shown.
    QPushButton* addFooterButton(const QString& text, const QString& objectName);
    // Said when the picker has no company to offer: a typed name creates one.
    void setNothingToChoose(bool nothing);

    // Shown under the anchor (above it when there is no room below), kept on
    // the anchor's screen.
    void present(QWidget* anchor);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The height follows the picker's state (results, chips, the frequent row).
    void fitHeight();

    CompanySearchPicker* picker_;
    KitLabel* nothingHint_;
    QPointer<QWidget> anchor_;
};
