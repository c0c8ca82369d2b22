#pragma once

#include "services/cloud/CloudAPIService.h"

#include <QJsonObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>
#include <type_traits>

// How the backend client wraps completions and reads answers; shared by the
// account calls and the transcription calls.
namespace CloudReplyHandling {

// Wraps a caller's completion: runs at most once, never after the caller's
// context object is gone, and cancels the operation when that object dies.
template <typename T>
struct Guarded {
    CloudCallHandle call;
    CloudAPIService::Done<T> done;
};

template <typename T>
Guarded<T> guard(QObject* context, CloudAPIService::Done<T> done)
{
    auto call = std::make_shared<CloudCall>();
    QPointer<QObject> ctx(context);
    const bool hadContext = context != nullptr;
    auto connection = std::make_shared<QMetaObject::Connection>();
    if (context) {
        std::weak_ptr<CloudCall> weak = call;
        *connection = QObject::connect(context, &QObject::destroyed, [weak] {
            if (auto c = weak.lock())
                c->cancel();
        });
    }
    CloudAPIService::Done<T> wrapped = [call, ctx, hadContext, connection, done = std::move(done)](CloudResult<T> r) {
        if (!call->finish())
            return;
        QObject::disconnect(*connection);
        if (hadContext && !ctx)
            return;
        if (done)
            done(std::move(r));
    };
    return {call, std::move(wrapped)};
}

// Delivers a result from the event loop, so no completion runs inside the
// call that started the operation.
template <typename T>
void completeLater(QObject* owner, CloudAPIService::Done<T> done, CloudResult<T> result)
{
    QTimer::singleShot(0, owner, [done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
}

// Passes an upload's progress to `onProgress`, thinned to changes of at least
// 1 % or pauses of 0.12 s; reports before the total is known are dropped.
void reportUploadProgress(QNetworkReply* reply, QObject* context, CloudAPIService::ProgressFn onProgress);

// Reads the body as JSON and requires an object; otherwise the endpoint's own text.
CloudResult<QJsonObject> readObject(const QByteArray& body, const QString& invalidText);
// An answer the client cannot use, told in plain words; the endpoint's text
// stays in message() for the log.
CloudAPIError invalidAnswer(const QString& invalidText);

// What the log may tell of an answer body: its length and the names of the
// keys it has (one level down in objects), never a value. Answers carry
// tokens and signed addresses, and the log is what users hand to support.
QString answerShape(const QByteArray& body);
// The log line of a failed upload: the status, the answer's length and, where
// the storage names one, its error code; never the body's text, which for a
// signed address can repeat the signature and the string it signed.
QString uploadFailureLine(const QString& what, int status, const QByteArray& body);
// The storage's error code in an answer ("SignatureDoesNotMatch"), when the
// answer names one that is a plain identifier.
QString storageErrorCode(const QByteArray& body);
// Logs an answer the client could not use (unreadable, or lacking what it
// needs) with its status and its shape; other errors are not logged here.
void logUnusableAnswer(const CloudAPIError& error, int status, const QByteArray& body);
// A failed read keeps the answer's status: a success whose body cannot be
// used (cut, not JSON, a proxy's page) was charged all the same.
template <typename T>
CloudResult<T> logIfUnusable(CloudResult<T> result, int status, const QByteArray& body)
{
    if (result)
        return result;
    logUnusableAnswer(result.error(), status, body);
    return result.error().withHttpStatus(status);
}

// A reply without an HTTP status: cancellation, a transport failure, or (no
// error at all) something that is not an HTTP answer.
std::optional<CloudAPIError> lowerLevelFailure(const CloudCallHandle& call, const CloudAPIService::RawReply& r);

bool isCanonicalUuidText(const QString& s);

// Reads an answer object into a value: `fields` returns the value, or nullopt
// when a field the value needs is missing, which fails with the endpoint's text.
template <typename Fields>
auto decodeObject(const QByteArray& body, const QString& invalidText, const Fields& fields)
    -> CloudResult<typename std::invoke_result_t<const Fields&, const QJsonObject&>::value_type>
{
    CloudResult<QJsonObject> o = readObject(body, invalidText);
    if (!o)
        return o.error();
    auto value = fields(o.value());
    if (!value)
        return invalidAnswer(invalidText);
    return std::move(*value);
}

// The completion of a request whose answer body is read by `decode` (one of CloudAnswers).
template <typename T, typename Decode>
auto completeWith(CloudAPIService::Done<T> done, Decode decode)
{
    return [done = std::move(done), decode = std::move(decode)](CloudResult<QByteArray> r, int status) {
        r ? done(logIfUnusable(decode(r.value()), status, r.value())) : done(r.error());
    };
}

}
