#include "support/ui/ScreenShots.h"

#include "localization/LocalizationService.h"
#include "views/shared/KitLabel.h"
#include "views/shared/Theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTabBar>
#include <QWidget>

#include <memory>

namespace {
QString screensDir()
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screens");
    QDir().mkpath(dir);
    return dir;
}

std::unique_ptr<QWidget> showScreen(const std::function<QWidget*()>& make, QSize size)
{
    std::unique_ptr<QWidget> screen(make());
    screen->setAttribute(Qt::WA_DontShowOnScreen, false);
    screen->resize(size.isValid() ? size : screen->sizeHint().expandedTo(QSize(200, 100)));
    screen->show();
    // Some screens settle over a few passes (a wrapped title's height follows
    // the width it got); the picture shows what the user sees a moment later.
    for (int pass = 0; pass < 3; ++pass)
        QApplication::processEvents();
    return screen;
}

QString saveShot(QWidget& screen, const QString& name, const char* language, const char* scheme)
{
    const QString path = screensDir() + QStringLiteral("/%1-%2-%3.png").arg(name, QLatin1String(language), QLatin1String(scheme));
    screen.grab().toImage().save(path);
    return path;
}

void restoreDefaults()
{
    LocalizationService::shared().setLanguage(QStringLiteral("de"));
    Theme::shared().applyColorScheme(QStringLiteral("light"));
}
}

namespace ScreenShots {

namespace {
// The four screens, each shown to `inspect` before it is saved.
QStringList renderEach(const QString& name, const std::function<QWidget*()>& make, QSize size,
    const std::function<void(QWidget&, const char* language, const char* scheme)>& inspect)
{
    Theme::shared().install();
    QStringList paths;
    for (const char* language : {"de", "en"}) {
        LocalizationService::shared().setLanguage(QString::fromLatin1(language));
        for (const char* scheme : {"light", "dark"}) {
            Theme::shared().applyColorScheme(QString::fromLatin1(scheme));
            const std::unique_ptr<QWidget> screen = showScreen(make, size);
            if (inspect)
                inspect(*screen, language, scheme);
            paths << saveShot(*screen, name, language, scheme);
        }
    }
    restoreDefaults();
    return paths;
}
}

QStringList render(const QString& name, const std::function<QWidget*()>& make, QSize size)
{
    return renderEach(name, make, size, {});
}

Checked renderChecked(const QString& name, const std::function<QWidget*()>& make, QSize size,
    const std::function<QWidget*(QWidget&)>& part)
{
    Checked checked;
    checked.paths = renderEach(name, make, size, [&](QWidget& screen, const char* language, const char* scheme) {
        for (const QString& text : clippedTexts(part ? part(screen) : &screen))
            checked.clipped << QStringLiteral("%1 %2 %3").arg(QLatin1String(language), QLatin1String(scheme), text);
    });
    return checked;
}

QStringList renderLiveSwitch(const QString& name, const std::function<QWidget*()>& make, QSize size)
{
    Theme::shared().install();
    QStringList paths;
    for (const char* language : {"de", "en"}) {
        LocalizationService::shared().setLanguage(QString::fromLatin1(language));
        Theme::shared().applyColorScheme(QStringLiteral("light"));
        const std::unique_ptr<QWidget> screen = showScreen(make, size);
        for (const char* scheme : {"dark", "light"}) {
            Theme::shared().applyColorScheme(QString::fromLatin1(scheme));
            QApplication::processEvents();
            paths << saveShot(*screen, name, language, scheme);
        }
    }
    restoreDefaults();
    return paths;
}

QStringList clippedTexts(QWidget* root)
{
    // Layouts settle on posted events: judge the geometry the user would see.
    QApplication::processEvents();
    QStringList found;
    const auto check = [&](QWidget* w, const QString& text, int available) {
        if (!w->isVisible() || text.isEmpty() || text.contains(QLatin1Char('\n')))
            return;
        if (w->fontMetrics().horizontalAdvance(text) > available)
            found << w->objectName() + QStringLiteral(": ") + text;
    };
    for (QLabel* label : root->findChildren<QLabel*>()) {
        // A label made to shorten its text (a path, a name) does so by design.
        if (auto* kit = qobject_cast<KitLabel*>(label); kit && kit->elideMode() != Qt::ElideNone)
            continue;
        if (!label->wordWrap() && label->pixmap().isNull())
            check(label, label->text(), label->contentsRect().width());
    }
    // A button knows the width its text and icon need: narrower is squeezed
    // (the kit's buttons then shorten their title with "…").
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (button->isVisible() && !button->text().isEmpty() && button->width() < button->sizeHint().width())
            found << button->objectName() + QStringLiteral(": ") + button->text();
    }
    // An empty field squeezed below its prompt shows a cut prompt.
    for (QLineEdit* field : root->findChildren<QLineEdit*>()) {
        if (!field->isVisible() || !field->text().isEmpty() || field->placeholderText().isEmpty())
            continue;
        const QMargins margins = field->textMargins();
        // The frame and the style's own inner margin on both sides.
        const int room = field->contentsRect().width() - margins.left() - margins.right() - 4;
        if (field->fontMetrics().horizontalAdvance(field->placeholderText()) > room)
            found << field->objectName() + QStringLiteral(" (placeholder): ") + field->placeholderText();
    }
    // Tabs shortened to fit their bar.
    for (QTabBar* bar : root->findChildren<QTabBar*>()) {
        if (!bar->isVisible())
            continue;
        for (int i = 0; i < bar->count(); ++i) {
            const int needed = bar->fontMetrics().horizontalAdvance(bar->tabText(i))
                + bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
            if (bar->isTabVisible(i) && bar->tabRect(i).width() < needed)
                found << bar->objectName() + QStringLiteral(" (tab): ") + bar->tabText(i);
        }
    }
    return found;
}
}
