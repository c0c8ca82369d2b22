/*
 * Turns symbol names into tinted square pixmaps and icons, all through one lookup table.
 * resourcePath turns a name into an SVG path, pixmap renders that SVG at device size, recolours it
 * and keeps the result in Qt's global pixmap cache, and paint places such a pixmap in a rectangle.
 * icon puts the drawing off to a SymbolIconEngine, which calls back into paint and pixmap once
 * size and mode are known. Besides the cache, the state kept between calls is a mutex-guarded set
 * of names already logged. QPixmapCache ties the drawing to the main thread.
 */
#include "views/shared/SymbolIcon.h"

#include "platform/AppLogger.h"
#include "views/shared/SymbolIconEngine.h"

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QPixmapCache>
#include <QSet>
#include <QSvgRenderer>

// The resource lives in a static library: its initialiser must be referenced
// explicitly or the linker drops it.
static void initIconResources()
{
    // A local static runs the lambda on the first call and not again, even if threads race for it.
    // The function stays outside the anonymous namespace because Q_INIT_RESOURCE cannot be used
    // inside one.
    static const bool done = [] {
        Q_INIT_RESOURCE(icons);
        return true;
    }();
    Q_UNUSED(done);
}

namespace {
static constexpr auto kLogSource = "Halvora/SymbolIcon";

// Plain data for one table row; `file` points at a string literal, so nothing has to be freed.
struct Entry {
    const char* file; // name in the icon set
    // Chosen by hand for each row, not derived from ".fill":
    // "creditcard.trianglebadge.exclamationmark" is filled without having it in its name.
    bool filled;
};

// System symbol name -> icon of the bundled set.
const QHash<QString, Entry>& table()
{
    // Keys match exactly, case included. Several names may share one file ("sparkle" and
    // "sparkles", "mic" and "mic.circle"), so a file cannot be traced back to one name. If a name
    // is entered twice, the later row wins.
    static const QHash<QString, Entry> t = {
        {QStringLiteral("checkmark"), {"check", false}},
        {QStringLiteral("checkmark.circle"), {"check-circle", false}},
        {QStringLiteral("checkmark.circle.fill"), {"check-circle", true}},
        {QStringLiteral("checkmark.seal"), {"seal-check", false}},
        {QStringLiteral("checkmark.seal.fill"), {"seal-check", true}},
        {QStringLiteral("xmark"), {"x", false}},
        {QStringLiteral("xmark.circle"), {"x-circle", false}},
        {QStringLiteral("xmark.circle.fill"), {"x-circle", true}},
        {QStringLiteral("person"), {"user", false}},
        {QStringLiteral("person.fill"), {"user", true}},
        {QStringLiteral("person.circle"), {"user-circle", false}},
        {QStringLiteral("person.circle.fill"), {"user-circle", true}},
        {QStringLiteral("person.crop.circle"), {"user-circle", false}},
        {QStringLiteral("person.crop.circle.fill"), {"user-circle", true}},
        {QStringLiteral("person.crop.circle.badge.checkmark"), {"user-circle-check", false}},
        {QStringLiteral("person.crop.circle.fill.badge.checkmark"), {"user-circle-check", true}},
        {QStringLiteral("person.crop.circle.badge.questionmark"), {"user-circle-dashed", false}},
        {QStringLiteral("person.badge.plus"), {"user-plus", false}},
        {QStringLiteral("person.2"), {"users", false}},
        {QStringLiteral("person.2.fill"), {"users", true}},
        {QStringLiteral("person.2.slash"), {"user-minus", false}},
        {QStringLiteral("person.3"), {"users-three", false}},
        {QStringLiteral("person.3.fill"), {"users-three", true}},
        {QStringLiteral("person.wave.2"), {"user-sound", false}},
        {QStringLiteral("person.wave.2.fill"), {"user-sound", true}},
        {QStringLiteral("building.2"), {"buildings", false}},
        {QStringLiteral("building.2.fill"), {"buildings", true}},
        {QStringLiteral("waveform"), {"waveform", false}},
        {QStringLiteral("waveform.circle.fill"), {"waveform", true}},
        {QStringLiteral("mic"), {"microphone", false}},
        {QStringLiteral("mic.fill"), {"microphone", true}},
        {QStringLiteral("mic.circle"), {"microphone", false}},
        {QStringLiteral("mic.circle.fill"), {"microphone", true}},
        {QStringLiteral("mic.slash"), {"microphone-slash", false}},
        {QStringLiteral("mic.badge.plus"), {"microphone", false}},
        {QStringLiteral("folder"), {"folder", false}},
        {QStringLiteral("folder.fill"), {"folder", true}},
        {QStringLiteral("folder.badge.plus"), {"folder-plus", false}},
        {QStringLiteral("folder.badge.gearshape"), {"folder-open", false}},
        {QStringLiteral("folder.fill.badge.gearshape"), {"folder-open", true}},
        {QStringLiteral("plus"), {"plus", false}},
        {QStringLiteral("plus.circle"), {"plus-circle", false}},
        {QStringLiteral("plus.circle.fill"), {"plus-circle", true}},
        {QStringLiteral("minus"), {"minus", false}},
        {QStringLiteral("minus.circle"), {"minus-circle", false}},
        {QStringLiteral("minus.circle.fill"), {"minus-circle", true}},
        {QStringLiteral("magnifyingglass"), {"magnifying-glass", false}},
        {QStringLiteral("plus.magnifyingglass"), {"magnifying-glass-plus", false}},
        {QStringLiteral("minus.magnifyingglass"), {"magnifying-glass-minus", false}},
        {QStringLiteral("doc.text.magnifyingglass"), {"file-magnifying-glass", false}},
        {QStringLiteral("sparkles"), {"sparkle", false}},
        {QStringLiteral("sparkle"), {"sparkle", false}},
        {QStringLiteral("info.circle"), {"info", false}},
        {QStringLiteral("info.circle.fill"), {"info", true}},
        {QStringLiteral("doc"), {"file", false}},
        {QStringLiteral("doc.text"), {"file-text", false}},
        {QStringLiteral("doc.text.fill"), {"file-text", true}},
        {QStringLiteral("doc.badge.plus"), {"file-plus", false}},
        {QStringLiteral("doc.on.doc"), {"copy", false}},
        {QStringLiteral("doc.on.clipboard"), {"clipboard-text", false}},
        {QStringLiteral("arrow.down.doc"), {"file-arrow-down", false}},
        {QStringLiteral("chevron.down"), {"caret-down", false}},
        {QStringLiteral("chevron.up"), {"caret-up", false}},
        {QStringLiteral("chevron.left"), {"caret-left", false}},
        {QStringLiteral("chevron.right"), {"caret-right", false}},
        {QStringLiteral("calendar"), {"calendar-blank", false}},
        {QStringLiteral("calendar.badge.plus"), {"calendar-plus", false}},
        {QStringLiteral("arrow.right"), {"arrow-right", false}},
        {QStringLiteral("arrow.left"), {"arrow-left", false}},
        {QStringLiteral("arrow.up"), {"arrow-up", false}},
        {QStringLiteral("arrow.down"), {"arrow-down", false}},
        {QStringLiteral("arrow.clockwise"), {"arrow-clockwise", false}},
        {QStringLiteral("arrow.counterclockwise"), {"arrow-counter-clockwise", false}},
        {QStringLiteral("arrow.uturn.backward"), {"arrow-u-up-left", false}},
        {QStringLiteral("arrow.uturn.backward.circle"), {"arrow-u-up-left", false}},
        {QStringLiteral("arrow.right.circle"), {"arrow-circle-right", false}},
        {QStringLiteral("arrow.right.circle.fill"), {"arrow-circle-right", true}},
        {QStringLiteral("arrow.down.circle"), {"arrow-circle-down", false}},
        {QStringLiteral("arrow.left.arrow.right"), {"arrows-left-right", false}},
        {QStringLiteral("arrow.up.arrow.down"), {"arrows-down-up", false}},
        {QStringLiteral("arrow.triangle.merge"), {"arrows-merge", false}},
        {QStringLiteral("arrow.triangle.branch"), {"arrows-split", false}},
        {QStringLiteral("arrow.up.forward.app"), {"arrow-square-out", false}},
        {QStringLiteral("trash"), {"trash", false}},
        {QStringLiteral("trash.fill"), {"trash", true}},
        {QStringLiteral("scissors"), {"scissors", false}},
        {QStringLiteral("scissors.badge.ellipsis"), {"scissors", false}},
        {QStringLiteral("square.and.arrow.up"), {"export", false}},
        {QStringLiteral("square.and.arrow.up.fill"), {"export", true}},
        {QStringLiteral("square.and.arrow.down"), {"tray-arrow-down", false}},
        {QStringLiteral("square.and.pencil"), {"note-pencil", false}},
        {QStringLiteral("play.fill"), {"play", true}},
        {QStringLiteral("play.circle.fill"), {"play-circle", true}},
        {QStringLiteral("pause.fill"), {"pause", true}},
        {QStringLiteral("pause.circle.fill"), {"pause-circle", true}},
        {QStringLiteral("stop.fill"), {"stop", true}},
        {QStringLiteral("stop.circle.fill"), {"stop-circle", true}},
        {QStringLiteral("record.circle"), {"record", false}},
        {QStringLiteral("goforward.15"), {"clock-clockwise", false}},
        {QStringLiteral("gobackward.15"), {"clock-counter-clockwise", false}},
        {QStringLiteral("exclamationmark.triangle"), {"warning", false}},
        {QStringLiteral("exclamationmark.triangle.fill"), {"warning", true}},
        {QStringLiteral("exclamationmark.circle"), {"warning-circle", false}},
        {QStringLiteral("exclamationmark.circle.fill"), {"warning-circle", true}},
        {QStringLiteral("questionmark.circle"), {"question", false}},
        {QStringLiteral("lightbulb"), {"lightbulb", false}},
        {QStringLiteral("clock"), {"clock", false}},
        {QStringLiteral("text.quote"), {"quotes", false}},
        {QStringLiteral("text.book.closed"), {"book", false}},
        {QStringLiteral("books.vertical"), {"books", false}},
        {QStringLiteral("text.badge.plus"), {"list-plus", false}},
        {QStringLiteral("text.append"), {"rows-plus-bottom", false}},
        {QStringLiteral("textformat"), {"text-aa", false}},
        {QStringLiteral("textformat.abc"), {"text-t", false}},
        {QStringLiteral("star"), {"star", false}},
        {QStringLiteral("star.fill"), {"star", true}},
        {QStringLiteral("sidebar.left"), {"sidebar", false}},
        {QStringLiteral("sidebar.leading"), {"sidebar", false}},
        {QStringLiteral("sidebar.trailing"), {"sidebar-simple", false}},
        {QStringLiteral("lock"), {"lock", false}},
        {QStringLiteral("lock.fill"), {"lock", true}},
        {QStringLiteral("key"), {"key", false}},
        {QStringLiteral("key.fill"), {"key", true}},
        {QStringLiteral("hand.point.right"), {"hand-pointing", false}},
        {QStringLiteral("hand.wave"), {"hand-waving", false}},
        {QStringLiteral("hand.tap"), {"hand-tap", false}},
        {QStringLiteral("hand.draw"), {"hand-swipe-right", false}},
        {QStringLiteral("ellipsis"), {"dots-three", false}},
        {QStringLiteral("ellipsis.circle"), {"dots-three-circle", false}},
        {QStringLiteral("circle"), {"circle", false}},
        {QStringLiteral("circle.fill"), {"circle", true}},
        {QStringLiteral("globe"), {"globe", false}},
        {QStringLiteral("gear"), {"gear", false}},
        {QStringLiteral("gearshape"), {"gear-six", false}},
        {QStringLiteral("gearshape.fill"), {"gear-six", true}},
        {QStringLiteral("gearshape.2"), {"gear-fine", false}},
        {QStringLiteral("slider.horizontal.3"), {"sliders-horizontal", false}},
        {QStringLiteral("rectangle.on.rectangle"), {"browsers", false}},
        {QStringLiteral("rectangle.stack.badge.plus"), {"stack-plus", false}},
        {QStringLiteral("list.bullet"), {"list-bullets", false}},
        {QStringLiteral("line.3.horizontal.decrease.circle"), {"funnel", false}},
        {QStringLiteral("line.3.horizontal.decrease.circle.fill"), {"funnel", true}},
        {QStringLiteral("eye"), {"eye", false}},
        {QStringLiteral("eye.slash"), {"eye-slash", false}},
        {QStringLiteral("eurosign.circle"), {"currency-eur", false}},
        {QStringLiteral("creditcard"), {"credit-card", false}},
        {QStringLiteral("creditcard.trianglebadge.exclamationmark"), {"credit-card", true}},
        {QStringLiteral("link"), {"link", false}},
        {QStringLiteral("paintbrush"), {"paint-brush", false}},
        {QStringLiteral("ladybug"), {"bug", false}},
        {QStringLiteral("theatermasks"), {"mask-happy", false}},
        {QStringLiteral("theatermasks.fill"), {"mask-happy", true}},
        {QStringLiteral("pencil"), {"pencil-simple", false}},
        {QStringLiteral("pencil.circle.fill"), {"pencil-circle", true}},
        {QStringLiteral("pencil.and.list.clipboard"), {"clipboard-text", false}},
        {QStringLiteral("envelope"), {"envelope-simple", false}},
        {QStringLiteral("bell"), {"bell", false}},
        {QStringLiteral("tag"), {"tag", false}},
        {QStringLiteral("tray"), {"tray", false}},
        {QStringLiteral("brain"), {"brain", false}},
        {QStringLiteral("wand.and.stars"), {"magic-wand", false}},
        {QStringLiteral("speaker.wave.2"), {"speaker-high", false}},
        {QStringLiteral("house"), {"house", false}},
        {QStringLiteral("cloud"), {"cloud", false}},
        {QStringLiteral("icloud.and.arrow.up"), {"cloud-arrow-up", false}},
    };
    // The hash is const once built, so iterators into it stay valid and lookups need no lock.
    return t;
}

// Guards the set below, which resourcePath both reads and extends; hold it around every use of
// warned().
QMutex warnedMutex;
QSet<QString>& warned()
{
    // Gains one entry per distinct unknown name and is not emptied while the program runs.
    static QSet<QString> s;
    return s;
}
}

