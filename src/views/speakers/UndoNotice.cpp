/*
 * Lays out a symbol, a message and a button in one row over a dark rounded ground that it paints
 * itself. It neither undoes anything nor hides itself: the owner sets the text with setMessage()
 * and listens to undoButton(). White is fixed for symbol and text, whatever the palette, because
 * the ground is dark in a light appearance too.
 */
#include "views/speakers/UndoNotice.h"

#include "localization/LocalizationService.h"
#include "views/shared/ButtonTitle.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

UndoNotice::UndoNotice(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("undoNotice"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(12);
    auto* symbol = new SymbolView(QStringLiteral("arrow.uturn.backward.circle"), 16, this);
    symbol->setColorProvider([](const QPalette&) { return QColor(Qt::white); });
    row->addWidget(symbol);
    message_ = new KitLabel(QString(), this);
    message_->setObjectName(QStringLiteral("undoMessage"));
    message_->setFont(Theme::font(13));
    message_->setColorProvider([](const QPalette&) { return QColor(Qt::white); });
    row->addWidget(message_);
    // Takes the spare width, so the button stays at the right edge however short the message is.
    row->addStretch(1);
    auto* undo = new QPushButton(ButtonTitle::plain(localized("Rückgängig")), this);
    undo->setObjectName(QStringLiteral("undoButton"));
    undo->setFlat(true);
    undo->setCursor(Qt::PointingHandCursor);
    undo->setFont(Theme::font(13, QFont::DemiBold));
    undo->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; color: %1; }").arg(Color::briselAccent().name()));
    row->addWidget(undo);
    undo_ = undo;
}

void UndoNotice::setMessage(const QString& message) { message_->setText(message); }

void UndoNotice::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 12, 12);
    QColor fill(Qt::black);
    // At 0.85 a little of what lies behind shows through, and the corners outside the path are not
    // painted at all.
    fill.setAlphaF(0.85);
    p.fillPath(path, fill);
}
