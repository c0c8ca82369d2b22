#pragma once

#include <QAbstractButton>

// A rounded chip for a piece of metadata or a choice. It has no action of its
// own: a screen that makes it clickable connects clicked() (for example to pop
// up a menu, marked by showsChevron). A long text is shortened on one line.
class BriselPill : public QAbstractButton {
    Q_OBJECT
public:
    enum class Variant { metadata, action };
    Q_ENUM(Variant)

    BriselPill(const QString& text, const QString& icon, Variant variant, bool showsChevron, QWidget* parent = nullptr);

    QString iconName() const { return icon_; }
    void setIconName(const QString& icon);
    Variant variant() const { return variant_; }
    void setVariant(Variant variant);
    bool showsChevron() const { return showsChevron_; }
    void setShowsChevron(bool showsChevron);
    void setPillText(const QString& text);

    QColor backgroundColor() const;
    QColor foregroundColor() const;
    QColor borderColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int horizontalPadding = 10;
    static constexpr int verticalPadding = 5;
    static constexpr int spacing = 5;
    static constexpr int iconSize = 11;
    static constexpr int fontSize = 13;
    static constexpr int chevronSize = 8;
    static constexpr qreal cornerRadius = 8;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    int fixedWidth() const; // everything but the text
    int contentHeight() const;
    QString icon_;
    Variant variant_;
    bool showsChevron_;
};
