#pragma once

class QHBoxLayout;
class QLayout;
class QString;
class QVBoxLayout;
class QWidget;

// The kit's shared layout pieces.
namespace KitLayout {
// Emptying a layout whose widgets are rebuilt from the model. The widgets go
// with deleteLater: the rebuild often runs inside a click on one of them.
// Takes every item out; the widgets are deleted once the current event is over.
void clearLater(QLayout* layout);
// The same, hiding the widgets at once, so none shows in its old place until
// then.
void hideAndClearLater(QLayout* layout);

// A row or a column without margins of its own, `spacing` apart; on `owner`
// when given.
QHBoxLayout* row(int spacing, QWidget* owner = nullptr);
QVBoxLayout* column(int spacing, QWidget* owner = nullptr);

// Where an icon-label row's spare width goes.
enum class RowEnd {
    stretch, // after the label: the pair keeps to the left
    labelFills, // to the label, for one that wraps or elides
    tight, // nowhere: the row is as wide as the pair, to sit inside another row
};
// A symbol in the secondary label colour before `label`, `spacing` apart: the
// shape of hints, section headings and meta lines. The label brings its own
// font and colour; the symbol joins the label's parent.
QHBoxLayout* iconLabelRow(const QString& symbol, int symbolSize, QWidget* label, int spacing = 6, RowEnd end = RowEnd::stretch);
// The heading of a form's section: a symbol and a secondary semibold title.
QWidget* sectionHeading(const QString& symbol, const QString& title, QWidget* parent = nullptr);
}
