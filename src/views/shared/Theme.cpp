#include "views/shared/Theme.h"
#include "core/SettingsKeys.h"

#include "platform/UserDefaults.h"
#include "views/shared/KitStyle.h"
#include "views/shared/PlainMessageBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMenu>
#include <QStyle>
#include <QTabBar>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>
#include <QWindow>

#include <optional>

// Qt's switch for keyboard marks taken from texts ("&" before a letter),
// documented with QKeySequence but declared only for its documentation.
Q_GUI_EXPORT void qt_set_sequence_auto_mnemonic(bool on);

namespace {
const QString kColorSchemeKey = SettingsKeys::appearanceColorScheme;

QPalette makePalette(const QColor& window, const QColor& base, const QColor& alternateBase, const QColor& text,
    const QColor& button, const QColor& highlight, const QColor& link, const QColor& toolTipBase,
    const QColor& toolTipText, qreal placeholderOpacity, qreal disabledOpacity)
{
    QPalette p(text, button, button.lighter(150), button.darker(160), button.darker(120), text, Qt::white, base, window);
    p.setColor(QPalette::AlternateBase, alternateBase);
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, link);
    p.setColor(QPalette::LinkVisited, link.darker(120));
    p.setColor(QPalette::ToolTipBase, toolTipBase);
    p.setColor(QPalette::ToolTipText, toolTipText);
    p.setColor(QPalette::PlaceholderText, Theme::withOpacity(text, placeholderOpacity));
    p.setColor(QPalette::ButtonText, text);
    const QColor disabledText = Theme::withOpacity(text, disabledOpacity);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Highlight, button.darker(130));
    return p;
}
}

Theme& Theme::shared()
{
    static Theme* theme = new Theme();
    return *theme;
}

void Theme::install()
{
    if (!installed_) {
        installed_ = true;
        QApplication::setStyle(new KitStyle());
        installPlainToolTips();
        installLiteralWindowTitles();
        // No title of ours carries a keyboard mark, and a name's "&" must not
        // make one: a button, tab or label showing "Q&A GmbH" would take
        // Alt+A from wherever the keyboard is.
        qt_set_sequence_auto_mnemonic(false);
        PlainMessageBox::coverEveryBox();
        // The desktop's own switch, while the scheme follows it; queued, so the
        // widgets have taken the new palette by then.
        connect(qApp, &QGuiApplication::paletteChanged, this, &Theme::repolishStyleSheetWidgets, Qt::QueuedConnection);
        connect(&UserDefaults::standard(), &UserDefaults::valueChanged, this, [this](const QString& key) {
            if (key == kColorSchemeKey)
                applyColorScheme(UserDefaults::standard().stringOr(kColorSchemeKey, QStringLiteral("system")));
        });
    }
    applyColorScheme(UserDefaults::standard().stringOr(kColorSchemeKey, QStringLiteral("system")));
}

void Theme::applyColorScheme(const QString& scheme)
{
    if (scheme == QLatin1String("light"))
        QApplication::setPalette(lightPalette());
    else if (scheme == QLatin1String("dark"))
        QApplication::setPalette(darkPalette());
    else
        // A palette with no role set resolves entirely against the desktop's
        // palette and keeps following it when the desktop switches.
        QApplication::setPalette(QPalette());
    repolishStyleSheetWidgets();
    if (colorScheme_ != scheme) {
        colorScheme_ = scheme;
        emit colorSchemeChanged(scheme);
    }
}

namespace {
void repolishTree(QWidget& widget)
{
    // Parents first: a child takes its palette from its parent's new one.
    if (widget.style() != QApplication::style()) {
        widget.style()->unpolish(&widget);
        widget.style()->polish(&widget);
    }
    for (QObject* child : widget.children()) {
        if (child->isWidgetType())
            repolishTree(*static_cast<QWidget*>(child));
    }
}
}

void Theme::repolishStyleSheetWidgets()
{
    // A widget under a style sheet (its own or an ancestor's) keeps the
    // palette it was polished with when the application palette changes: it
    // would show the old appearance until it is built again. Polished anew,
    // it takes the new one.
    for (QWidget* window : QApplication::topLevelWidgets())
        repolishTree(*window);
}

