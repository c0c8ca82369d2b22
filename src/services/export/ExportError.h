#pragma once

#include <QString>

// Why a note was not written. Callers ask before overwriting on fileExists.
struct ExportError {
    enum class Kind { writeError, fileExists, folderNotFound, unreadable, refused };
    Kind kind = Kind::writeError;
    // The file for fileExists; the file system's own message for writeError;
    // for unreadable, why the meeting cannot be written out (nothing was);
    // for refused, why no note of it may be written now.
    QString path;
    QString underlying;

    static ExportError fileExists(const QString& path) { return {Kind::fileExists, path, QString()}; }
    static ExportError writeError(const QString& path, const QString& message) { return {Kind::writeError, path, message}; }
    static ExportError folderNotFound() { return {Kind::folderNotFound, QString(), QString()}; }
    static ExportError unreadable(const QString& why) { return {Kind::unreadable, QString(), why}; }
    static ExportError refused(const QString& why) { return {Kind::refused, QString(), why}; }

    // The user-facing text in the interface language.
    QString description() const;
};
