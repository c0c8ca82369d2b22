#pragma once

#include "presentation/settings/Changelog.h"

#include <QList>
#include <QWidget>

class QPainter;

// Release notes drawn in one widget: per entry a heading row (version and
// date) and its change lines under a bullet, each line wrapping under itself.
// Its height follows its width.
//  - aboutTab: "Version 2.9.1" and the date apart, lines localized, 11 px.
//  - whatsNew: "v2.9.1" in the primary colour beside the date, lines as
//    written (German), 13 px, a small dot as bullet.
class ChangelogView : public QWidget {
    Q_OBJECT
public:
    enum class Style { aboutTab, whatsNew };
    ChangelogView(const QList<ChangelogEntry>& entries, Style style, QWidget* parent = nullptr);

    const QList<ChangelogEntry>& entries() const { return entries_; }
    // The texts as shown, one per line: headings and change lines.
    QStringList shownTexts() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Lays out every entry for `width`; draws when a painter is given.
    int layoutAll(int width, QPainter* painter) const;
    QString heading(const ChangelogEntry& entry) const;
    QString line(const QString& change) const;

    QList<ChangelogEntry> entries_;
    Style style_;
};
