#pragma once

#include <QFont>
#include <QWidget>

#include <functional>

class KitLabel;
class QLineEdit;
class QStackedLayout;
class SymbolButton;

// A value shown as a plain label that turns into a small editor on a click:
// a line edit with a save and a cancel mark. Saving trims spaces and tabs and
// writes the value (text(), textChanged) and runs onSave; a blank value is
// refused unless allowEmpty. Cancelling (Escape, the cancel mark) writes
// nothing. Escape in the editor ends the edit only; it never reaches the
// sheet around it.
class BriselInlineTextEdit : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
public:
    BriselInlineTextEdit(const QString& text, const QString& placeholder, const QFont& displayFont,
        const QFont& editFont, qreal iconSize, bool allowEmpty, std::function<void()> onSave = {},
        QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    QString placeholder() const { return placeholder_; }
    bool allowEmpty() const { return allowEmpty_; }
    bool isEditing() const { return isEditing_; }
    QString draft() const;

    // Starts editing from the current value, as a click on the label does.
    void beginEditing();
    void save();
    void cancel();

    KitLabel* displayLabel() const { return display_; }
    QLineEdit* editor() const { return editor_; }
    SymbolButton* saveButton() const { return saveButton_; }
    SymbolButton* cancelButton() const { return cancelButton_; }

signals:
    void textChanged(const QString& text);
    void editingChanged(bool editing);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setEditing(bool editing);
    void updateDisplay();
    void updateToolTips();

    QString text_;
    QString placeholder_;
    bool allowEmpty_;
    std::function<void()> onSave_;
    bool isEditing_ = false;

    QStackedLayout* stack_;
    KitLabel* display_;
    QWidget* editRow_;
    QLineEdit* editor_;
    SymbolButton* saveButton_;
    SymbolButton* cancelButton_;
};
