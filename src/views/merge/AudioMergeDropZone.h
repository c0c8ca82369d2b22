#pragma once

#include <QStringList>
#include <QWidget>

class KitLabel;
class SymbolView;

// The audio merge tool's drop zone: a dashed, rounded area that takes dropped
// files and opens the file picker on a click, or on Space or Return. Large
// while the list is empty, a slim bar once it holds files; tinted while a drag
// hovers over it.
class AudioMergeDropZone : public QWidget {
    Q_OBJECT
public:
    explicit AudioMergeDropZone(QWidget* parent = nullptr);

    void setCompact(bool compact);
    void setTargeted(bool targeted);

signals:
    void clicked();
    void filesDropped(const QStringList& paths);
    void hoverChanged(bool targeted);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void applyState();

    bool compact_ = false;
    bool targeted_ = false;
    SymbolView* symbol_;
    KitLabel* title_;
    KitLabel* subtitle_;
    KitLabel* formats_;
    KitLabel* compactTitle_;
};
