#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPalette>
#include <QString>

class QAbstractItemView;
class QHelpEvent;
class QModelIndex;

// The light and dark appearance of the whole application and the semantic
// colours the kit draws with. The appearance is the application palette on
// the Fusion style: "light" and "dark" install palettes of our own, every other
// value of "appearance.colorScheme" hands the palette back to the desktop.
// Whether a palette is dark is read from its window colour, so "system" follows
// whatever the desktop (or a parent widget) says.
class Theme : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString colorScheme READ colorScheme NOTIFY colorSchemeChanged)
public:
    // The platform's semantic colours, as the kit names them.
    enum class Role { label, secondaryLabel, separator, controlBackground, windowBackground };

    static Theme& shared();

    // Fusion style, the stored "appearance.colorScheme", and from then on every
    // change of that setting applied at once.
    void install();
    // "light", "dark"; anything else follows the desktop.
    void applyColorScheme(const QString& scheme);
    QString colorScheme() const { return colorScheme_; }
    // Every widget under a style sheet polished again for the current palette.
    static void repolishStyleSheetWidgets();

    static bool isDark(const QPalette& palette);
    static QColor color(Role role, const QPalette& palette);
    static QColor withOpacity(QColor color, qreal opacity);
    static QPalette lightPalette();
    static QPalette darkPalette();
    // The desktop's font at a pixel size and weight.
    static QFont font(qreal pixelSize, QFont::Weight weight = QFont::Normal);
    // The plain button look: the label dims while pressed or disabled.
    static qreal plainButtonOpacity(bool enabled, bool down);
    // A tooltip that shows `text` literally, even when it looks like markup.
    static QString plainToolTip(const QString& text);
    // A delegate's answer to a tooltip event: the item's tooltip shown
    // literally (a title from a calendar may look like markup, and a tooltip
    // lays markup out as rich text, opening every image it names). False
    // for any other event and for an item without a tooltip.
    static bool showItemToolTip(QHelpEvent* event, QAbstractItemView* view, const QModelIndex& index);
    // The same for every row of a view whose delegate is not ours (a
    // combo box's list): its rows' tooltips show as plain text.
    static void plainItemToolTips(QAbstractItemView* view);

signals:
    void colorSchemeChanged(const QString& scheme);

private:
    Theme() = default;
    QString colorScheme_ = QStringLiteral("system");
    bool installed_ = false;
};
