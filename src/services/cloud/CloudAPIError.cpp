/*
 * Builds the failure values of the backend client and turns them into text for the user. A factory
 * fixes the kind and, for some server errors, a wording that says which sentence to show; the
 * technical detail stays in the message for the log. The HTTP status is added afterwards on a
 * copy, because the factories do not know it. The description looks at the wording first and at
 * the kind only when the wording leaves the choice open.
 */
#include "services/cloud/CloudAPIError.h"

#include "localization/L10n.h"
#include "localization/LocalizationService.h"

// Not explicit on purpose of use: the factories return braced lists such as {Kind::Unauthorized},
// which would not compile with an explicit constructor.
CloudAPIError::CloudAPIError(Kind kind, QString message, qint64 cents)
    : kind_(kind)
    , message_(std::move(message))
    , balanceCents_(cents)
{
}

CloudAPIError CloudAPIError::insufficientBalance(qint64 balanceCents) { return {Kind::InsufficientBalance, {}, balanceCents}; }
CloudAPIError CloudAPIError::serverError(const QString& message) { return {Kind::ServerError, message}; }
CloudAPIError CloudAPIError::networkError(const QString& message) { return {Kind::NetworkError, message}; }
CloudAPIError CloudAPIError::unauthorized() { return {Kind::Unauthorized}; }
CloudAPIError CloudAPIError::nativeUploadUnavailable() { return {Kind::NativeUploadUnavailable}; }
CloudAPIError CloudAPIError::serviceOverloaded() { return {Kind::ServiceOverloaded}; }
CloudAPIError CloudAPIError::cancelled() { return {Kind::Cancelled, QStringLiteral("Operation canceled")}; }
CloudAPIError CloudAPIError::invalidJson(const QString& message) { return {Kind::InvalidJson, message}; }
CloudAPIError CloudAPIError::decoding(const QString& message) { return {Kind::Decoding, message}; }
CloudAPIError CloudAPIError::fileRead(const QString& message) { return {Kind::FileRead, message}; }

CloudAPIError CloudAPIError::invalidAnswer(const QString& detail)
{
    // The kind stays ServerError, so code that tests kinds sees an ordinary server error; only the
    // wording makes isUnusableAnswer() true and hides the detail from the user.
    CloudAPIError e(Kind::ServerError, detail);
    e.wording_ = Wording::InvalidAnswer;
    return e;
}

CloudAPIError CloudAPIError::wrongCredentials(const QString& detail)
{
    // With a wording other than Payload, isBackendRefusal() is false even once a status of 400 or
    // more is attached.
    CloudAPIError e(Kind::ServerError, detail);
    e.wording_ = Wording::WrongCredentials;
    return e;
}

CloudAPIError CloudAPIError::uploadFailed(const QString& detail)
{
    CloudAPIError e(Kind::ServerError, detail);
    e.wording_ = Wording::UploadFailed;
    return e;
}

CloudAPIError CloudAPIError::browserNotOpened()
{
    CloudAPIError e(Kind::ServerError, QStringLiteral("The desktop opener did not start a browser"));
    e.wording_ = Wording::BrowserNotOpened;
    return e;
}

CloudAPIError CloudAPIError::transport(QNetworkReply::NetworkError code, const QString& message)
{
    // transportText() picks the sentence by this code; left at NoError, it would fall to the
    // general one about a dropped connection.
    CloudAPIError e(Kind::Transport, message);
    e.networkCode_ = code;
    return e;
}

CloudAPIError CloudAPIError::withHttpStatus(int status) const
{
    // Works on a copy, so the error it is called on keeps its own status. With 502 attached,
    // isServerSide() becomes true; with 404 it stays false.
    CloudAPIError e(*this);
    e.httpStatus_ = status;
    return e;
}

bool CloudAPIError::operator==(const CloudAPIError& other) const
{
    // The HTTP status takes no part: an error and its withHttpStatus() copy compare equal.
    return kind_ == other.kind_ && wording_ == other.wording_ && message_ == other.message_ && balanceCents_ == other.balanceCents_
        && networkCode_ == other.networkCode_;
}

namespace {
QString transportText(QNetworkReply::NetworkError code)
{
    // Codes with the same advice share a sentence: HostNotFoundError asks the user to check the
    // connection, while a code not listed, such as RemoteHostClosedError, reads as an interrupted
    // connection.
    switch (code) {
    case QNetworkReply::TimeoutError:
        return localized("Der Server hat nicht rechtzeitig geantwortet. Bitte versuche es erneut.");
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
        return localized("Keine Verbindung zum Server. Prüfe deine Internetverbindung und versuche es erneut.");
    case QNetworkReply::SslHandshakeFailedError:
        return localized("Keine sichere Verbindung zum Server möglich. Bitte versuche es später erneut.");
    default:
        return localized("Die Verbindung zum Server wurde unterbrochen. Bitte versuche es erneut.");
    }
}
}

QString CloudAPIError::description() const
{
    // Has to come before the kind: these wordings belong to ServerError, whose own text would show
    // the raw detail.
    switch (wording_) {
    case Wording::InvalidAnswer:
        return localized("Ungültige Antwort vom Server");
    case Wording::WrongCredentials:
        return localized("E-Mail-Adresse oder Passwort ist falsch.");
    case Wording::UploadFailed:
        return localized("Die Aufnahme konnte nicht hochgeladen werden. Bitte versuche es erneut.");
    case Wording::BrowserNotOpened:
        return localized("Der Browser konnte nicht geöffnet werden.");
    case Wording::Payload:
        break;
    }
    switch (kind_) {
    case Kind::InsufficientBalance:
        return L10n::insufficientBalance(balanceCents_);
    case Kind::ServerError:
        return L10n::serverError(message_);
    case Kind::NetworkError:
        return L10n::networkError(message_);
    case Kind::Unauthorized:
        return localized("Nicht angemeldet. Bitte melde dich an.");
    case Kind::NativeUploadUnavailable:
        return localized("Nativer Upload nicht verfügbar");
    case Kind::ServiceOverloaded:
        return localized("Die KI ist gerade überlastet. Bitte versuche es in einem Moment erneut.");
    case Kind::Transport:
        return transportText(networkCode_);
    case Kind::InvalidJson:
    case Kind::Decoding:
        return localized("Ungültige Antwort vom Server");
    case Kind::Cancelled:
    case Kind::FileRead:
        return message_;
    }
    // Reached only by a value outside the enum; the switch has no default label, so a compiler
    // that checks enum switches can point out a kind added later.
    return message_;
}
