#pragma once

#include <QWidget>

class BriselButton;
class KitLabel;

// Profile suggestions that wait for the user: the review sheet did not open
// over a field the user types in, or it was closed with suggestions left
// undecided. Said in a band across the top of the main window until the user
// goes to them ("Ansehen") or lets them go ("Verwerfen"); the band never
// takes the keyboard itself.
class ReviewWaitingBand : public QWidget {
    Q_OBJECT
public:
    explicit ReviewWaitingBand(QWidget* parent = nullptr);

    // Shows the band for the meeting of that title.
    void present(const QString& meetingTitle);

signals:
    void openRequested();
    void discardRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void retranslate();

    QString meetingTitle_;
    KitLabel* text_;
    BriselButton* open_;
    BriselButton* discard_;
};
