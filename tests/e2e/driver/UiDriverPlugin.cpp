// A remote hand for the end-to-end test: loaded into the real program as a Qt
// generic plugin (QT_QPA_GENERIC_PLUGINS=halvorauidriver, QT_PLUGIN_PATH at
// this plugin's folder), so the shipped executable carries none of it. It
// listens on the local socket named by HALVORA_UI_DRIVER_SOCKET and answers one
// JSON object per line.
//
// Widgets are addressed by a path of object names (or class names) separated
// by "/": the first element names a top-level window, each further element a
// descendant at any depth. Visible widgets win over hidden ones, so a screen
// that keeps an old copy around still resolves to what the user sees.
//
// Commands that act (click, type, key, choose, trigger) answer first and act
// on the next turn of the event loop: an action may open a modal dialog whose
// own event loop must still serve the next command.
#include <algorithm>
#include <functional>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QGenericPlugin>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QPaintEngine>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QWindow>

#include "support/ui/TypeText.h"

namespace {

// A paint device that keeps only the texts drawn on it: what a custom-painted
// widget or an item delegate shows the user, read without pixels.
class TextCaptureEngine : public QPaintEngine {
public:
    TextCaptureEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override { }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { }
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override { }
    // Claiming every feature, the engine is handed whole paths (the rounded
    // badge of a library row): shapes without text, taken in silence.
    void drawPath(const QPainterPath&) override { }
    void drawTextItem(const QPointF&, const QTextItem& item) override
    {
        const QString text = item.text().trimmed();
        if (!text.isEmpty())
            texts << text;
    }
    Type type() const override { return QPaintEngine::User; }
    QStringList texts;
};

class TextCaptureDevice : public QPaintDevice {
public:
    explicit TextCaptureDevice(QSize size)
        : size_(size)
    {
    }
    QPaintEngine* paintEngine() const override { return &engine_; }
    QStringList texts() const { return engine_.texts; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return size_.width();
        case PdmHeight: return size_.height();
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
        case PdmDepth: return 32;
        case PdmNumColors: return INT_MAX;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    QSize size_;
    mutable TextCaptureEngine engine_;
};

QStringList paintedTexts(QWidget* w)
{
    TextCaptureDevice device(w->size());
    w->render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
    return device.texts();
}

QStringList paintedRow(QAbstractItemView* view, const QModelIndex& index)
{
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.rect = view->visualRect(index);
    if (!option.rect.isValid())
        option.rect = QRect(0, 0, view->viewport()->width(), view->sizeHintForRow(index.row()));
    option.widget = view;
    option.features |= QStyleOptionViewItem::HasDisplay;
    const QSize reach(option.rect.right() + 1, option.rect.bottom() + 1);
    TextCaptureDevice device(view->viewport()->size().expandedTo(reach).expandedTo(QSize(1, 1)));
    QPainter painter(&device);
    view->itemDelegateForIndex(index)->paint(&painter, option, index);
    painter.end();
    return device.texts();
}

bool visibleWidget(const QWidget* w) { return w && w->isVisible(); }

QString shownText(QWidget* w)
{
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* t = qobject_cast<QTextEdit*>(w))
        return t->toPlainText();
    if (auto* p = qobject_cast<QPlainTextEdit*>(w))
        return p->toPlainText();
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentText();
    if (w->isWindow())
        return w->windowTitle();
    // Custom painted widgets that expose what they draw.
    const QVariant text = w->property("text");
    return text.canConvert<QString>() ? text.toString() : QString();
}

bool matches(const QObject* o, const QString& segment)
{
    return o->objectName() == segment || QLatin1String(o->metaObject()->className()) == segment;
}

QWidget* pickVisible(const QList<QWidget*>& candidates)
{
    for (QWidget* w : candidates)
        if (visibleWidget(w))
            return w;
    return candidates.isEmpty() ? nullptr : candidates.first();
}

QWidget* resolve(const QString& path, QString* error)
{
    const QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.isEmpty()) {
        *error = QStringLiteral("empty path");
        return nullptr;
    }
    QList<QWidget*> level;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (segments.first() == QLatin1String("*") || matches(top, segments.first()))
            level << top;
    // The first visible window is the one the user sees; hidden ones are tried after.
    std::stable_sort(level.begin(), level.end(), [](QWidget* a, QWidget* b) { return a->isVisible() && !b->isVisible(); });
    for (int i = 1; i < segments.size(); ++i) {
        QList<QWidget*> next;
        for (QWidget* parent : level)
            for (QWidget* child : parent->findChildren<QWidget*>())
                if (matches(child, segments.at(i)))
                    next << child;
        std::stable_sort(next.begin(), next.end(), [](QWidget* a, QWidget* b) { return a->isVisible() && !b->isVisible(); });
        level = next;
        if (level.isEmpty())
            break;
    }
    QWidget* found = pickVisible(level);
    if (!found)
        *error = QStringLiteral("no widget at ") + path;
    return found;
}

