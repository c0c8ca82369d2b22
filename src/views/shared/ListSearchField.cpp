/*
 * Builds one padded row of symbol and line edit on a tinted box. It does no searching itself: the
 * owner listens to the line edit that edit() hands out.
 */
#include "views/shared/ListSearchField.h"

#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"

#include <QHBoxLayout>
#include <QLineEdit>

ListSearchField::ListSearchField(const QString& placeholder, const QString& fieldName, QWidget* parent)
    : TintedBox([](const QPalette& p) { return Theme::withOpacity(Theme::color(Theme::Role::separator, p), 0.3); }, 8, parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(6);
    auto* glass = new SymbolView(QStringLiteral("magnifyingglass"), 12, this);
    glass->setColorRole(Theme::Role::secondaryLabel);
    row->addWidget(glass);
    edit_ = new QLineEdit(this);
    edit_->setObjectName(fieldName);
    edit_->setFrame(false);
    edit_->setPlaceholderText(placeholder);
    edit_->setFont(Theme::font(13));
    // An opaque line edit would paint its own base colour over the tint of the box behind it.
    edit_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    row->addWidget(edit_, 1);
}
