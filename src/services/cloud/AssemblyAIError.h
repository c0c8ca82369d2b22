#pragma once

#include <QString>

// The job driver's own failures, in the interface language; a payload (the
// transcription service's reason) is passed on as it came.
class AssemblyAIError {
public:
    enum class Case {
        uploadFailed,
        transcriptionFailed,
        networkInterrupted,
        noAPIKey,
        unauthorized,
        pollingFailed,
        pollingTimeout,
        invalidResponse,
        uploadPreparationFailed,
        serverTrouble,
    };

    static AssemblyAIError uploadFailed(int httpStatus) { return {Case::uploadFailed, {}, httpStatus}; }
    static AssemblyAIError transcriptionFailed(const QString& message) { return {Case::transcriptionFailed, message, 0}; }
    static AssemblyAIError networkInterrupted(int retryCount) { return {Case::networkInterrupted, {}, retryCount}; }
    static AssemblyAIError noAPIKey() { return {Case::noAPIKey, {}, 0}; }
    static AssemblyAIError unauthorized() { return {Case::unauthorized, {}, 0}; }
    static AssemblyAIError pollingFailed() { return {Case::pollingFailed, {}, 0}; }
    static AssemblyAIError pollingTimeout() { return {Case::pollingTimeout, {}, 0}; }
    static AssemblyAIError invalidResponse() { return {Case::invalidResponse, {}, 0}; }
    // The file to upload could not be made; the message is already the user's text.
    static AssemblyAIError uploadPreparationFailed(const QString& message) { return {Case::uploadPreparationFailed, message, 0}; }
    // The backend kept answering with server errors or unreadable answers.
    static AssemblyAIError serverTrouble() { return {Case::serverTrouble, {}, 0}; }

    Case kind() const { return case_; }
    QString message() const { return message_; }
    int number() const { return number_; }

    QString description() const;

private:
    AssemblyAIError(Case c, QString message, int number)
        : case_(c)
        , message_(std::move(message))
        , number_(number)
    {
    }
    Case case_;
    QString message_;
    int number_ = 0;
};
