/*
 * Turns calls such as click, type and find into JSON commands, sends them over a local socket and
 * reduces the replies to bools, strings and lists. connectTo() has to succeed first; after that
 * requests go through send(), directly or by way of act(), which keeps only the reply's "ok". The
 * waiting calls are built on waitFor(), which repeats such requests until the interface reaches
 * the wanted state. lastError_ is shared by all of this and is not cleared on success, so it is
 * worth reading only after a failed call.
 */
#include "e2e/UiDriverClient.h"

#include "support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QJsonDocument>

// Each attempt gets up to 500 ms, and the deadline is checked only between attempts, so the call
// can run somewhat past timeoutMs. With a timeout of 0 no attempt is made.
bool UiDriverClient::connectTo(const QString& socketName, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // The program opens the socket while it starts; until then there is nobody to talk to.
    while (timer.elapsed() < timeoutMs) {
        socket_.connectToServer(socketName);
        if (socket_.waitForConnected(500))
            return true;
        // Puts the socket back into the unconnected state, which the next connectToServer() needs
        // to start afresh.
        socket_.abort();
        // The predicate never holds, so this is a plain pause between attempts.
        TestEnvironment::waitUntil([] { return false; }, 50);
    }
    lastError_ = QStringLiteral("no driver at ") + socketName;
    return false;
}

void UiDriverClient::disconnect()
{
    socket_.abort();
}

// A failure on this side returns the same shape as a refusal by the driver, "ok" false plus
// "error", so callers need to check just one field.
QJsonObject UiDriverClient::send(const QJsonObject& request)
{
    if (!connected()) {
        lastError_ = QStringLiteral("not connected");
        return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), lastError_}};
    }
    // Compact JSON holds no raw line breaks (one inside a string is escaped), so the added '\n'
    // can only mean the end of the request.
    socket_.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    socket_.flush();
    QElapsedTimer timer;
    timer.start();
    // The buffer is tested before the state, so a complete answer that arrived just before the
    // program closed the connection is still read. Otherwise a lost connection ends the wait early
    // instead of using up the 20 seconds.
    while (!socket_.canReadLine()) {
        if (timer.elapsed() > 20000 || socket_.state() != QLocalSocket::ConnectedState) {
            lastError_ = QStringLiteral("no answer to ") + QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact));
            return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), lastError_}};
        }
        socket_.waitForReadyRead(100);
    }
    // A line that is not a JSON object parses to an empty one; its missing "ok" reads as false and
    // so counts as a failure.
    const QJsonObject reply = QJsonDocument::fromJson(socket_.readLine()).object();
    if (!reply.value(QStringLiteral("ok")).toBool())
        lastError_ = reply.value(QStringLiteral("error")).toString();
    return reply;
}

bool UiDriverClient::act(const QJsonObject& request) { return send(request).value(QStringLiteral("ok")).toBool(); }

QJsonObject UiDriverClient::find(const QString& path)
{
    return send({{QStringLiteral("cmd"), QStringLiteral("find")}, {QStringLiteral("path"), path}});
}

namespace {
// Anything but an array gives an empty list. An element that is not a string becomes an empty
// string, so the others keep their positions.
QStringList strings(const QJsonValue& list)
{
    QStringList out;
    for (const QJsonValue& v : list.toArray())
        out << v.toString();
    return out;
}
}

// A failed request gives an empty list, just as a view without rows does; lastError() is set in
// the first case.
QList<QStringList> UiDriverClient::rows(const QString& path)
{
    QList<QStringList> out;
    const QJsonArray rows = send({{QStringLiteral("cmd"), QStringLiteral("rows")}, {QStringLiteral("path"), path}})
                                .value(QStringLiteral("rows"))
                                .toArray();
    for (const QJsonValue& row : rows)
        out << strings(row);
    return out;
}

// Sends the same "rows" command as rows() but reads the "painted" part of the reply. The separate
// "painted" command belongs to painted().
QList<QStringList> UiDriverClient::paintedRows(const QString& path)
{
    QList<QStringList> out;
    const QJsonArray rows = send({{QStringLiteral("cmd"), QStringLiteral("rows")}, {QStringLiteral("path"), path}})
                                .value(QStringLiteral("painted"))
                                .toArray();
    for (const QJsonValue& row : rows)
        out << strings(row);
    return out;
}

QStringList UiDriverClient::painted(const QString& path)
{
    return strings(send({{QStringLiteral("cmd"), QStringLiteral("painted")}, {QStringLiteral("path"), path}}).value(QStringLiteral("texts")));
}

