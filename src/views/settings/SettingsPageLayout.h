#pragma once

#include "presentation/settings/SettingsViewModel.h"

#include <QString>
#include <QStringList>

class KitLabel;
class QFrame;
class SegmentedPicker;
class QVBoxLayout;
class QWidget;

// The look every settings page shares: a page column with 20 between blocks
// and a 20 margin, sections of a header above a rounded card, captions and
// hints in the secondary colour.
namespace SettingsPageLayout {
// The page's column on `page`.
QVBoxLayout* page(QWidget* page);
// Adds a section (header above a card) to `column`; returns the card's column.
QVBoxLayout* section(QVBoxLayout* column, const QString& title, const QString& symbol, int spacing = 16,
    const QString& name = QString());
// 12 medium, secondary.
KitLabel* caption(const QString& text);
// 11, secondary, wrapping.
KitLabel* hint(const QString& text);
QFrame* divider();
// A segmented picker of the settings pages, growing up to `width`.
SegmentedPicker* picker(const QString& name, const QStringList& titles, int width);
// Opens the folder panel for `target` without blocking the screen; a
// confirmed folder is stored through the model, a cancelled panel changes nothing.
void selectFolder(SettingsViewModel& model, SettingsViewModel::FolderTarget target, QWidget* parent);
}
