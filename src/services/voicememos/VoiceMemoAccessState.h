#pragma once

#include <QString>

// Whether the Voice Memos folder can be read now.
struct VoiceMemoAccessState {
    enum class Kind { accessible, needsConsent, unavailable };
    Kind kind = Kind::unavailable;
    QString url; // the folder, for accessible

    static VoiceMemoAccessState accessible(const QString& folder) { return { Kind::accessible, folder }; }
    static VoiceMemoAccessState needsConsent() { return { Kind::needsConsent, {} }; }
    static VoiceMemoAccessState unavailable() { return { Kind::unavailable, {} }; }

    friend bool operator==(const VoiceMemoAccessState& a, const VoiceMemoAccessState& b)
    {
        return a.kind == b.kind && (a.kind != Kind::accessible || a.url == b.url);
    }
};
