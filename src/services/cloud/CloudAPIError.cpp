#include "services/cloud/CloudAPIError.h"

#include "localization/L10n.h"
#include "localization/LocalizationService.h"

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

CloudAPIError CloudAPIError::transport(QNetworkReply::NetworkError code, const QString& message)
{
    CloudAPIError e(Kind::Transport, message);
    e.networkCode_ = code;
    return e;
}

CloudAPIError CloudAPIError::withHttpStatus(int status) const
{
    CloudAPIError e(*this);
    e.httpStatus_ = status;
    return e;
}

bool CloudAPIError::operator==(const CloudAPIError& other) const
{
    return kind_ == other.kind_ && message_ == other.message_ && balanceCents_ == other.balanceCents_
        && networkCode_ == other.networkCode_;
}

QString CloudAPIError::description() const
{
    switch (kind_) {
    case Kind::InsufficientBalance:
        // Two decimals with a point in every language.
        return L10n::insufficientBalance(QString::asprintf("%.2f", double(balanceCents_) / 100.0));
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
    case Kind::Cancelled:
    case Kind::InvalidJson:
    case Kind::Decoding:
    case Kind::FileRead:
        return message_;
    }
    return message_;
}