bool Theme::isDark(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

QColor Theme::color(Role role, const QPalette& palette)
{
    const bool dark = isDark(palette);
    const QColor ink = dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
    switch (role) {
    case Role::label:
        return withOpacity(ink, 0.85);
    case Role::secondaryLabel:
        return withOpacity(ink, dark ? 0.55 : 0.5);
    case Role::separator:
        return withOpacity(ink, 0.1);
    case Role::controlBackground:
        return palette.color(QPalette::Base);
    case Role::windowBackground:
        return palette.color(QPalette::Window);
    }
    return ink;
}

QColor Theme::withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

QPalette Theme::lightPalette()
{
    return makePalette(QColor(0xec, 0xec, 0xec), Qt::white, QColor(0xf4, 0xf5, 0xf5), QColor(0x26, 0x26, 0x26),
        QColor(0xf6, 0xf6, 0xf6), QColor(0x00, 0x63, 0xe1), QColor(0x00, 0x68, 0xda), QColor(0xff, 0xff, 0xf0),
        QColor(0x26, 0x26, 0x26), 0.35, 0.35);
}

QPalette Theme::darkPalette()
{
    return makePalette(QColor(0x32, 0x32, 0x32), QColor(0x1e, 0x1e, 0x1e), QColor(0x2a, 0x2a, 0x2a),
        QColor(0xdf, 0xdf, 0xdf), QColor(0x45, 0x45, 0x45), QColor(0x0a, 0x5f, 0xd0), QColor(0x41, 0x9c, 0xff),
        QColor(0x2a, 0x2a, 0x2a), QColor(0xdf, 0xdf, 0xdf), 0.35, 0.35);
}

QFont Theme::font(qreal pixelSize, QFont::Weight weight)
{
    QFont f = QApplication::font();
    f.setPixelSize(qRound(pixelSize));
    f.setWeight(weight);
    return f;
}

namespace {
const char* const kShowsToolTips = "halvoraShowsToolTips";

// `text` as a tooltip shows it, even where it looks like markup.
QString literalToolTip(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

// The tooltip of the item under the pointer in a view, or of a menu's action
// or a tab; nullopt where the widget shows no tooltip of such a part.
std::optional<QString> partToolTip(QWidget* widget, const QPoint& pos, QRect& rect)
{
    // A header has no items of its own: its sections' tooltips come from the
    // model's header data, which Qt would lay out as it finds it.
    if (auto* header = widget->parentWidget() ? qobject_cast<QHeaderView*>(widget->parentWidget()) : nullptr;
        header && header->viewport() == widget) {
        const int section = header->logicalIndexAt(pos);
        if (section < 0 || !header->model())
            return QString();
        const int start = header->sectionViewportPosition(section);
        rect = header->orientation() == Qt::Horizontal ? QRect(start, 0, header->sectionSize(section), header->height())
                                                       : QRect(0, start, header->width(), header->sectionSize(section));
        return header->model()->headerData(section, header->orientation(), Qt::ToolTipRole).toString();
    }
    if (auto* view = widget->parentWidget() ? qobject_cast<QAbstractItemView*>(widget->parentWidget()) : nullptr;
        view && view->viewport() == widget) {
        const QModelIndex index = view->indexAt(pos);
        rect = view->visualRect(index);
        return index.isValid() ? index.data(Qt::ToolTipRole).toString() : QString();
    }
    if (auto* menu = qobject_cast<QMenu*>(widget)) {
        QAction* action = menu->actionAt(pos);
        // A menu shows only a tooltip set apart from the action's text.
        if (!menu->toolTipsVisible() || !action || action->toolTip() == QString(action->text()).remove(QLatin1Char('&')))
            return QString();
        rect = menu->actionGeometry(action);
        return action->toolTip();
    }
    if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
        const int tab = tabs->tabAt(pos);
        rect = tabs->tabRect(tab);
        return tab >= 0 ? tabs->tabToolTip(tab) : QString();
    }
    return std::nullopt;
}

class PlainToolTips : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        auto* help = static_cast<QHelpEvent*>(event);
        if (auto* view = widget->parentWidget() ? qobject_cast<QAbstractItemView*>(widget->parentWidget()) : nullptr;
            view && view->viewport() == widget) {
            const QModelIndex index = view->indexAt(help->pos());
            const QAbstractItemDelegate* delegate = index.isValid() ? view->itemDelegateForIndex(index) : nullptr;
            if (delegate && delegate->property(kShowsToolTips).toBool())
                return false;
        }
        QRect rect;
        QString tip;
        if (const std::optional<QString> part = partToolTip(widget, help->pos(), rect)) {
            tip = *part;
        } else {
            tip = widget->toolTip();
            rect = widget->rect();
        }
        // Nothing to show here: Qt's own handling shows nothing either and
        // hands the event on to the parent, which is asked here in turn.
        if (tip.isEmpty())
            return false;
        Theme::showToolTip(help->globalPos(), tip, widget, rect, widget->toolTipDuration());
        return true;
    }
};
}

void Theme::installPlainToolTips()
{
    static PlainToolTips* filter = nullptr;
    if (filter || !qApp)
        return;
    filter = new PlainToolTips(qApp);
    qApp->installEventFilter(filter);
}

namespace {
class LiteralWindowTitles : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A window's handle takes the title from Qt's reading of it when the
        // title is set and when the handle is made (before the window shows).
        const QEvent::Type type = event->type();
        if (type != QEvent::WindowTitleChange && type != QEvent::Show && type != QEvent::ModifiedChange)
            return false;
        if (!watched->isWidgetType() || !static_cast<QWidget*>(watched)->isWindow())
            return false;
        auto* window = static_cast<QWidget*>(watched);
        if (QWindow* handle = window->windowHandle(); handle && handle->title() != window->windowTitle())
            handle->setTitle(window->windowTitle());
        return false;
    }
};
}

void Theme::installLiteralWindowTitles()
{
    static LiteralWindowTitles* filter = nullptr;
    if (filter || !qApp)
        return;
    filter = new LiteralWindowTitles(qApp);
    qApp->installEventFilter(filter);
}

void Theme::showToolTip(const QPoint& globalPos, const QString& text, QWidget* widget, const QRect& rect, int msecs)
{
    if (text.isEmpty()) {
        QToolTip::hideText();
        return;
    }
    QToolTip::showText(globalPos, literalToolTip(text), widget, rect, msecs);
}

bool Theme::showItemToolTip(QHelpEvent* event, QAbstractItemView* view, const QModelIndex& index)
{
    if (!event || !view || event->type() != QEvent::ToolTip)
        return false;
    const QString tip = index.data(Qt::ToolTipRole).toString();
    if (tip.isEmpty())
        return false;
    showToolTip(event->globalPos(), tip, view->viewport(), view->visualRect(index));
    return true;
}

void Theme::delegateShowsToolTips(QObject* delegate)
{
    delegate->setProperty(kShowsToolTips, true);
}

qreal Theme::plainButtonOpacity(bool enabled, bool down)
{
    if (!enabled)
        return 0.4;
    return down ? 0.7 : 1.0;
}