QJsonObject describe(QWidget* w)
{
    QJsonObject o;
    o[QStringLiteral("name")] = w->objectName();
    o[QStringLiteral("class")] = QLatin1String(w->metaObject()->className());
    o[QStringLiteral("visible")] = w->isVisible();
    o[QStringLiteral("enabled")] = w->isEnabled();
    o[QStringLiteral("focused")] = w->hasFocus();
    o[QStringLiteral("text")] = shownText(w);
    if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->isCheckable())
        o[QStringLiteral("checked")] = b->isChecked();
    const QVariant checked = w->property("checked");
    if (!o.contains(QStringLiteral("checked")) && checked.typeId() == QMetaType::Bool)
        o[QStringLiteral("checked")] = checked.toBool();
    // A segmented control: the title of the chosen segment.
    const QVariant titles = w->property("titles");
    if (titles.typeId() == QMetaType::QStringList)
        o[QStringLiteral("current")] = titles.toStringList().value(w->property("currentIndex").toInt());
    return o;
}

void dumpTree(QWidget* w, int depth, QString& out)
{
    const bool root = depth == 0;
    if (!w->isVisible())
        return;
    const QJsonObject d = describe(w);
    out += QString(depth * 2, QLatin1Char(' ')) + d[QStringLiteral("class")].toString() + QLatin1Char(' ')
        + (w->objectName().isEmpty() ? QStringLiteral("-") : w->objectName());
    const QString text = d[QStringLiteral("text")].toString();
    if (!text.isEmpty())
        out += QStringLiteral(" \"") + text.left(80).replace(QLatin1Char('\n'), QLatin1Char(' ')) + QLatin1Char('"');
    if (!w->isEnabled())
        out += QStringLiteral(" [disabled]");
    // Where a widget's palette parts from its parent's, the appearance may have
    // missed it.
    const QWidget* parent = w->parentWidget();
    if (root || !parent || parent->palette().color(QPalette::Window) != w->palette().color(QPalette::Window))
        out += QStringLiteral(" window=") + w->palette().color(QPalette::Window).name();
    out += QLatin1Char('\n');
    for (QObject* c : w->children())
        if (auto* cw = qobject_cast<QWidget*>(c); cw && !cw->isWindow())
            dumpTree(cw, depth + 1, out);
}

// Every string an item model holds for one index, display role first.
QJsonArray rowValues(const QAbstractItemModel* model, const QModelIndex& index)
{
    QJsonArray values;
    values << model->data(index, Qt::DisplayRole).toString();
    for (int role = Qt::UserRole; role < Qt::UserRole + 64; ++role) {
        const QVariant v = model->data(index, role);
        if (!v.isValid())
            continue;
        if (v.canConvert<QString>() && !v.toString().isEmpty())
            values << v.toString();
        else if (v.canConvert<QStringList>())
            for (const QString& s : v.toStringList())
                values << s;
    }
    return values;
}

Qt::Key keyFromName(const QString& name)
{
    static const QHash<QString, Qt::Key> keys {
        {QStringLiteral("Return"), Qt::Key_Return}, {QStringLiteral("Enter"), Qt::Key_Enter},
        {QStringLiteral("Escape"), Qt::Key_Escape}, {QStringLiteral("Tab"), Qt::Key_Tab},
        {QStringLiteral("Down"), Qt::Key_Down}, {QStringLiteral("Up"), Qt::Key_Up},
        {QStringLiteral("Backspace"), Qt::Key_Backspace}, {QStringLiteral("Space"), Qt::Key_Space},
    };
    if (name.size() == 1 && name.at(0).isLetter() && name.at(0).isUpper())
        return Qt::Key(Qt::Key_A + (name.at(0).unicode() - 'A'));
    return keys.value(name, Qt::Key_unknown);
}

class UiDriver : public QObject {
public:
    explicit UiDriver(const QString& socketName)
    {
        QLocalServer::removeServer(socketName);
        server_.setSocketOptions(QLocalServer::UserAccessOption);
        if (!server_.listen(socketName))
            qWarning("ui driver: cannot listen on %s", qPrintable(socketName));
        qApp->installEventFilter(this);
        connect(&server_, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* s = server_.nextPendingConnection())
                connect(s, &QLocalSocket::readyRead, this, [this, s] { serve(s); });
        });
    }

