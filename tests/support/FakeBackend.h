#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrlQuery>

#include <functional>
#include <memory>

// A stand-in for the backend that speaks real HTTP on 127.0.0.1 inside the
// test process (cpp-httplib, its own threads). It starts on a free port in the
// constructor and stops in the destructor.
//
// Built-in answers cover every endpoint with the fields and statuses the
// client reads:
//   POST /api/auth/login           200 tokens + user for a known account, else 401 {"error"}
//   POST /api/auth/register        201, empty body (400 {"error"} for a known e-mail)
//   POST /api/auth/refresh         200 new tokens for the current refresh token, else 401
//   POST /api/auth/password-reset  200 {}
//   POST /api/auth/unlink-google   200 {"success","providers_remaining":["email"],"user"}
//   GET  /api/balance              {"balance_cents"}
//   GET  /api/transactions?limit=  {"transactions":[...]} (two bookings)
//   POST /api/checkout             {"checkout_url": <this server>/checkout/session}
//   GET  /api/stripe/portal        {"portal_url": <this server>/portal/session}
//   POST /api/transcribe/upload-url     {"audio_path","upload_url": <this server>/storage/upload/<n>}
//   PUT  /storage/upload/<n>            200 (the signed upload; streamed)
//   GET  /api/transcribe/upload-config  {"upload_url": <this server>/legacy/upload,"upload_key"}
//   POST /legacy/upload                 {"upload_url": <this server>/legacy/audio/<n>} when
//                                       "authorization" equals the upload key, else 401
//   POST /api/transcribe/start          {"job_id":"job-<n>"}; 402 with balance_cents when the
//                                       balance is below insufficientBelowCents()
//   GET  /api/transcribe/status?job_id= {"status":"completed"}
//   GET  /api/transcribe/result?job_id= a two-speaker result with cost and new balance
//   POST /api/analyze                   {"result","review_items":[],"cost_cents","new_balance_cents"}
//   POST /api/review                    {"profile_diffs":[],"cost_cents","new_balance_cents"}
// Every /api/ path except the auth calls wants "Authorization: Bearer <accessToken()>"
// and answers 401 {"error":"Unauthorized"} otherwise (the refresh road).
//
// Scripting: per path (without query, any method), answers are taken in this
// order: one-shot answers of enqueueReply(), then setReply()'s lasting answer,
// then setHandler()'s computed answer, then the built-in one. Handlers run on
// the server's threads; everything here is thread-safe.
//
// Every request is logged (method, path, query, headers, body) before it is
// answered. Upload bodies are streamed and kept only up to setKeptBodyLimit() bytes;
// bodySize always holds the full length.
class FakeBackend {
public:
    struct Request {
        QByteArray method;
        QString path;
        QString query;          // raw, still percent-encoded, without "?"
        QUrlQuery queryItems;   // decoded items
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
        qint64 bodySize = 0;

        QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
        bool hasHeader(const QByteArray& name) const { return headers.contains(name.toLower()); }
        // The decoded value of one query item ("job_id").
        QString queryItem(const QString& key) const { return queryItems.queryItemValue(key, QUrl::FullyDecoded); }
        QJsonObject json() const;
    };

    struct Reply {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        QList<QPair<QByteArray, QByteArray>> headers;
        // Closes the connection without sending anything: the client sees a
        // transport failure with no HTTP status.
        bool dropConnection = false;

        static Reply json(const QJsonObject& object, int status = 200);
        static Reply error(int status, const QString& text); // {"error": text}
        static Reply html(int status, const QByteArray& page);
        static Reply raw(int status, const QByteArray& body, const QByteArray& contentType = "text/plain");
        static Reply empty(int status);
        static Reply drop();
    };
    using Handler = std::function<Reply(const Request&)>;

    static constexpr qint64 defaultKeptBodyLimit = 16 * 1024 * 1024;
    // Bodies beyond this many bytes are counted but not kept (0 keeps none).
    void setKeptBodyLimit(qint64 bytes);

    FakeBackend();
    ~FakeBackend();
    FakeBackend(const FakeBackend&) = delete;
    FakeBackend& operator=(const FakeBackend&) = delete;

    quint16 port() const;
    // "http://127.0.0.1:<port>"
    QString baseURL() const;
    // Points HALVORA_BACKEND_URL at this server (read when the client is created).
    void exportAsBackendURL() const;

    void setReply(const QString& path, const Reply& reply);
    void enqueueReply(const QString& path, const Reply& reply);
    void setHandler(const QString& path, Handler handler);
    void clearScript(const QString& path);

    // The account behind the built-in answers.
    void addAccount(const QString& email, const QString& password, const QString& userId);
    QString accessToken() const;
    QString refreshToken() const;
    // The current access token stops working until the next refresh or login.
    void expireAccessToken();
    // Gives out a new token pair, as a refresh would.
    void rotateTokens();
    void setBalanceCents(qint64 cents);
    qint64 balanceCents() const;
    // The start call answers 402 while the balance is below this (default 0).
    void setInsufficientBelowCents(qint64 cents);
    QString uploadKey() const;

    QList<Request> requests() const;
    QList<Request> requests(const QString& path) const;
    int requestCount(const QString& path) const;
    // The last request whose path starts with `prefix` (an upload's carries
    // its key); an empty one when none came.
    Request lastRequestUnder(const QString& prefix) const;
    void clearLog();

private:
    struct State;
    std::unique_ptr<State> d;
};
