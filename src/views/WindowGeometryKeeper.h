#pragma once

#include <QObject>
#include <QRect>
#include <QString>

#include <optional>

class QWidget;

// Keeps a window's size, position and maximised state in the settings under
// `key`: restored when the keeper is installed (before the window is shown),
// written whenever the window moves, is resized or is hidden.
class WindowGeometryKeeper : public QObject {
    Q_OBJECT
public:
    WindowGeometryKeeper(QWidget* window, QString key);

    struct Stored {
        QRect frame; // the normal (not maximised) geometry
        bool maximized = false;
        bool operator==(const Stored&) const = default;
    };
    // "x y width height maximised" as written; nothing for a text that is no
    // such value or a size below `minimum`.
    static std::optional<Stored> parse(const QString& text, QSize minimum);
    static QString format(const Stored& stored);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restore();
    void store();

    QWidget* window_;
    QString key_;
};
