#pragma once

#include <QLineEdit>

// A borderless search field inside a dialog. Return and Escape belong to the
// field: they never reach the dialog's default button or its close rule, so
// typing a name and pressing Return cannot confirm or close a form by accident.
class SearchField : public QLineEdit {
    Q_OBJECT
public:
    explicit SearchField(const QString& placeholder, QWidget* parent = nullptr);

signals:
    void submitted();
    void escaped();
    void focusChanged(bool focused);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};
