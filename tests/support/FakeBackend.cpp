/*
 * Answers HTTP requests on a local port with scripted or built-in replies and logs each one. A
 * request enters through one of two lambdas in the constructor, which hand its body to serve();
 * that builds a Request, logs it, picks a scripted answer under the mutex and, when there is none,
 * calls the handler or builtIn() after letting the mutex go. State holds scripts, log, tokens and
 * balance, shared between the server's threads and the test, so the public methods lock before
 * they touch them.
 */
#include "support/FakeBackend.h"
#include "support/FakeBackendServer.h"

#include "services/cloud/CloudAPIService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>

namespace {
QString s(const std::string& v) { return QString::fromStdString(v); }
}

struct FakeBackend::State {
    // Declared first, it would be destroyed last, after the maps its handlers use; hence the
    // explicit stop in ~FakeBackend().
    FakeBackendServer server;

    // Guards the fields below except keptBodyLimit. It is not recursive, so nothing that locks may
    // be called while it is held.
    mutable std::mutex mutex;
    // A queue that has run dry stays in the map, so serve() also checks for an empty one.
    QMap<QString, std::deque<Reply>> queued;
    QMap<QString, Reply> lasting;
    QMap<QString, Handler> handlers;
    // Grows with each request, kept bodies included, until clearLog().
    QList<Request> log;

    struct Account {
        QString password;
        QString userId;
    };
    QMap<QString, Account> accounts;
    QString accessToken;
    QString refreshToken;
    bool accessExpired = false;
    int tokenGeneration = 0;
    qint64 balanceCents = 1000;
    // With 0, only a negative balance is refused.
    qint64 insufficientBelow = 0;
    // Shared by the signed and the legacy upload, so a number is not given out twice.
    int uploadCounter = 0;
    int jobCounter = 0;
    QString uploadKey = QStringLiteral("legacy-upload-key");
    // Atomic, so that an upload can read it without taking the mutex.
    std::atomic<qint64> keptBodyLimit {defaultKeptBodyLimit};

    // Takes no lock: the caller holds the mutex, or the server has not started yet. The previous
    // pair stops working at once, because requests are compared with the current strings only.
    void rotate()
    {
        ++tokenGeneration;
        accessToken = QStringLiteral("access-token-%1").arg(tokenGeneration);
        refreshToken = QStringLiteral("refresh-token-%1").arg(tokenGeneration);
        accessExpired = false;
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.port()); }

    Reply builtIn(const Request& r);
    void serve(const httplib::Request& req, httplib::Response& res, QByteArray body, qint64 size);
};

// A body that is not a JSON object, or was cut by the kept limit, gives an empty object, and its
// fields then read as empty strings.
QJsonObject FakeBackend::Request::json() const { return QJsonDocument::fromJson(body).object(); }

FakeBackend::Reply FakeBackend::Reply::json(const QJsonObject& object, int status)
{
    Reply r;
    r.status = status;
    r.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return r;
}

FakeBackend::Reply FakeBackend::Reply::error(int status, const QString& text)
{
    return json(QJsonObject{{QStringLiteral("error"), text}}, status);
}

FakeBackend::Reply FakeBackend::Reply::html(int status, const QByteArray& page) { return raw(status, page, "text/html"); }

FakeBackend::Reply FakeBackend::Reply::raw(int status, const QByteArray& body, const QByteArray& contentType)
{
    Reply r;
    r.status = status;
    r.body = body;
    r.contentType = contentType;
    return r;
}

// Clears the content type as well, which makes serve() set no content at all.
FakeBackend::Reply FakeBackend::Reply::empty(int status) { return raw(status, QByteArray(), QByteArray()); }

FakeBackend::Reply FakeBackend::Reply::drop()
{
    // The status keeps its default but is not sent, since serve() returns before using it.
    Reply r;
    r.dropConnection = true;
    return r;
}

