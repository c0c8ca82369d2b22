/*
 * Shows what the model knows about the chosen file on a rounded panel that the block paints
 * itself. The labels start empty and are filled by refresh, once at the end of construction and
 * again on each change of the model, which must outlive the block.
 */
#include "views/review/ImportFileInfoBlock.h"

#include "presentation/ImportReviewModel.h"
#include "views/shared/KitLabel.h"
#include "views/shared/KitLayout.h"
#include "views/shared/Theme.h"

#include <QPainter>
#include <QVBoxLayout>

ImportFileInfoBlock::ImportFileInfoBlock(ImportReviewModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
{
    setObjectName(QStringLiteral("dateiInfoBlock"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(4);

    // The file's own name, never interpreted.
    name_ = new KitLabel(QString(), this);
    name_->setObjectName(QStringLiteral("importFileName"));
    name_->setFont(Theme::font(13));
    name_->setElideMode(Qt::ElideMiddle);
    layout->addLayout(KitLayout::iconLabelRow(QStringLiteral("waveform"), 13, name_, 8, KitLayout::RowEnd::labelFills));

    detail_ = new KitLabel(QString(), this);
    detail_->setObjectName(QStringLiteral("importFileDetail"));
    detail_->setFont(Theme::font(11));
    detail_->setColorRole(Theme::Role::secondaryLabel);
    layout->addWidget(detail_);

    // The meeting's title is outside text: the label keeps it literal.
    likely_ = new KitLabel(QString(), this);
    likely_->setObjectName(QStringLiteral("importLikelyMeeting"));
    likely_->setFont(Theme::font(12, QFont::DemiBold));
    likely_->setWordWrap(true);
    likely_->setVisible(false);
    layout->addWidget(likely_);

    connect(&model_, &ImportReviewModel::changed, this, &ImportFileInfoBlock::refresh);
    refresh();
}

void ImportFileInfoBlock::refresh()
{
    name_->setText(model_.fileName());
    // The label may cut a long name in the middle, so the tooltip holds it whole.
    name_->setToolTip(model_.fileName());
    detail_->setText(model_.fileDetailLine());
    const QString likely = model_.likelyMeetingNotice();
    likely_->setText(likely);
    // An empty notice means there is no likely meeting. Hiding the label, rather than leaving it
    // blank, also gives up its line and the spacing above it.
    likely_->setVisible(!likely.isEmpty());
}

// Child widgets are painted after their parent, so the labels lie on top of this background; the
// layout's margins of 12 px keep them clear of the rounded corners.
void ImportFileInfoBlock::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::color(Theme::Role::controlBackground, palette()));
    p.drawRoundedRect(QRectF(rect()), 8, 8);
}
