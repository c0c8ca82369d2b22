/*
 * Fills the box and row layout inherited from MergeStatusRow with a warning symbol, a wrapping
 * text and a flat × button whose click is passed on as dismissClicked().
 */
#include "views/merge/MergeErrorRow.h"

#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"

#include <QHBoxLayout>
#include <QPushButton>

MergeErrorRow::MergeErrorRow(QWidget* parent)
    : MergeStatusRow(QStringLiteral("errorRow"), Color::briselError(), parent)
{
    const QColor error = Color::briselError();
    auto* symbol = new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 14, this);
    // The colour is captured by value because the provider outlives this constructor's local
    // variable.
    symbol->setColorProvider([error](const QPalette&) { return error; });
    // Top alignment keeps the symbol and the × beside the first line when a long message wraps;
    // the text's stretch of 1 gives it the width left over.
    row()->addWidget(symbol, 0, Qt::AlignTop);
    text_ = new KitLabel(QString(), this);
    text_->setObjectName(QStringLiteral("errorText"));
    text_->setFont(Theme::font(13));
    text_->setColorProvider([error](const QPalette&) { return error; });
    text_->setWordWrap(true);
    row()->addWidget(text_, 1);
    auto* close = new QPushButton(QStringLiteral("×"), this);
    close->setObjectName(QStringLiteral("dismissError"));
    close->setFlat(true);
    close->setFont(Theme::font(15));
    close->setCursor(Qt::PointingHandCursor);
    connect(close, &QPushButton::clicked, this, &MergeErrorRow::dismissClicked);
    row()->addWidget(close, 0, Qt::AlignTop);
}

void MergeErrorRow::setMessage(const QString& message) { text_->setText(message); }