// Asks the table alone: it logs nothing for an unknown name and does not check that the SVG itself
// exists.
bool SymbolIcon::isMapped(const QString& name)
{
    return table().contains(name);
}

QStringList SymbolIcon::mappedNames()
{
    QStringList names = table().keys();
    // QHash gives its keys in no dependable order; sorting makes the list the same on every run.
    names.sort();
    return names;
}

QString SymbolIcon::resourcePath(const QString& name, SymbolWeight weight)
{
    // Has to come before a path is handed out, since callers open it right away. pixmap and icon
    // both pass through here, so neither needs its own call.
    initIconResources();
    const auto it = table().constFind(name);
    if (it == table().constEnd()) {
        bool first = false;
        {
            // Check and insert happen under one lock, so when two threads meet the same unknown
            // name only one of them gets `first`.
            QMutexLocker lock(&warnedMutex);
            if (!warned().contains(name)) {
                warned().insert(name);
                first = true;
            }
        }
        // Logged after the lock is released, so the logger's work does not hold up other lookups.
        if (first)
            AppLogger::shared().warning(QStringLiteral("Unknown symbol name \"%1\": drawn as empty icon").arg(name), kLogSource);
        // The empty path is the failure signal: pixmap skips rendering on it and icon returns a
        // null icon.
        return {};
    }
    const QString file = QString::fromLatin1(it->file);
    if (it->filled)
        return QStringLiteral(":/icons/fill/%1.svg").arg(file);
    if (weight == SymbolWeight::semibold)
        return QStringLiteral(":/icons/bold/%1.svg").arg(file);
    return QStringLiteral(":/icons/regular/%1.svg").arg(file);
}

