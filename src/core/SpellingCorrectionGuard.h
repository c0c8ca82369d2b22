#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Judges each wrong spelling of a proposed spelling rule before a company
// stores it, refusing the harmful ones with a reason.
class SpellingCorrectionGuard {
public:
    enum class Grund {
        selbstMapping,
        kurzform,
        expansion,
        fremdnameKollision,
        vokabularKollision,
        // Neither letter nor digit: nothing a word could be matched by.
        beliebig,
        // One letter or digit: a noise word, never a name.
        einzelnesZeichen,
        // Another rule already corrects the entry to another spelling.
        widerspruch,
        // The entry is the right spelling of another rule, which this one would undo.
        umkehrung,
        // The right spelling is itself corrected by another rule.
        kette,
    };

    struct Ablehnung {
        QString eintrag;
        Grund grund;
        // The other rule's side that the entry meets: its right spelling
        // (widerspruch, kette) or its wrong ones (umkehrung).
        QString gegenstueck = {};
        bool operator==(const Ablehnung&) const = default;
    };

    // A rule the company holds already.
    struct Regel {
        QStringList from;
        QString to;
    };

    struct Ergebnis {
        QStringList akzeptiert;
        QList<Ablehnung> abgelehnt;
    };

    // Spellings are told apart as written ("Strasse" is no "Straße", "Sap"
    // no "SAP"); whether an entry is part of a name is judged on folded words.
    static Ergebnis pruefe(const QStringList& from, const QString& to, const QStringList& bekannteNamen,
        const QStringList& vokabular, const QList<Regel>& bestehend = {});

    // The names (`namen`: a company's own, its people's) that a wrong
    // spelling would rewrite where they stand as written ("Müller & Söhne" in
    // "Müller & Söhne GmbH"). Each name once, in the order given; asked about
    // before such a rule is stored.
    static QStringList umgeschriebeneNamen(const QStringList& from, const QString& to, const QStringList& namen);

    static QString grundRawValue(Grund grund);
    static std::optional<Grund> grundFromRawValue(const QString& raw);

private:
    static QStringList tokens(const QString& text);
    static bool istTeilfolge(const QStringList& a, const QStringList& b);
    static std::optional<Ablehnung> widersprichtRegeln(const QString& eintrag, const QString& to, const QList<Regel>& bestehend);
    // `form` makes the names comparable with the entry and the target.
    static bool kapertFremdnamen(const QStringList& eintragTokens, const QString& zielNorm, const QStringList& bekannteNamen,
        QString (*form)(const QString&));
};
