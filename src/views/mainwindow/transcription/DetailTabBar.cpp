/*
 * Lays out one button per tab and paints the underline on the row itself. Clicks and hovers go to
 * the view model; its change signals come back through syncSelection and syncHover, so a tab
 * changed from elsewhere looks the same as a clicked one. The underline is a rectangle taken from
 * the selected button's geometry, so it has to be placed again whenever the row is resized or
 * shown.
 */
#include "views/mainwindow/transcription/DetailTabBar.h"

#include "presentation/TranscriptionDetailViewModel.h"
#include "views/mainwindow/transcription/DetailTabButton.h"
#include "views/shared/Color.h"
#include "views/shared/Theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVariantAnimation>

DetailTabBar::DetailTabBar(TranscriptionDetailViewModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , slide_(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("detailTabBar"));
    setAutoFillBackground(false);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 4, 12, 4);
    row->setSpacing(2);
    for (DetailTab tab : DetailTabs::all()) {
        auto* b = new DetailTabButton(tab, this);
        connect(b, &QAbstractButton::clicked, this, [this, tab] { model_.setSelectedTab(tab); });
        connect(b, &DetailTabButton::hoverChanged, this, [this, tab](bool entered) {
            entered ? model_.hoverEntered(tab) : model_.hoverLeft(tab);
        });
        row->addWidget(b);
        buttons_ << b;
    }
    row->addStretch(1);

    slide_->setDuration(underlineMs);
    slide_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        underline_ = v.toRectF();
        update();
    });
    connect(&model_, &TranscriptionDetailViewModel::selectedTabChanged, this, [this] { syncSelection(true); });
    connect(&model_, &TranscriptionDetailViewModel::hoveredTabChanged, this, &DetailTabBar::syncHover);
    // The layout has not placed the buttons yet, so this mainly sets the selected flags; the show
    // and resize handlers put the line where it belongs.
    syncSelection(false);
}

QRectF DetailTabBar::underlineFor(DetailTab tab) const
{
    for (DetailTabButton* b : buttons_)
        if (b->tab() == tab) {
            const QRect g = b->geometry();
            // QRect::bottom() is top + height - 1, so the + 1 restores the true lower edge. A
            // button at top 4 with height 36 has bottom 39, and the line covers y 38 to 40.
            return QRectF(g.left(), g.bottom() + 1 - underlineHeight, g.width(), underlineHeight);
        }
    return {};
}

void DetailTabBar::syncSelection(bool animated)
{
    const DetailTab selected = model_.selectedTab();
    for (DetailTabButton* b : buttons_)
        b->setSelected(b->tab() == selected);
    const QRectF target = underlineFor(selected);
    // A running slide must stop first, or its next step would overwrite underline_ after a jump. A
    // new slide starts from the line's current place, so a second click in mid-slide carries on
    // without a leap.
    slide_->stop();
    if (animated && isVisible() && !underline_.isEmpty()) {
        slide_->setStartValue(underline_);
        slide_->setEndValue(target);
        slide_->start();
    } else {
        underline_ = target;
        update();
    }
}

void DetailTabBar::focusSelected()
{
    for (DetailTabButton* b : buttons_)
        if (b->tab() == model_.selectedTab())
            b->setFocus(Qt::OtherFocusReason);
}

void DetailTabBar::syncHover()
{
    const auto hovered = model_.hoveredTab();
    for (DetailTabButton* b : buttons_)
        b->setHovered(hovered == b->tab());
}

void DetailTabBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A slide still under way aims at the old geometry, so the line jumps to its new place
    // instead.
    syncSelection(false);
}

void DetailTabBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    syncSelection(false);
}

void DetailTabBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::color(Theme::Role::controlBackground, palette()));
    p.fillRect(underline_, Color::briselPrimary(palette()));
}
