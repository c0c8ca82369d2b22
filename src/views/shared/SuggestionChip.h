#pragma once

#include <QAbstractButton>

// A neutral chip that suggests one choice: the text in the label colour on the
// control background with a thin separator border. The whole chip takes clicks.
// Its text is shown as given (names are never translated).
class SuggestionChip : public QAbstractButton {
    Q_OBJECT
public:
    explicit SuggestionChip(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr int horizontalPadding = 10;
    static constexpr int verticalPadding = 5;
    static constexpr int fontSize = 12;
    static constexpr qreal cornerRadius = 8;

protected:
    void paintEvent(QPaintEvent* event) override;
};
