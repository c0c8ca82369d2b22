#pragma once

#include <QNetworkReply>
#include <QString>

// A failed backend call. The first six kinds are the client's own verdicts on
// the backend's answers. The others are failures below the backend protocol
// that reach callers unwrapped, so a caller that retries on network trouble
// tests isTransport() and never confuses it with networkError:
//   Transport     no HTTP answer at all (no connection, time-out, TLS, dropped)
//   Cancelled     the caller cancelled the call
//   InvalidJson   a body that had to be JSON was not
//   Decoding      a strictly decoded answer lacked a key or had a wrong type
//   FileRead      the audio file could not be read for an upload
class CloudAPIError {
public:
    enum class Kind {
        InsufficientBalance,
        ServerError,
        NetworkError,
        Unauthorized,
        NativeUploadUnavailable,
        ServiceOverloaded,
        Transport,
        Cancelled,
        InvalidJson,
        Decoding,
        FileRead,
    };

    static CloudAPIError insufficientBalance(qint64 balanceCents);
    static CloudAPIError serverError(const QString& message);
    static CloudAPIError networkError(const QString& message);
    static CloudAPIError unauthorized();
    static CloudAPIError nativeUploadUnavailable();
    static CloudAPIError serviceOverloaded();
    static CloudAPIError transport(QNetworkReply::NetworkError code, const QString& message);
    static CloudAPIError cancelled();
    static CloudAPIError invalidJson(const QString& message);
    static CloudAPIError decoding(const QString& message);
    static CloudAPIError fileRead(const QString& message);
    // A server error whose details are for the log, not for the user: an
    // answer the client could not use, an e-mail sign-in that was refused, an
    // upload the storage did not take. message() keeps the detail.
    static CloudAPIError invalidAnswer(const QString& detail);
    static CloudAPIError wrongCredentials(const QString& detail);
    static CloudAPIError uploadFailed(const QString& detail);
    // The browser for a sign-in did not start: said as that, no server was asked.
    static CloudAPIError browserNotOpened();

    Kind kind() const { return kind_; }
    // The remaining credit of insufficientBalance, in euro cents.
    qint64 balanceCents() const { return balanceCents_; }
    // The payload text of serverError and networkError; the platform's own
    // description for the lower-level kinds.
    QString message() const { return message_; }
    QNetworkReply::NetworkError networkCode() const { return networkCode_; }
    // The HTTP status of the answer that failed; 0 when there was no answer.
    int httpStatus() const { return httpStatus_; }
    CloudAPIError withHttpStatus(int status) const;
    // A server error answer (5xx): the backend may well answer the next time.
    bool isServerSide() const { return httpStatus_ >= 500 && httpStatus_ <= 599; }

    // An error answer of the backend with its own words (or none): a refusal
    // whose text is the backend's, not ours.
    bool isBackendRefusal() const
    {
        return kind_ == Kind::ServerError && wording_ == Wording::Payload && httpStatus_ >= 400;
    }

    // An answer the client could not read or use.
    bool isUnusableAnswer() const
    {
        return kind_ == Kind::InvalidJson || kind_ == Kind::Decoding || wording_ == Wording::InvalidAnswer;
    }

    // True for the backend-protocol kinds (the first six).
    bool isCloudAPIError() const { return int(kind_) <= int(Kind::ServiceOverloaded); }
    bool isTransport() const { return kind_ == Kind::Transport; }
    bool isCancelled() const { return kind_ == Kind::Cancelled; }
    bool is(Kind k) const { return kind_ == k; }

    // The user-facing text in the interface language: plain words, never a
    // parser's or the network layer's message.
    QString description() const;

    bool operator==(const CloudAPIError& other) const;

private:
    enum class Wording { Payload, InvalidAnswer, WrongCredentials, UploadFailed, BrowserNotOpened };
    CloudAPIError(Kind kind, QString message = {}, qint64 cents = 0);
    Kind kind_;
    Wording wording_ = Wording::Payload;
    QString message_;
    qint64 balanceCents_ = 0;
    QNetworkReply::NetworkError networkCode_ = QNetworkReply::NoError;
    int httpStatus_ = 0;
};
