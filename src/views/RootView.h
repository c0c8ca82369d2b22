#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class AppState;
class QDialog;
class QVBoxLayout;

// The content of the window "main": the first-run wizard or the main screen,
// rebuilt from scratch when the interface language changes, with the
// application-level sheets (insufficient credit, what's new, after the wizard).
class RootView : public QWidget {
    Q_OBJECT
public:
    explicit RootView(AppState& state, QWidget* parent = nullptr);

    // The major number of a version text: the first non-empty piece before a
    // ".", read as a decimal integer with an optional sign; 0 otherwise.
    static qint64 parseMajor(const QString& version);
    // Shows the what's-new sheet 0.8 s later after an update to a new major version.
    static void checkWhatsNew(AppState& state, const QString& currentVersion);
    static void checkWhatsNew(AppState& state);
    // On the next turn of the event loop, grows the main window (the first
    // window wider than 400) to at least this size around its centre.
    static void resizeWindowIfNeeded(int minWidth, int minHeight);

    QWidget* content() const { return content_; }
    QDialog* openSheet() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void syncSheets();
    void showSheet(QDialog* dialog, std::function<void()> onClose);

    AppState& state_;
    QVBoxLayout* layout_ = nullptr;
    QWidget* content_ = nullptr;
    QPointer<QDialog> sheet_;
};
