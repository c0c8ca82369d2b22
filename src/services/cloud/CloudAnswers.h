#pragma once

#include "services/analysis/AnalysisModels.h"
#include "services/cloud/CloudAccountModels.h"
#include "services/cloud/CloudResult.h"
#include "services/cloud/CloudTranscriptionModels.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

// The backend's answer bodies read into values, one reader per endpoint. They
// take the body exactly as it arrived, so each can be driven with any bytes on
// its own; the client only judges the transport and the status first.
namespace CloudAnswers {
CloudResult<AuthResponse> auth(const QByteArray& body);
// Strict: every key is required with its type, with a decoding error naming it.
CloudResult<UnlinkGoogleResponseDTO> unlinkGoogle(const QByteArray& body);
CloudResult<qint64> balance(const QByteArray& body);
CloudResult<QList<CloudTransaction>> transactions(const QByteArray& body);
// The checkout and portal pages are handed to the desktop's opener, so only
// web addresses (isAcceptableURL) are accepted.
CloudResult<QUrl> checkoutURL(const QByteArray& body);
CloudResult<QUrl> portalURL(const QByteArray& body);

CloudResult<UploadConfig> uploadConfig(const QByteArray& body);
CloudResult<NativeUploadTarget> nativeUploadTarget(const QByteArray& body);
// The legacy upload's answer: the address the start request refers to.
CloudResult<QString> legacyUploadURL(const QByteArray& body);
CloudResult<TranscriptionStartResponse> transcriptionStart(const QByteArray& body);
CloudResult<TranscriptionStatusResponse> transcriptionStatus(const QByteArray& body);
CloudResult<TranscriptionResultResponse> transcriptionResult(const QByteArray& body);

CloudResult<AnalyzeResponse> analyze(const QByteArray& body);
CloudResult<ReviewResponse> review(const QByteArray& body);
}
