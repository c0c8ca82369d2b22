/*
 * Shows one label in the secondary text colour; the label's own alignment centres the text within
 * the space the column gives it.
 */
#include "views/mainwindow/transcription/DetailTabPlaceholder.h"

#include "views/shared/KitLabel.h"
#include "views/shared/Theme.h"

#include <QVBoxLayout>

DetailTabPlaceholder::DetailTabPlaceholder(const QString& title, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    auto* label = new KitLabel(title, this);
    label->setFont(Theme::font(13));
    label->setColorRole(Theme::Role::secondaryLabel);
    label->setAlignment(Qt::AlignCenter);
    column->addWidget(label);
}