// The order of the checks matters: sign-in calls come before the token check, the other /api/
// paths after it, and the upload paths outside /api/ pass it by. The method is not looked at.
// Locks the mutex for the whole call, so it must be called without it.
FakeBackend::Reply FakeBackend::State::builtIn(const Request& r)
{
    const QString& path = r.path;
    const QJsonObject body = r.json();
    std::lock_guard lock(mutex);
    // Reads the current pair, so rotate() has to come first where new tokens are wanted.
    auto tokens = [this](const QString& email, const QString& userId) {
        return Reply::json(QJsonObject{{QStringLiteral("access_token"), accessToken},
            {QStringLiteral("refresh_token"), refreshToken},
            {QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), userId}, {QStringLiteral("email"), email}}}});
    };

    if (path == QLatin1String("/api/auth/login")) {
        const QString email = body.value(QStringLiteral("email")).toString();
        const auto it = accounts.constFind(email);
        if (it == accounts.constEnd() || it->password != body.value(QStringLiteral("password")).toString())
            return Reply::error(401, QStringLiteral("Invalid login credentials"));
        rotate();
        return tokens(email, it->userId);
    }
    if (path == QLatin1String("/api/auth/register")) {
        const QString email = body.value(QStringLiteral("email")).toString();
        if (accounts.contains(email))
            return Reply::error(400, QStringLiteral("User already registered"));
        // The id comes from the count before the insert: the second account becomes user-2. No
        // tokens are given out here; the client has to log in.
        accounts.insert(email, {body.value(QStringLiteral("password")).toString(), QStringLiteral("user-%1").arg(accounts.size() + 1)});
        return Reply::empty(201);
    }
    if (path == QLatin1String("/api/auth/refresh")) {
        // Each refresh token works once, because rotate() replaces it. An expired access token
        // does not matter here.
        if (body.value(QStringLiteral("refresh_token")).toString() != refreshToken)
            return Reply::error(401, QStringLiteral("Invalid refresh token"));
        rotate();
        // The map is sorted by e-mail, so with several accounts this is the first in that order,
        // not the one that logged in last.
        const QString email = accounts.isEmpty() ? QStringLiteral("user@example.com") : accounts.firstKey();
        const QString id = accounts.isEmpty() ? QStringLiteral("user-1") : accounts.first().userId;
        return tokens(email, id);
    }
    if (path == QLatin1String("/api/auth/password-reset"))
        return Reply::json(QJsonObject{});
    if (path.startsWith(QLatin1String("/api/"))) {
        // Expiry is a flag of its own: the right token is refused too until rotate() clears it.
        // The header must match exactly, as in "Bearer access-token-1".
        if (accessExpired || r.header("authorization") != "Bearer " + accessToken.toUtf8())
            return Reply::error(401, QStringLiteral("Unauthorized"));
    }
    if (path == QLatin1String("/api/auth/unlink-google")) {
        const QString email = accounts.isEmpty() ? QStringLiteral("user@example.com") : accounts.firstKey();
        const QString id = accounts.isEmpty() ? QStringLiteral("user-1") : accounts.first().userId;
        return Reply::json(QJsonObject{{QStringLiteral("success"), true},
            {QStringLiteral("providers_remaining"), QJsonArray{QStringLiteral("email")}},
            {QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("email"), email}}}});
    }
    if (path == QLatin1String("/api/balance"))
        return Reply::json(QJsonObject{{QStringLiteral("balance_cents"), balanceCents}});
    if (path == QLatin1String("/api/transactions")) {
        // The two bookings differ on purpose in shape: the second has no description and no
        // milliseconds in its time, so a client meets both forms.
        const QJsonArray list{
            QJsonObject{{QStringLiteral("id"), QStringLiteral("tx-1")}, {QStringLiteral("type"), QStringLiteral("topup")},
                {QStringLiteral("amount_cents"), 1000}, {QStringLiteral("description"), QStringLiteral("Guthaben")},
                {QStringLiteral("created_at"), QStringLiteral("2026-03-01T10:00:00.123Z")}},
            QJsonObject{{QStringLiteral("id"), QStringLiteral("tx-2")}, {QStringLiteral("type"), QStringLiteral("transcription")},
                {QStringLiteral("amount_cents"), -42}, {QStringLiteral("created_at"), QStringLiteral("2026-03-02T11:00:00Z")}}};
        return Reply::json(QJsonObject{{QStringLiteral("transactions"), list}});
    }
    if (path == QLatin1String("/api/checkout"))
        return Reply::json(QJsonObject{{QStringLiteral("checkout_url"), base() + QStringLiteral("/checkout/session")}});
    if (path == QLatin1String("/api/stripe/portal"))
        return Reply::json(QJsonObject{{QStringLiteral("portal_url"), base() + QStringLiteral("/portal/session")}});
    if (path == QLatin1String("/api/transcribe/upload-url")) {
        // The same number goes into the audio path and the upload address, so a test can match the
        // two.
        const int n = ++uploadCounter;
        return Reply::json(QJsonObject{
            {QStringLiteral("audio_path"), QStringLiteral("uploads/%1/%2").arg(n).arg(body.value(QStringLiteral("file_name")).toString())},
            {QStringLiteral("upload_url"), base() + QStringLiteral("/storage/upload/%1?token=signed").arg(n)}});
    }
    // Wants no authorization header; what arrived can be checked in the request log.
    if (path.startsWith(QLatin1String("/storage/upload/")))
        return Reply::json(QJsonObject{{QStringLiteral("Key"), path}});
    if (path == QLatin1String("/api/transcribe/upload-config"))
        return Reply::json(QJsonObject{{QStringLiteral("upload_url"), base() + QStringLiteral("/legacy/upload")},
            {QStringLiteral("upload_key"), uploadKey}});
    if (path == QLatin1String("/legacy/upload")) {
        // The bare key is expected, without "Bearer" in front.
        if (r.header("authorization") != uploadKey.toUtf8())
            return Reply::error(401, QStringLiteral("Invalid upload key"));
        return Reply::json(QJsonObject{{QStringLiteral("upload_url"), base() + QStringLiteral("/legacy/audio/%1").arg(++uploadCounter)}});
    }
    if (path == QLatin1String("/api/transcribe/start")) {
        // With a balance of 40 and a limit of 50 the answer is 402 and reports 40. Starting a job
        // costs nothing; fetching the result does.
        if (balanceCents < insufficientBelow)
            return Reply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Insufficient balance")},
                                   {QStringLiteral("balance_cents"), balanceCents}},
                402);
        return Reply::json(QJsonObject{{QStringLiteral("job_id"), QStringLiteral("job-%1").arg(++jobCounter)}});
    }
    // Jobs are done at once and the job id is not checked; a test that needs a pending job scripts
    // this path.
    if (path == QLatin1String("/api/transcribe/status"))
        return Reply::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("completed")}});
    if (path == QLatin1String("/api/transcribe/result")) {
        const QJsonArray utterances{
            QJsonObject{{QStringLiteral("speaker"), QStringLiteral("A")}, {QStringLiteral("text"), QStringLiteral("Guten Morgen zusammen.")},
                {QStringLiteral("start"), 0.5}, {QStringLiteral("end"), 2.0}},
            QJsonObject{{QStringLiteral("speaker"), QStringLiteral("B")}, {QStringLiteral("text"), QStringLiteral("Hallo Anna.")},
                {QStringLiteral("start"), 2.4}, {QStringLiteral("end"), 3.1}}};
        // Charged on each fetch, not once per job: two fetches take 1000 to 994. The balance stops
        // at zero, so with 2 cents left it becomes 0 while cost_cents still says 3.
        balanceCents = std::max<qint64>(0, balanceCents - 3);
        return Reply::json(QJsonObject{{QStringLiteral("text"), QStringLiteral("Guten Morgen zusammen. Hallo Anna.")},
            {QStringLiteral("utterances"), utterances}, {QStringLiteral("duration"), 3.1},
            {QStringLiteral("detected_speakers"), QJsonArray{QStringLiteral("A"), QStringLiteral("B")}},
            {QStringLiteral("language"), QStringLiteral("de")}, {QStringLiteral("cost_cents"), 3},
            {QStringLiteral("new_balance_cents"), balanceCents}});
    }
    if (path == QLatin1String("/api/analyze")) {
        // Charged like the result above, before the reply is built, so new_balance_cents already
        // includes the cost.
        balanceCents = std::max<qint64>(0, balanceCents - 2);
        return Reply::json(QJsonObject{{QStringLiteral("result"), QStringLiteral("## Zusammenfassung\nEin kurzes Gespräch.")},
            {QStringLiteral("review_items"), QJsonArray{}}, {QStringLiteral("cost_cents"), 2},
            {QStringLiteral("new_balance_cents"), balanceCents}});
    }
    if (path == QLatin1String("/api/review")) {
        balanceCents = std::max<qint64>(0, balanceCents - 1);
        return Reply::json(QJsonObject{{QStringLiteral("profile_diffs"), QJsonArray{}}, {QStringLiteral("cost_cents"), 1},
            {QStringLiteral("new_balance_cents"), balanceCents}});
    }
    // The checkout, portal and legacy audio addresses given out above end here too, unless a test
    // scripts them.
    return Reply::error(404, QStringLiteral("Not found"));
}