QString UiDriverClient::tree(const QString& path)
{
    return send({{QStringLiteral("cmd"), QStringLiteral("tree")}, {QStringLiteral("path"), path}}).value(QStringLiteral("tree")).toString();
}

// One entry per window, name and class joined by a colon: name "a" with class "B" becomes "a:B".
QStringList UiDriverClient::windows()
{
    QStringList out;
    for (const QJsonValue& w : send({{QStringLiteral("cmd"), QStringLiteral("windows")}}).value(QStringLiteral("windows")).toArray())
        out << w.toObject().value(QStringLiteral("name")).toString() + QLatin1Char(':')
                + w.toObject().value(QStringLiteral("class")).toString();
    return out;
}

bool UiDriverClient::click(const QString& path) { return act({{QStringLiteral("cmd"), QStringLiteral("click")}, {QStringLiteral("path"), path}}); }

// The same command as click(); the added "x" and "y" are what tell the driver where to click.
bool UiDriverClient::clickAt(const QString& path, int x, int y)
{
    return act({{QStringLiteral("cmd"), QStringLiteral("click")}, {QStringLiteral("path"), path}, {QStringLiteral("x"), x}, {QStringLiteral("y"), y}});
}

bool UiDriverClient::type(const QString& path, const QString& text)
{
    return act({{QStringLiteral("cmd"), QStringLiteral("type")}, {QStringLiteral("path"), path}, {QStringLiteral("text"), text}});
}

bool UiDriverClient::key(const QString& path, const QString& key, bool ctrl)
{
    return act({{QStringLiteral("cmd"), QStringLiteral("key")}, {QStringLiteral("path"), path}, {QStringLiteral("key"), key},
        {QStringLiteral("ctrl"), ctrl}});
}

// Here "path" names the window, and the "focused" flag sets the request apart from that of type().
bool UiDriverClient::typeFocused(const QString& window, const QString& text)
{
    return act({{QStringLiteral("cmd"), QStringLiteral("type")}, {QStringLiteral("path"), window}, {QStringLiteral("text"), text},
        {QStringLiteral("focused"), true}});
}

bool UiDriverClient::keyFocused(const QString& window, const QString& key)
{
    return act({{QStringLiteral("cmd"), QStringLiteral("key")}, {QStringLiteral("path"), window}, {QStringLiteral("key"), key},
        {QStringLiteral("focused"), true}});
}

bool UiDriverClient::clickRow(const QString& path, int row)
{
    return act({{QStringLiteral("cmd"), QStringLiteral("clickRow")}, {QStringLiteral("path"), path}, {QStringLiteral("row"), row}});
}

bool UiDriverClient::clickRowTitled(const QString& path, const QString& title)
{
    const int row = rowTitled(path, title);
    // When the title is missing no click is sent, so the message from rowTitled() stays in
    // lastError_.
    return row >= 0 && clickRow(path, row);
}

bool UiDriverClient::pointAtRowTitled(const QString& path, const QString& title)
{
    const int row = rowTitled(path, title);
    return row >= 0 && act({{QStringLiteral("cmd"), QStringLiteral("pointAtRow")}, {QStringLiteral("path"), path}, {QStringLiteral("row"), row}});
}

// Compares the whole first text, case included, and takes the first match. Rows without texts are
// skipped but still counted: in [["a"], [], ["b"]] the title "b" gives 2, the index the driver
// expects.
int UiDriverClient::rowTitled(const QString& path, const QString& title)
{
    const QList<QStringList> all = rows(path);
    for (int i = 0; i < all.size(); ++i)
        if (!all[i].isEmpty() && all[i].first() == title)
            return i;
    // Both arguments go into one arg() call, so a "%2" inside the title is not taken for a
    // placeholder.
    lastError_ = QStringLiteral("no row \"%1\" in %2").arg(title, path);
    return -1;
}

