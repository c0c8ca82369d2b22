#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QLocalSocket>
#include <QString>

#include <functional>

// The test's end of the driver plugin inside the program: one JSON object per
// line each way. Every call blocks until the answer is in. Failures are kept
// in lastError() for the test's message.
class UiDriverClient {
public:
    bool connectTo(const QString& socketName, int timeoutMs);
    void disconnect();
    bool connected() const { return socket_.state() == QLocalSocket::ConnectedState; }

    QJsonObject send(const QJsonObject& request);
    QString lastError() const { return lastError_; }

    // What the widget at `path` is: name, class, visible, enabled, text, checked.
    QJsonObject find(const QString& path);
    bool visible(const QString& path) { return find(path).value(QStringLiteral("visible")).toBool(); }
    bool enabled(const QString& path) { return find(path).value(QStringLiteral("enabled")).toBool(); }
    QString text(const QString& path) { return find(path).value(QStringLiteral("text")).toString(); }
    // Each row of an item view: its display text, then every text its model keeps for it.
    QList<QStringList> rows(const QString& path);
    // The texts each row's delegate draws, as the user reads them.
    QList<QStringList> paintedRows(const QString& path);
    // The texts the widget and its children draw.
    QStringList painted(const QString& path);
    QString tree(const QString& path);
    QStringList windows();

    bool click(const QString& path);
    bool clickAt(const QString& path, int x, int y);
    bool type(const QString& path, const QString& text);
    bool key(const QString& path, const QString& key, bool ctrl = false);
    // Typed as a user types: into whatever has the keyboard focus in the
    // window of `window` (the window itself when nothing has).
    bool typeFocused(const QString& window, const QString& text);
    bool keyFocused(const QString& window, const QString& key);
    bool clickRow(const QString& path, int row);
    // Clicks the first row of the list at `path` whose first column reads
    // `title`; false when there is none (lastError() says so).
    bool clickRowTitled(const QString& path, const QString& title);
    // The pointer moved over the row titled `title`, without a click.
    bool pointAtRowTitled(const QString& path, const QString& title);
    // A path typed into the name field of one of the program's own file
    // panels (`panel`, shown) and taken with Return, as a user types it;
    // true once the panel has closed.
    bool typeIntoFilePanel(const QString& panel, const QString& path);
    bool choose(const QString& path, const QString& entry);
    bool trigger(const QString& path, const QString& action);
    bool tab(const QString& path, const QString& title);
    bool grab(const QString& path, const QString& file);
    bool screenshot(const QString& file);
    qint64 pid();

    // Polls the program (every 50 ms) until `pred` holds or the deadline passed.
    bool waitFor(const std::function<bool()>& pred, int timeoutMs = 15000);
    // Waits for the widget to be visible and enabled, then clicks it.
    bool clickWhenReady(const QString& path, int timeoutMs = 15000);
    bool waitVisible(const QString& path, int timeoutMs = 15000);
    // The wizard's account step of the main window, filled in and sent as a
    // user does; true once it shows the signed-in card (else lastError() has
    // the step's own error text).
    bool signInOnTheWizard(const QString& email, const QString& password);

private:
    // The index of the row titled `title` in the view at `path`, or -1.
    int rowTitled(const QString& path, const QString& title);
    bool act(const QJsonObject& request);
    QLocalSocket socket_;
    QString lastError_;
};