void FakeBackend::State::serve(const httplib::Request& req, httplib::Response& res, QByteArray body, qint64 size)
{
    Request r;
    r.method = QByteArray::fromStdString(req.method);
    const std::string& target = req.target;
    // Splits the raw target before decoding, so an encoded question mark stays in the path.
    // "/api/transcribe/status?job_id=job-1" gives that path and the query "job_id=job-1"; without
    // a query, substr takes the whole target.
    const auto q = target.find('?');
    r.path = QUrl::fromPercentEncoding(QByteArray::fromStdString(target.substr(0, q)));
    r.query = q == std::string::npos ? QString() : s(target.substr(q + 1));
    r.queryItems = QUrlQuery(r.query);
    // Names are lowered to match Request::header(). Of a repeated header only one value stays, as
    // insert replaces.
    for (const auto& [name, value] : req.headers)
        r.headers.insert(QByteArray::fromStdString(name).toLower(), QByteArray::fromStdString(value));
    r.body = std::move(body);
    r.bodySize = size;

    std::optional<Reply> reply;
    Handler handler;
    {
        std::lock_guard lock(mutex);
        // Logged before an answer is chosen, so a handler that asks for requests() finds its own
        // request there.
        log.append(r);
        auto it = queued.find(r.path);
        // A queued answer is used up by one request; the lasting one applies when the queue is
        // empty and hides a handler.
        if (it != queued.end() && !it->empty()) {
            reply = it->front();
            it->pop_front();
        } else if (lasting.contains(r.path)) {
            reply = lasting.value(r.path);
        } else if (handlers.contains(r.path)) {
            handler = handlers.value(r.path);
        }
    }
    // Runs without the mutex: builtIn() locks it itself, and a handler may call this object's
    // methods or block without stopping other requests.
    if (!reply)
        reply = handler ? handler(r) : builtIn(r);

    if (reply->dropConnection) {
        // The server's port and the client's port together name the connection to cut.
        FakeBackendServer::shutdownConnection(server.port(), req.remote_port);
        return;
    }
    res.status = reply->status;
    for (const auto& [name, value] : reply->headers)
        res.set_header(name.toStdString(), value.toStdString());
    // An empty reply with a type still sets content, so the type is sent; a body without a type
    // goes out as text/plain.
    if (!reply->body.isEmpty() || !reply->contentType.isEmpty())
        res.set_content(reply->body.toStdString(), reply->contentType.isEmpty() ? "text/plain" : reply->contentType.toStdString());
}

