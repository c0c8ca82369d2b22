#pragma once

#include <QWidget>

class SearchField;
class SymbolButton;

// The search row of the pickers: a rounded field on the control background
// with a magnifying glass, the search field and a clear button that shows
// only while there is text; outlined in the highlight colour while the field
// has the focus, like the other fields.
class SearchPickerField : public QWidget {
    Q_OBJECT
public:
    SearchPickerField(const QString& placeholder, const QString& fieldName, const QString& clearName, QWidget* parent = nullptr);

    SearchField* field() const { return field_; }
    SymbolButton* clearButton() const { return clear_; }
    // Shows the model's search text; the field keeps its cursor when it
    // already holds that text.
    void showText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SearchField* field_;
    SymbolButton* clear_;
};
