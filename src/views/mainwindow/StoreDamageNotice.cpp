/*
 * Shows the store's damage message in a band that fills the widget: the constructor builds a
 * hidden row of symbol and text, and showMessage(), reached by the storeDamaged signal or by
 * damage already present, sets the text and shows the row.
 */
#include "views/mainwindow/StoreDamageNotice.h"

#include "services/store/DatabaseService.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"

#include <QHBoxLayout>
#include <QPainter>

StoreDamageNotice::StoreDamageNotice(QWidget* parent)
    : QWidget(parent)
    , text_(new KitLabel(QString(), this))
{
    setObjectName(QStringLiteral("storeDamageNotice"));
    auto* symbol = new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 14, this);
    symbol->setColorProvider([](const QPalette&) { return QColor(Qt::white); });
    text_->setObjectName(QStringLiteral("storeDamageNoticeText"));
    text_->setFont(Theme::font(13));
    // Plain text keeps characters such as < in the message from being read as markup.
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text_->setColorProvider([](const QPalette&) { return QColor(Qt::white); });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(12);
    row->addWidget(symbol, 0, Qt::AlignTop);
    row->addWidget(text_, 1);
    // Hidden explicitly, else showing the parent would show an empty band.
    hide();
    if (!DatabaseService::isStarted())
        return;
    connect(&DatabaseService::shared(), &DatabaseService::storeDamaged, this, &StoreDamageNotice::showMessage);
    // Damage that already stands may send no further signal, so it is asked for once here.
    if (DatabaseService::shared().damage())
        showMessage(DatabaseService::damageNotice(DatabaseService::databaseURL()));
}

void StoreDamageNotice::showMessage(const QString& message)
{
    text_->setText(message);
    show();
}

void StoreDamageNotice::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Color::briselError());
}
