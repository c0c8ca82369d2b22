#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPalette>
#include <QString>

class QAbstractItemView;
class QHelpEvent;
class QModelIndex;
class QPoint;
class QRect;
class QWidget;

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
    // Every tooltip of the application shows its text literally, whatever
    // widget, action, tab or item it comes from: installed once by install().
    // Qt lays a tooltip that looks like markup out as rich text, and rich
    // text reads every image it names on the main thread (a FIFO waits for
    // good) before any resource provider is asked; names, titles and the
    // backend's texts end up in tooltips.
    static void installPlainToolTips();
    // Every window's title shows as it was given, "[*]" in a name included:
    // Qt takes "[*]" for the place of a modified window's star and drops it
    // from the title the desktop shows. The program marks no window
    // modified. Installed once by install().
    static void installLiteralWindowTitles();
    // Shows `text` as a tooltip, literally: the one place a tooltip is shown
    // by hand (a delegate's tooltip for a part of its row).
    static void showToolTip(
        const QPoint& globalPos, const QString& text, QWidget* widget, const QRect& rect = QRect(), int msecs = -1);
    // A delegate that shows the tooltips of its rows itself, through
    // showToolTip, says so here; every other view's rows show their
    // tooltip role literally.
    static void delegateShowsToolTips(QObject* delegate);
    // Such a delegate's answer for the rest of its row: the item's tooltip
    // role, literally. False for any other event and for an item without one.
    static bool showItemToolTip(QHelpEvent* event, QAbstractItemView* view, const QModelIndex& index);

signals:
    void colorSchemeChanged(const QString& scheme);

private:
    Theme() = default;
    QString colorScheme_ = QStringLiteral("system");
    bool installed_ = false;
};
