#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Judges each wrong spelling of a proposed spelling rule before a company
// stores it, refusing the harmful ones with a reason.
class SpellingCorrectionGuard {
public:
    enum class Grund { selbstMapping, kurzform, expansion, fremdnameKollision, vokabularKollision };

    struct Ablehnung {
        QString eintrag;
        Grund grund;
        bool operator==(const Ablehnung&) const = default;
    };

    struct Ergebnis {
        QStringList akzeptiert;
        QList<Ablehnung> abgelehnt;
    };

    static Ergebnis pruefe(const QStringList& from, const QString& to, const QStringList& bekannteNamen, const QStringList& vokabular);

    static QString grundRawValue(Grund grund);
    static std::optional<Grund> grundFromRawValue(const QString& raw);

private:
    static QStringList tokens(const QString& text);
    static bool istTeilfolge(const QStringList& a, const QStringList& b);
    static bool kapertFremdnamen(const QStringList& eintragTokens, const QString& zielNorm, const QStringList& bekannteNamen);
};
