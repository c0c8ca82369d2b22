#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class StoredParticipant;

// What both kinds of speaker card share: the rounded frame coloured by state,
// a click (or Space or Return, once Tab has reached the card) that selects the
// card as the target of the next assignment, and the drop of a person chip
// (the person's id as UUID text) that assigns that person.
class SpeakerCardFrame : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onSelectTarget;
        std::function<void(StoredParticipant*)> onAssign;
    };

    SpeakerCardFrame(QStringList speakerLabels, bool assigned, bool isActiveTarget, Actions actions, QWidget* parent = nullptr);

    // The labels the card stands for: one, or a group's.
    const QStringList& speakerLabels() const { return speakerLabels_; }

    bool isTargeted() const { return isTargeted_; }
    bool isActiveTarget() const { return isActiveTarget_; }

    static constexpr qreal cornerRadius = 8;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setTargeted(bool targeted);

    QStringList speakerLabels_;
    bool assigned_;
    bool isActiveTarget_;
    bool isTargeted_ = false;
    Actions actions_;
};