// Works in device pixels throughout and sets the ratio last, on the copy it returns. The cache
// entry itself keeps a ratio of 1.
QPixmap SymbolIcon::pixmap(const QString& name, int pixelSize, const QColor& color, qreal devicePixelRatio,
    SymbolWeight weight)
{
    const QString path = resourcePath(name, weight);
    // 16 logical pixels at a ratio of 1.5 give 24 device pixels. The floor of 1 keeps a zero or
    // negative size from producing a null image, which a painter cannot draw on.
    const int device = qMax(1, qRound(pixelSize * devicePixelRatio));
    // Holds everything that changes the pixels: path (and with it the variant), device size and
    // colour with alpha, as eight hex digits such as ffff0000 for opaque red. The ratio is left
    // out on purpose of sharing: 16 at 1.5 and 24 at 1.0 need the same 24 pixels. Unknown names
    // have an empty path and so share one blank entry per size and colour.
    const QString key = QStringLiteral("halvora-symbol|%1|%2|%3").arg(path).arg(device).arg(color.rgba(), 8, 16, QLatin1Char('0'));
    QPixmap cached;
    if (QPixmapCache::find(key, &cached)) {
        // The entry may have been made for another ratio, so it is set for this request; QPixmap
        // detaches on the change and the cached entry stays as it was.
        cached.setDevicePixelRatio(devicePixelRatio);
        return cached;
    }
    // The alpha channel is needed: it holds the shape's coverage, which the tinting below relies
    // on.
    QImage image(device, device, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, which would show through around the shape.
    image.fill(Qt::transparent);
    if (!path.isEmpty()) {
        QSvgRenderer renderer(path);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // The drawing is fitted to the full square, so an SVG whose view box is not square would
        // come out stretched.
        renderer.render(&p, QRectF(0, 0, device, device));
        // The SVG only gives the shape: its coverage is filled with the colour.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // SourceIn multiplies the colour's alpha by the alpha already there. An edge pixel covered
        // by half becomes half opaque in an opaque colour, and 20% opaque in a colour of 40%
        // opacity; untouched pixels stay clear. The SVG's own colours are lost.
        p.fillRect(image.rect(), color);
    }
    // The painter ended with the block above, so the image is complete before it is converted.
    QPixmap result = QPixmap::fromImage(image);
    // Inserted before the ratio is set, which keeps ratios out of the cache.
    QPixmapCache::insert(key, result);
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

// Example: a 40x24 rect at ratio 2 gives a side of 24, a pixmap of 48x48 device pixels and a
// target at x 8, y 0 relative to the rect, 24 wide and high.
void SymbolIcon::paint(QPainter* painter, const QRectF& rect, const QString& name, const QColor& color, SymbolWeight weight)
{
    const qreal side = qMin(rect.width(), rect.height());
    // An empty or inverted rect has no square to draw in; without this, pixmap would still produce
    // at least one pixel.
    if (side <= 0)
        return;
    // The ratio comes from what is being painted on, so a widget, a pixmap and a printer each get
    // their own resolution; 1.0 stands in when the painter has no device.
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QPixmap pm = pixmap(name, qRound(side), color, dpr, weight);
    const QRectF target(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    // The source rect counts device pixels, which is what size() returns whatever the ratio, so
    // the whole pixmap is used. If rounding made it differ from a fractional side, it is scaled to
    // fit.
    painter->drawPixmap(target, pm, QRectF(QPointF(0, 0), QSizeF(pm.size())));
}

QIcon SymbolIcon::icon(const QString& name, const QColor& color, SymbolWeight weight)
{
    // A null icon lets callers test isNull() for an unknown name, instead of getting an icon that
    // draws blank.
    if (resourcePath(name, weight).isEmpty())
        return QIcon();
    // QIcon takes ownership of the engine. An invalid colour is passed on as it is and resolved at
    // drawing time.
    return QIcon(new SymbolIconEngine(name, color, weight));
}
