#pragma once

#include "services/analysis/AnalysisModels.h"
#include "services/cloud/CloudAccountModels.h"
#include "services/cloud/CloudCall.h"
#include "services/cloud/CloudResult.h"
#include "services/cloud/CloudTranscriptionModels.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// The only client of the backend. It keeps no session: every operation takes
// the access token it needs, sends one request (a few for the upload), and
// completes once on the main thread with a value or a CloudAPIError.
//
// Every operation returns a CloudCallHandle whose cancel() aborts the request
// in flight. When a context object is given, the completion is dropped and
// the request aborted once that object is destroyed.
class CloudAPIService : public QObject {
    Q_OBJECT
public:
    template <typename T>
    using Done = std::function<void(CloudResult<T>)>;
    using ProgressFn = std::function<void(qint64 bytesSent, qint64 bytesTotal)>;

    // The process's one instance, using baseURLFromEnvironment().
    static CloudAPIService& shared();
    // Tests: once the shared instance exists, it takes its address from the
    // environment again, as one created now would.
    static void resetForTesting();
    // A client for the given origin (tests point it at a local fake).
    explicit CloudAPIService(const QString& baseURL, QObject* parent = nullptr);
    ~CloudAPIService() override;

    static constexpr int timeoutMs = 60000;
    // How long an analysis or a review waits for its answer: as long as the
    // backend itself lets the call run, since one that answers later than
    // we wait is charged all the same. The wait runs on the Clock.
    static constexpr qint64 analysisAnswerWaitMs = 5 * 60 * 1000;
    static QString defaultBaseURL();
    // HALVORA_BACKEND_URL, else the setting "backend.baseURL", else the default;
    // a value that is not an acceptable origin falls back to the default.
    static QString baseURLFromEnvironment();
    // A valid address with a host: https anywhere, plain http only to a loopback
    // address. Every address taken from outside passes through this one check.
    static bool isAcceptableURL(const QUrl& url);
    // The origin (scheme, host, port) of an address passing isAcceptableURL; nullopt otherwise.
    static std::optional<QString> acceptableOrigin(const QString& address);
    // The address as a log line may show it: without "user:password@".
    static QString addressForLog(const QString& address);
    // The content type an upload carries, by the file name's extension.
    static QString contentType(const QString& fileName);

    QString baseURL() const { return baseURL_; }
    // "Halvora/<version> (<build>) Linux/<kernel major.minor.patch>"
    QString userAgent() const;
    QNetworkAccessManager* network() const { return network_; }

    // Account, balance and payment.
    CloudCallHandle login(const QString& email, const QString& password, QObject* context, Done<AuthResponse> done);
    // The backend's "register" ("register" is reserved in C++).
    CloudCallHandle registerAccount(const QString& email, const QString& password, QObject* context, Done<void> done);
    CloudCallHandle refreshToken(const QString& refreshToken, QObject* context, Done<AuthResponse> done);
    CloudCallHandle requestPasswordReset(const QString& email, QObject* context, Done<void> done);
    CloudCallHandle unlinkGoogle(const QString& token, QObject* context, Done<UnlinkGoogleResponseDTO> done);
    CloudCallHandle getBalance(const QString& token, QObject* context, Done<qint64> done);
    CloudCallHandle getTransactions(const QString& token, int limit, QObject* context, Done<QList<CloudTransaction>> done);
    // The checkout and portal addresses are opened in the browser, so only https
    // (plain http to loopback) is accepted from the backend.
    CloudCallHandle createCheckoutSession(const QString& token, qint64 amountCents, QObject* context, Done<QUrl> done);
    CloudCallHandle getPortalURL(const QString& token, QObject* context, Done<QUrl> done);

    // Transcription upload and jobs. The upload streams the file from disk;
    // onUploadProgress runs on the main thread with the totals sent and expected.
    CloudCallHandle getUploadConfig(const QString& token, QObject* context, Done<UploadConfig> done);
    CloudCallHandle requestNativeUploadURL(const QString& token, const QString& fileName, qint64 fileSizeBytes,
        const QString& contentType, QObject* context, Done<NativeUploadTarget> done);
    CloudCallHandle startTranscription(const QString& token, const QString& audioPath, const QString& language,
        std::optional<int> speakersExpected, std::optional<QStringList> keytermsPrompt,
        std::optional<QStringList> knownSpeakers, std::optional<QString> filename, ProgressFn onUploadProgress,
        QObject* context, Done<TranscriptionStartResponse> done);
    CloudCallHandle getTranscriptionStatus(const QString& token, const QString& jobId, QObject* context,
        Done<TranscriptionStatusResponse> done);
    CloudCallHandle getTranscriptionResult(const QString& token, const QString& jobId, QObject* context,
        Done<TranscriptionResultResponse> done);

    // Analysis and profile review.
    CloudCallHandle analyze(const QString& token, const QString& transcript, const QString& language,
        std::optional<QString> customPrompt, std::optional<QJsonObject> entityContext, QObject* context,
        Done<AnalyzeResponse> done);
    CloudCallHandle fetchReview(const QString& token, const QString& transcript, const QString& language,
        const QList<ReviewAttendee>& attendees, QObject* context, Done<ReviewResponse> done);

    // The start request's body (exposed for tests of its key rules).
    static QJsonObject buildStartBody(const QJsonObject& audioReference, const QString& language,
        std::optional<int> speakersExpected, const std::optional<QStringList>& keytermsPrompt,
        const std::optional<QStringList>& knownSpeakers, const std::optional<QString>& filename);

    // A finished exchange, before any judgement.
    struct RawReply {
        bool isHttp = false;
        int status = 0;
        QByteArray body;
        QNetworkReply::NetworkError networkError {};
        QString errorString;
    };
    enum class StatusRules { Standard, UploadURL };
    // The status mapping; nullopt means success. Transport failures are not judged here.
    static std::optional<CloudAPIError> checkResponse(const RawReply& reply, StatusRules rules = StatusRules::Standard);

private:
    using RawFn = std::function<void(const RawReply&)>;
    // The body of a successful answer, or the failure; with the answer's HTTP status (0: none).
    using BytesFn = std::function<void(CloudResult<QByteArray>, int status)>;

    QNetworkRequest makeRequest(const QUrl& url, const QString& token, bool json) const;
    QUrl endpoint(const QString& path, const QList<std::pair<QString, QString>>& query = {}) const;
    void send(const CloudCallHandle& call, QNetworkReply* reply, RawFn onFinished);
    void get(const CloudCallHandle& call, const QUrl& url, const QString& token, BytesFn done);
    void post(const CloudCallHandle& call, const QString& path, const QJsonObject& body, const QString& token, BytesFn done,
        qint64 answerWaitMs = timeoutMs);
    void getUploadConfigOn(const CloudCallHandle& call, const QString& token, Done<UploadConfig> done);
    void requestNativeUploadURLOn(const CloudCallHandle& call, const QString& token, const QString& fileName,
        qint64 fileSizeBytes, const QString& contentType, Done<NativeUploadTarget> done);
    void uploadAudioToSignedURL(const CloudCallHandle& call, const QString& filePath, const QString& uploadURL,
        const QString& contentType, ProgressFn onProgress, std::function<void(CloudResult<void>)> done);
    void uploadLegacy(const CloudCallHandle& call, const QString& filePath, const UploadConfig& config,
        ProgressFn onProgress, std::function<void(CloudResult<QString>)> done);

    QString baseURL_;
    QNetworkAccessManager* network_ = nullptr;
    // Fixed for the process's life, so it is built once, not per request.
    QByteArray userAgentHeader_;
};
