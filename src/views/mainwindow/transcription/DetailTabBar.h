#pragma once

#include "presentation/DetailTab.h"

#include <QList>
#include <QRectF>
#include <QWidget>

class DetailTabButton;
class QVariantAnimation;
class TranscriptionDetailViewModel;

// The row of the detail screen's three tabs. The selected tab is underlined;
// the underline slides from the old tab to the new one.
class DetailTabBar : public QWidget {
    Q_OBJECT
public:
    explicit DetailTabBar(TranscriptionDetailViewModel& model, QWidget* parent = nullptr);

    // Gives the keyboard to the selected tab's button.
    void focusSelected();

    static constexpr int underlineHeight = 2;
    static constexpr int underlineMs = 180;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void syncSelection(bool animated);
    void syncHover();
    QRectF underlineFor(DetailTab tab) const;

    TranscriptionDetailViewModel& model_;
    QList<DetailTabButton*> buttons_;
    QVariantAnimation* slide_;
    QRectF underline_;
};
