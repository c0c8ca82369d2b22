/*
 * Builds a widget with one centred caption and keeps the selection callback, which select() runs;
 * an empty callback is accepted and skipped there.
 */
#include "views/VoiceMemoPickerSheet.h"

#include "localization/LocalizationService.h"

#include <QLabel>
#include <QVBoxLayout>

VoiceMemoPickerSheet::VoiceMemoPickerSheet(std::function<void(const QStringList&)> onSelect, QWidget* parent)
    : QWidget(parent)
    , onSelect_(std::move(onSelect))
{
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(localized("Sprachmemos"), this);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}