FakeBackend::FakeBackend()
    : d(std::make_unique<State>())
{
    // Done before the server starts, so no lock is needed; the first pair ends in 1.
    d->rotate();
    auto plain = [this](const httplib::Request& req, httplib::Response& res) {
        d->serve(req, res, QByteArray::fromStdString(req.body), qint64(req.body.size()));
    };
    // Bodies are read in pieces so that a large upload is counted, not held.
    auto streamed = [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
        QByteArray kept;
        qint64 size = 0;
        // Read once per upload, so a change made meanwhile applies to the next one.
        const qint64 limit = d->keptBodyLimit.load();
        reader([&](const char* data, size_t length) {
            // A piece is kept whole or not at all. With a limit of 10 and two pieces of 6 bytes, 6
            // are kept and the size is 12.
            if (kept.size() + qint64(length) <= limit)
                kept.append(data, qsizetype(length));
            size += qint64(length);
            // Returning true tells the reader to go on; false would break off the upload.
            return true;
        });
        d->serve(req, res, kept, size);
    };
    // The patterns match every path, since choosing by path is the work of serve() and builtIn().
    d->server.http.Get(".*", plain);
    d->server.http.Delete(".*", plain);
    d->server.http.Patch(".*", plain);
    d->server.http.Post(".*", streamed);
    d->server.http.Put(".*", streamed);
    // Keeps one connection usable through a long run of requests in a test.
    d->server.http.set_keep_alive_max_count(1000);
    d->server.start("FakeBackend");
}