protected:
    // The X server of the test has no window manager, which would place a new
    // window where it does not cover the others; without one every window
    // opens in the top left corner. The main window keeps that corner, any
    // other window that asks for no place of its own opens in the middle.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (w->isWindow() && w->windowType() == Qt::Window && w->objectName() != QLatin1String("main")
                && w->pos().isNull() && !w->property("uiDriverPlaced").toBool()) {
                w->setProperty("uiDriverPlaced", true);
                const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
                w->move(area.center() - QPoint(w->width() / 2, w->height() / 2));
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void serve(QLocalSocket* socket)
    {
        while (socket->canReadLine()) {
            const QJsonObject request = QJsonDocument::fromJson(socket->readLine()).object();
            QJsonObject reply = handle(request);
            if (!reply.contains(QStringLiteral("ok")))
                reply[QStringLiteral("ok")] = true;
            socket->write(QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n');
            socket->flush();
        }
    }

    static QJsonObject failure(const QString& error) { return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}}; }

    // Runs an action after the answer went out.
    void later(std::function<void()> action) { QTimer::singleShot(0, this, std::move(action)); }

    QJsonObject handle(const QJsonObject& r)
    {
        const QString cmd = r[QStringLiteral("cmd")].toString();
        if (cmd == QLatin1String("windows")) {
            QJsonArray list;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->isVisible())
                    list << describe(top);
            return {{QStringLiteral("windows"), list}};
        }
        if (cmd == QLatin1String("pid"))
            return {{QStringLiteral("pid"), QCoreApplication::applicationPid()}};
        if (cmd == QLatin1String("screenshot")) {
            // What the display shows: every window where the window manager put it.
            QScreen* screen = QGuiApplication::primaryScreen();
            const QPixmap shot = screen->grabWindow(0);
            return shot.save(r[QStringLiteral("file")].toString()) ? QJsonObject() : failure(QStringLiteral("cannot save"));
        }

        const QString path = r[QStringLiteral("path")].toString();
        QString error;
        QWidget* w = resolve(path, &error);
        if (cmd == QLatin1String("find"))
            return w ? describe(w) : QJsonObject {{QStringLiteral("name"), QString()}, {QStringLiteral("visible"), false}};
        if (!w)
            return failure(error);
        if (cmd == QLatin1String("describe"))
            return describe(w);
        if (cmd == QLatin1String("tree")) {
            QString out;
            dumpTree(w, 0, out);
            return {{QStringLiteral("tree"), out}};
        }
        if (cmd == QLatin1String("grab")) {
            const QPixmap shot = w->grab();
            return shot.save(r[QStringLiteral("file")].toString()) ? QJsonObject() : failure(QStringLiteral("cannot save"));
        }
        if (cmd == QLatin1String("rows")) {
            auto* view = qobject_cast<QAbstractItemView*>(w);
            if (!view || !view->model())
                return failure(path + QStringLiteral(" is no item view"));
            QJsonArray rows;
            QJsonArray painted;
            for (int i = 0; i < view->model()->rowCount(view->rootIndex()); ++i) {
                const QModelIndex index = view->model()->index(i, 0, view->rootIndex());
                rows << rowValues(view->model(), index);
                painted << QJsonArray::fromStringList(paintedRow(view, index));
            }
            return {{QStringLiteral("rows"), rows}, {QStringLiteral("painted"), painted}};
        }
        if (cmd == QLatin1String("painted"))
            return {{QStringLiteral("texts"), QJsonArray::fromStringList(paintedTexts(w))}};
        if (!w->isVisible() || !w->isEnabled())
            return failure(path + QStringLiteral(" is hidden or disabled"));

        // A user scrolls what they want to reach into view first.
        for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(p); area && area->widget() && area->widget()->isAncestorOf(w))
                area->ensureWidgetVisible(w, 8, 8);

        QPointer<QWidget> target(w);
        if (cmd == QLatin1String("tab")) {
            // A segmented control is chosen like a tab: by a click on the segment with that title.
            const QVariant titles = w->property("titles");
            if (titles.typeId() == QMetaType::QStringList) {
                const int index = int(titles.toStringList().indexOf(r[QStringLiteral("text")].toString()));
                QRect segment;
                if (index < 0 || !QMetaObject::invokeMethod(w, "segmentRect", Q_RETURN_ARG(QRect, segment), Q_ARG(int, index)))
                    return failure(QStringLiteral("no segment ") + r[QStringLiteral("text")].toString());
                later([target, at = segment.center()] {
                    if (target)
                        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, at);
                });
                return {};
            }
            auto* bar = qobject_cast<QTabBar*>(w);
            if (auto* tabs = qobject_cast<QTabWidget*>(w))
                bar = tabs->tabBar();
            if (!bar)
                return failure(path + QStringLiteral(" has no tabs"));
            for (int i = 0; i < bar->count(); ++i) {
                if (bar->tabText(i) != r[QStringLiteral("text")].toString())
                    continue;
                QPointer<QTabBar> tabBar(bar);
                const QPoint at = bar->tabRect(i).center();
                later([tabBar, at] {
                    if (tabBar)
                        QTest::mouseClick(tabBar, Qt::LeftButton, Qt::NoModifier, at);
                });
                return {};
            }
            return failure(QStringLiteral("no tab ") + r[QStringLiteral("text")].toString());
        }
        if (cmd == QLatin1String("click")) {
            const QPoint at = r.contains(QStringLiteral("x"))
                ? QPoint(r[QStringLiteral("x")].toInt(), r[QStringLiteral("y")].toInt())
                : w->rect().center();
            later([target, at] {
                if (target)
                    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, at);
            });
            return {};
        }
        // "focused": the keys go where the keyboard focus of the target's
        // window is, as a user's typing does, not to the target itself.
        const bool focused = r[QStringLiteral("focused")].toBool();
        const auto keyboard = [](QWidget* w) -> QWidget* {
            QWidget* f = w->window()->focusWidget();
            return f ? f : w->window();
        };
        if (cmd == QLatin1String("type")) {
            const QString text = r[QStringLiteral("text")].toString();
            later([target, text, focused, keyboard] {
                if (!target)
                    return;
                target->activateWindow();
                // Any letter, "ü" and "ß" too, as a keyboard's input method delivers it.
                if (focused) {
                    UiTest::typeText(keyboard(target), text);
                    return;
                }
                target->setFocus(Qt::OtherFocusReason);
                UiTest::typeText(target, text);
            });
            return {};
        }
        if (cmd == QLatin1String("key")) {
            const Qt::Key key = keyFromName(r[QStringLiteral("key")].toString());
            const Qt::KeyboardModifiers mods = r[QStringLiteral("ctrl")].toBool() ? Qt::ControlModifier : Qt::NoModifier;
            if (key == Qt::Key_unknown)
                return failure(QStringLiteral("unknown key"));
            later([target, key, mods, focused, keyboard] {
                if (!target)
                    return;
                if (focused) {
                    QTest::keyClick(keyboard(target), key, mods);
                    return;
                }
                target->setFocus(Qt::OtherFocusReason);
                QTest::keyClick(target, key, mods);
            });
            return {};
        }
        if (cmd == QLatin1String("clickRow") || cmd == QLatin1String("pointAtRow")) {
            auto* view = qobject_cast<QAbstractItemView*>(w);
            if (!view || !view->model())
                return failure(path + QStringLiteral(" is no item view"));
            const QModelIndex index = view->model()->index(r[QStringLiteral("row")].toInt(), 0, view->rootIndex());
            if (!index.isValid())
                return failure(QStringLiteral("no such row"));
            view->scrollTo(index);
            const QPoint at = view->visualRect(index).center();
            QPointer<QWidget> viewport(view->viewport());
            // Pointing only: the pointer arrives over the row, as a user's
            // does before the click.
            const bool click = cmd == QLatin1String("clickRow");
            later([viewport, at, click] {
                if (!viewport)
                    return;
                if (click)
                    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
                else
                    QTest::mouseMove(viewport, at);
            });
            return {};
        }
        if (cmd == QLatin1String("choose")) {
            // A pop-up list as the user works it: open, click the entry.
            auto* combo = qobject_cast<QComboBox*>(w);
            if (!combo)
                return failure(path + QStringLiteral(" is no pop-up list"));
            const int index = combo->findText(r[QStringLiteral("text")].toString());
            if (index < 0)
                return failure(QStringLiteral("no entry ") + r[QStringLiteral("text")].toString());
            QPointer<QComboBox> box(combo);
            later([box, index] {
                if (!box)
                    return;
                box->showPopup();
                QAbstractItemView* list = box->view();
                const QModelIndex item = box->model()->index(index, 0);
                list->scrollTo(item);
                QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(item).center());
            });
            return {};
        }
        if (cmd == QLatin1String("trigger")) {
            // A menu entry by its text, from the menus the widget owns.
            const QString text = r[QStringLiteral("text")].toString();
            for (QAction* a : w->findChildren<QAction*>() + w->actions()) {
                QString shown = a->text();
                shown.remove(QLatin1Char('&'));
                if ((shown == text || a->objectName() == text) && a->isEnabled()) {
                    QPointer<QAction> action(a);
                    later([action] {
                        if (action)
                            action->trigger();
                    });
                    return {};
                }
            }
            return failure(QStringLiteral("no enabled action ") + text);
        }
        return failure(QStringLiteral("unknown command ") + cmd);
    }

    QLocalServer server_;
};

class UiDriverPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "UiDriverPlugin.json")
public:
    QObject* create(const QString&, const QString&) override
    {
        const QString name = qEnvironmentVariable("HALVORA_UI_DRIVER_SOCKET");
        if (name.isEmpty())
            return nullptr;
        return new UiDriver(name);
    }
};
}

#include "UiDriverPlugin.moc"
