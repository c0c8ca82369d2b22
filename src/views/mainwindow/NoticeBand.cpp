/*
 * Asks the callback for its text at construction, on a change of language and on refresh(), and
 * lets the answer set both the label and the band's visibility. The band does not watch the
 * condition behind the text, so whoever changes that condition has to call refresh().
 */
#include "views/mainwindow/NoticeBand.h"

#include "localization/LocalizationService.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"

#include <QHBoxLayout>
#include <QPainter>

NoticeBand::NoticeBand(const QString& name, std::function<std::optional<QString>()> text, QWidget* parent)
    : QWidget(parent)
    , textFor_(std::move(text))
    , text_(new KitLabel(QString(), this))
{
    setObjectName(name);
    auto* symbol = new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 14, this);
    symbol->setColorProvider([](const QPalette&) { return QColor(Qt::white); });
    text_->setObjectName(name + QStringLiteral("Text"));
    text_->setFont(Theme::font(13));
    text_->setWordWrap(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text_->setColorProvider([](const QPalette&) { return QColor(Qt::white); });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(12);
    row->addWidget(symbol, 0, Qt::AlignTop);
    row->addWidget(text_, 1);
    connect(&LocalizationService::shared(), &LocalizationService::currentLanguageChanged, this, &NoticeBand::refresh);
    refresh();
}

void NoticeBand::refresh()
{
    const std::optional<QString> text = textFor_();
    text_->setText(text.value_or(QString()));
    // Only a missing text hides the band; an empty string would still show it, red and blank.
    setVisible(text.has_value());
}

void NoticeBand::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Color::briselError());
}
