#pragma once

class QLayout;

// Emptying a layout whose widgets are rebuilt from the model. The widgets go
// with deleteLater: the rebuild often runs inside a click on one of them.
namespace KitLayout {
// Takes every item out; the widgets are deleted once the current event is over.
void clearLater(QLayout* layout);
// The same, hiding the widgets at once, so none shows in its old place until
// then.
void hideAndClearLater(QLayout* layout);
}