FakeBackend::~FakeBackend()
{
    // Handlers use the state; the server stops before any of it goes.
    d->server.stop();
}

quint16 FakeBackend::port() const { return quint16(d->server.port()); }
QString FakeBackend::baseURL() const { return d->base(); }

void FakeBackend::exportAsBackendURL() const
{
    // Set before the reset, so that a client made afterwards reads the new address. The variable
    // holds for the whole process, and the destructor does not put it back.
    setenv("HALVORA_BACKEND_URL", baseURL().toUtf8().constData(), 1);
    // A shared client an earlier case of this process made follows too.
    CloudAPIService::resetForTesting();
}

void FakeBackend::setReply(const QString& path, const Reply& reply)
{
    std::lock_guard lock(d->mutex);
    // Replaces an earlier lasting answer for this path; queued ones still go first.
    d->lasting.insert(path, reply);
}

void FakeBackend::enqueueReply(const QString& path, const Reply& reply)
{
    std::lock_guard lock(d->mutex);
    d->queued[path].push_back(reply);
}

void FakeBackend::setHandler(const QString& path, Handler handler)
{
    std::lock_guard lock(d->mutex);
    // Stays hidden while the path has queued or lasting answers.
    d->handlers.insert(path, std::move(handler));
}

void FakeBackend::clearScript(const QString& path)
{
    std::lock_guard lock(d->mutex);
    // Removes all three kinds of script, so the path falls back to builtIn(). The log is kept.
    d->queued.remove(path);
    d->lasting.remove(path);
    d->handlers.remove(path);
}

void FakeBackend::addAccount(const QString& email, const QString& password, const QString& userId)
{
    std::lock_guard lock(d->mutex);
    // A known e-mail gets the new password and id.
    d->accounts.insert(email, {password, userId});
}

QString FakeBackend::accessToken() const
{
    std::lock_guard lock(d->mutex);
    return d->accessToken;
}

QString FakeBackend::refreshToken() const
{
    std::lock_guard lock(d->mutex);
    return d->refreshToken;
}

void FakeBackend::expireAccessToken()
{
    std::lock_guard lock(d->mutex);
    // The token's text does not change, so accessToken() still returns the one now being refused.
    // The refresh token keeps working.
    d->accessExpired = true;
}

void FakeBackend::rotateTokens()
{
    std::lock_guard lock(d->mutex);
    // A client holding the old pair can no longer refresh with it and has to log in again.
    d->rotate();
}

void FakeBackend::setBalanceCents(qint64 cents)
{
    std::lock_guard lock(d->mutex);
    d->balanceCents = cents;
}

qint64 FakeBackend::balanceCents() const
{
    std::lock_guard lock(d->mutex);
    return d->balanceCents;
}

void FakeBackend::setInsufficientBelowCents(qint64 cents)
{
    std::lock_guard lock(d->mutex);
    d->insufficientBelow = cents;
}

void FakeBackend::setKeptBodyLimit(qint64 bytes) { d->keptBodyLimit = bytes; }

QString FakeBackend::uploadKey() const
{
    std::lock_guard lock(d->mutex);
    return d->uploadKey;
}

// Returns a copy, which later requests do not change.
QList<FakeBackend::Request> FakeBackend::requests() const
{
    std::lock_guard lock(d->mutex);
    return d->log;
}

QList<FakeBackend::Request> FakeBackend::requests(const QString& path) const
{
    std::lock_guard lock(d->mutex);
    QList<Request> out;
    for (const Request& r : d->log)
        if (r.path == path)
            out << r;
    return out;
}

FakeBackend::Request FakeBackend::lastRequestUnder(const QString& prefix) const
{
    std::lock_guard lock(d->mutex);
    // Searches from the newest request back, so the first match is the latest.
    for (auto it = d->log.crbegin(); it != d->log.crend(); ++it)
        if (it->path.startsWith(prefix))
            return *it;
    return {};
}

// Counts scripted and dropped requests as well, since they are logged before being answered.
// requests() does the locking.
int FakeBackend::requestCount(const QString& path) const { return int(requests(path).size()); }

void FakeBackend::clearLog()
{
    std::lock_guard lock(d->mutex);
    // Scripts, tokens, balance and counters stay as they are, so upload and job numbers go on from
    // where they were.
    d->log.clear();
}