bool UiDriverClient::typeIntoFilePanel(const QString& panel, const QString& path)
{
    // A user's keys reach the name field once the panel is active and the
    // field has the focus; the driver hands them to the field at once.
    // Typed into before that, the panel selects each folder the path passes
    // through ("/", "/tmp", ...) and closes on Return with all of them
    // chosen, which is no folder at all.
    const QString field = panel + QStringLiteral("/fileNameEdit");
    // Puts the step that failed in front of what lastError_ already holds, and returns false so
    // that a step can return the result directly.
    const auto failed = [this](const QString& what) {
        lastError_ = what + QStringLiteral(": ") + lastError_;
        return false;
    };
    if (!waitFor([&] { return visible(field); }))
        return failed(QStringLiteral("no name field in ") + panel);
    if (!click(field) || !waitFor([&] { return find(field).value(QStringLiteral("focused")).toBool(); }))
        return failed(QStringLiteral("the name field never had the focus"));
    // Ctrl+A selects what the field already holds, so the typed path replaces it rather than being
    // added to it. Return is held back until the field reads back exactly as the path.
    if (!key(field, QStringLiteral("A"), true) || !type(field, path) || !waitFor([&] { return text(field) == path; }))
        return failed(QStringLiteral("the name field reads \"%1\"").arg(text(field)));
    // A reply without "visible" reads as not visible, so a panel that the driver can no longer
    // find counts as closed too.
    if (!key(field, QStringLiteral("Return")) || !waitFor([&] { return !visible(panel); }))
        return failed(QStringLiteral("the panel stayed open"));
    return true;
}

// The entry travels under "text", the key that trigger() and tab() also use for their argument.
bool UiDriverClient::choose(const QString& path, const QString& entry)
{
    return act({{QStringLiteral("cmd"), QStringLiteral("choose")}, {QStringLiteral("path"), path}, {QStringLiteral("text"), entry}});
}

bool UiDriverClient::trigger(const QString& path, const QString& action)
{
    return act({{QStringLiteral("cmd"), QStringLiteral("trigger")}, {QStringLiteral("path"), path}, {QStringLiteral("text"), action}});
}

bool UiDriverClient::tab(const QString& path, const QString& title)
{
    return act({{QStringLiteral("cmd"), QStringLiteral("tab")}, {QStringLiteral("path"), path}, {QStringLiteral("text"), title}});
}

// Only the file name is sent, and only success or failure comes back; no image data passes through
// this client.
bool UiDriverClient::grab(const QString& path, const QString& file)
{
    return act({{QStringLiteral("cmd"), QStringLiteral("grab")}, {QStringLiteral("path"), path}, {QStringLiteral("file"), file}});
}

bool UiDriverClient::screenshot(const QString& file)
{
    return act({{QStringLiteral("cmd"), QStringLiteral("screenshot")}, {QStringLiteral("file"), file}});
}

// Gives 0 when the request fails, since a missing "pid" converts to 0.
qint64 UiDriverClient::pid()
{
    return send({{QStringLiteral("cmd"), QStringLiteral("pid")}}).value(QStringLiteral("pid")).toInteger();
}

// The predicate is tested before the deadline, so it runs at least once, even with a timeout of 0.
// A lost connection ends the wait, as no later poll could succeed. A predicate that sends requests
// can itself block, which stretches the total time. No message is set here; callers add their own.
bool UiDriverClient::waitFor(const std::function<bool()>& pred, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (true) {
        if (pred())
            return true;
        if (timer.elapsed() > timeoutMs || !connected())
            return false;
        TestEnvironment::waitUntil([] { return false; }, 50);
    }
}

bool UiDriverClient::clickWhenReady(const QString& path, int timeoutMs)
{
    if (!waitFor([&] {
            // Both flags come from one reply and so describe the same moment; visible() and
            // enabled() would take two requests.
            const QJsonObject w = find(path);
            return w.value(QStringLiteral("visible")).toBool() && w.value(QStringLiteral("enabled")).toBool();
        }, timeoutMs)) {
        lastError_ = path + QStringLiteral(" never became clickable");
        return false;
    }
    return click(path);
}

bool UiDriverClient::waitVisible(const QString& path, int timeoutMs)
{
    return waitFor([&] { return visible(path); }, timeoutMs);
}

bool UiDriverClient::signInOnTheWizard(const QString& email, const QString& password)
{
    const QString step = QStringLiteral("main/cloudAccountStep/");
    // The steps run in order and stop at the first failure, leaving lastError_ as that step left
    // it.
    if (!waitVisible(step + QStringLiteral("cloudEmail")) || !type(step + QStringLiteral("cloudEmail"), email)
        || !type(step + QStringLiteral("cloudPassword"), password) || !clickWhenReady(step + QStringLiteral("cloudSubmit")))
        return false;
    // The step's error text is read only after this wait has run out, so a refused sign-in takes
    // the full default timeout of 15 seconds to be reported.
    if (waitVisible(step + QStringLiteral("signedInCard")))
        return true;
    lastError_ = text(step + QStringLiteral("cloudError"));
    return false;
}
