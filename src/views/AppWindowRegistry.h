#pragma once

#include "platform/WindowRegistry.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <functional>

// The widget implementation of the window registry: scenes are registered with
// a factory under their identifier; each window is a top-level widget whose
// objectName is that identifier.
class AppWindowRegistry final : public WindowRegistry {
    Q_OBJECT
public:
    explicit AppWindowRegistry(QObject* parent = nullptr);
    ~AppWindowRegistry() override;

    void registerScene(const QString& identifier, std::function<QWidget*()> factory);
    // Tracks a window made elsewhere (the pause reminder, the tray popup).
    void adopt(QWidget* window, const QString& identifier);

    QWidget* widget(quintptr handle) const;
    // The first live window of that identifier, or null.
    QWidget* window(const QString& identifier) const;

    QList<WindowInfo> windows() const override;
    void open(const QString& identifier) override;
    void close(quintptr handle) override;
    void bringToFront(quintptr handle) override;
    void setFrame(quintptr handle, const QRect& frame) override;
    void activateApplication() override;

signals:
    // An existing window was asked to come in front (not a new one: that one
    // shows for the first time).
    void broughtForward(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        quintptr handle;
        QPointer<QWidget> widget;
        QString identifier;
    };
    QList<Entry> entries_;
    // Native windows shown whose first frame since is still to come.
    QList<QPointer<QWindow>> awaitingFrame_;
    QHash<QString, std::function<QWidget*()>> factories_;
    quintptr nextHandle_ = 0;
};
