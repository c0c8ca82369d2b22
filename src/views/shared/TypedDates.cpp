// What a date field makes of what is typed into it, part by part.
#include "views/shared/TypedDates.h"

#include "localization/LocalizationService.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/Theme.h"

#include <QBoxLayout>
#include <QClipboard>
#include <QCoreApplication>
#include <QDateEdit>
#include <QEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QSignalBlocker>

#include <vector>

namespace {
// A date typed whole, separators and all ("05.07.2026"), lands as typed.
// The field moves on to the next part by itself once a part is complete
// ("05"), and then took the separator typed after it as a second move, so
// the month went into the year and the old day stayed. A separator that
// follows a digit which completed the part before it is the one already
// passed, and is dropped; any other separator still moves on, as after "1"
// of "1.7.2026". Reached by Shift+Tab the field chooses its last part, where
// a typed date ran into the year alone: typing starts at the first part, as
// the date is read.
//
// A day that does not exist ("31.02.2026", "29.02.2027", "00.05.2026",
// "12.13.2026") is refused in words beside the field, and the field keeps
// the last date it had: left to itself it quietly made the day fit the month
// (28.02.2026), or took the month's digits into the year, and the meeting
// got a day nobody typed. What is typed is followed part by part as the
// field divides it, from the part that had the keyboard when typing began;
// parts not typed are the ones the field had. A whole date, once its last
// part is complete, is set as typed: the field on its own moved a 29
// February typed before a leap year onto the 28th.
//
// However the field was entered (a click on a part, Ctrl+A, Home, Tab),
// digits typed go into the part under the cursor, or the first part when all
// of it is chosen or the cursor stands at its start: left to itself the field
// wrote them into the middle of the old text, and the old day stayed or
// became one nobody typed ("07/05/2026" after a click read 11/5/2026). A
// typing begun past the first part that runs past the last one was a whole
// date, and is read again from the first part; it is judged once it is read
// that way or over. Only typing after Backspace or Delete, inside a part, is
// the field's own.
//
// A year of two digits ("5.7.26") is the one nearest the field's:
// the field kept its old year for it, and pasted it became the year 26,
// which the field turned into its earliest day, 14.09.1752. A year the
// field cannot hold is refused as an impossible day is. Digits of other
// scripts ("٠٥.٠٧.٢٠٢٦") are the same digits: the field took none of them.
class TypedDatesWatch : public QObject {
public:
    explicit TypedDatesWatch(QDateEdit* field)
        : QObject(field)
        , field_(field)
    {
        setObjectName(QStringLiteral("kitTypedDates"));
        field->installEventFilter(this);
        connect(field, &QDateTimeEdit::dateChanged, this, [this] {
            if (!restoring_ && refusal_)
                refusal_->hide();
        });
        connect(&LocalizationService::shared(), &LocalizationService::currentLanguageChanged, this, &TypedDatesWatch::sayRefusal);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::FocusIn:
            afterDigit_ = false;
            ownEditing_ = false;
            fromTheEnd_ = static_cast<QFocusEvent*>(event)->reason() == Qt::BacktabFocusReason;
            endRun();
            return false;
        case QEvent::FocusOut:
            // A part left unfinished is the typed date's last word.
            finish();
            endRun();
            return false;
        case QEvent::MouseButtonPress:
            ownEditing_ = false;
            endRun();
            return false;
        case QEvent::KeyPress:
            return keyPress(static_cast<QKeyEvent*>(event));
        default:
            return false;
        }
    }

private:
    struct Part {
        QString digits;
        bool closed = false;
    };

    bool keyPress(QKeyEvent* key)
    {
        if (key->matches(QKeySequence::Paste))
            return paste();
        const QString text = key->text();
        const bool digit = text.size() == 1 && text.at(0).isDigit();
        if (digit && text.at(0).unicode() > 0x7f) {
            const int value = text.at(0).digitValue();
            QKeyEvent ascii(key->type(), Qt::Key_0 + value, key->modifiers(), QString(QChar(u'0' + value)));
            QCoreApplication::sendEvent(field_, &ascii);
            return true;
        }
        const bool separator = text.size() == 1 && !digit && text.at(0).isPrint() && !text.at(0).isSpace()
            && key->modifiers() == Qt::NoModifier;
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Return ends the typing as leaving the field does, and a refused
            // date keeps it: the form must not go on with a day not typed.
            const bool keep = !finish() || refused_;
            endRun();
            return keep;
        }
        if (!digit && !separator) {
            const int k = key->key();
            if (k == Qt::Key_Backspace || k == Qt::Key_Delete)
                ownEditing_ = true;
            else if (k == Qt::Key_Home || k == Qt::Key_End || key->matches(QKeySequence::SelectAll))
                ownEditing_ = false;
            // Tab leaves the field from its last part, where an unfinished
            // year ends the typing.
            if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
                finish();
            endRun();
            afterDigit_ = false;
            fromTheEnd_ = false;
            return false;
        }
        if (digit && fromTheEnd_)
            field_->setSelectedSection(field_->sectionAt(0));
        fromTheEnd_ = false;
        if (refused_) {
            // The rest of a refused date would land in the kept one; the
            // words name it whole.
            typed_ += text;
            refusedText_ = typed_;
            sayRefusal();
            return true;
        }
        if (!running_)
            startRun(digit);
        const bool dropSeparator = !digit && afterDigit_ && justPassed(text.at(0));
        afterDigit_ = digit;
        if (!running_)
            return dropSeparator;
        typed_ += text;
        follow(text.at(0));
        const bool whole = parts_.size() == std::size_t(field_->sectionCount() - start_) && parts_.back().closed;
        // Begun past the first part, the typing may still turn out a whole
        // date: judged once it is over.
        const bool mayRunOver = start_ > 0;
        if (!mayRunOver && !judge(false))
            return true;
        if (whole) {
            // Complete and possible: set as typed, and the run is over.
            const QDate date = composed();
            if (mayRunOver && !possible(date))
                return dropSeparator;
            if (!mayRunOver)
                endRun();
            field_->setDate(date);
            field_->setSelectedSection(field_->sectionAt(field_->sectionCount() - 1));
            return true;
        }
        return dropSeparator;
    }

    bool paste()
    {
        const QString text = QGuiApplication::clipboard()->text().trimmed();
        endRun();
        if (text.isEmpty() || field_->isReadOnly())
            return false;
        start_ = 0;
        running_ = true;
        typed_.clear();
        before_ = field_->date();
        for (QChar c : text) {
            if (c.isSpace())
                continue;
            typed_ += c;
            follow(c);
        }
        const bool whole = parts_.size() == std::size_t(field_->sectionCount());
        if (!judge(true)) {
            endRun();
            return true;
        }
        if (whole) {
            const QDate date = composed();
            endRun();
            field_->setDate(date);
            return true;
        }
        endRun();
        return false;
    }

    // The typing is over: a date typed up to its last part, that part
    // unfinished ("26"), is set as typed. False when refused.
    bool finish()
    {
        if (!running_ || refused_)
            return true;
        if (!judge(true))
            return false;
        if (parts_.size() == std::size_t(field_->sectionCount() - start_)) {
            const QDate date = composed();
            endRun();
            field_->setDate(date);
        }
        return true;
    }

    void startRun(bool digit)
    {
        // Typing that replaces a whole part is followed; typing into the
        // middle of a part after Backspace is the field's own.
        const auto* line = field_->findChild<QLineEdit*>();
        int index = field_->currentSectionIndex();
        if (!line || index < 0)
            return;
        QString sectionText = field_->sectionText(field_->currentSection());
        if (line->selectedText() != sectionText && digit && !ownEditing_) {
            // Entered by a click, Ctrl+A or Home: the part under the cursor,
            // or the first when all is chosen or the cursor is at the start.
            const bool fromTheStart = (line->hasSelectedText() && line->selectedText() == line->text())
                || (!line->hasSelectedText() && line->cursorPosition() == 0);
            if (fromTheStart)
                index = 0;
            field_->setSelectedSection(field_->sectionAt(index));
            index = field_->currentSectionIndex();
            sectionText = field_->sectionText(field_->currentSection());
        }
        if (line->selectedText() != sectionText || sectionText.isEmpty())
            return;
        start_ = index;
        running_ = true;
        typed_.clear();
        parts_.clear();
        before_ = field_->date();
    }

    void endRun()
    {
        running_ = false;
        refused_ = false;
        parts_.clear();
        typed_.clear();
    }

    QDateTimeEdit::Section sectionOf(std::size_t part) const { return field_->sectionAt(start_ + int(part)); }

    static int widest(QDateTimeEdit::Section section) { return section == QDateTimeEdit::YearSection ? 4 : 2; }

    // The part a digit or separator goes into, closed as the field closes
    // it: on a separator, at its widest, or where no further digit fits.
    void follow(QChar c)
    {
        if (!c.isDigit()) {
            if (!parts_.empty() && !parts_.back().closed)
                parts_.back().closed = true;
            return;
        }
        if (parts_.empty() || parts_.back().closed) {
            if (parts_.size() == std::size_t(field_->sectionCount() - start_)) {
                if (start_ > 0)
                    readFromTheFirstPart();
                return;
            }
            parts_.push_back({});
        }
        Part& part = parts_.back();
        part.digits += QChar(u'0' + c.digitValue());
        const QDateTimeEdit::Section section = sectionOf(parts_.size() - 1);
        const int value = part.digits.toInt();
        const int most = section == QDateTimeEdit::DaySection ? 31 : section == QDateTimeEdit::MonthSection ? 12 : 9999;
        if (part.digits.size() >= widest(section) || value * 10 > most)
            part.closed = true;
    }

    // A typing begun past the first part ran past the last one: all of it
    // was a date, from the first part.
    void readFromTheFirstPart()
    {
        start_ = 0;
        parts_.clear();
        for (QChar c : std::as_const(typed_))
            follow(c);
    }

    bool possible(const QDate& date) const
    {
        return date.isValid() && date >= field_->minimumDate() && date <= field_->maximumDate();
    }

    // The typed parts over the parts the field had before the typing.
    int value(QDateTimeEdit::Section section, bool evenOpen) const
    {
        for (std::size_t i = 0; i < parts_.size(); ++i)
            if (sectionOf(i) == section && (parts_[i].closed || evenOpen))
                return section == QDateTimeEdit::YearSection ? year(parts_[i].digits) : parts_[i].digits.toInt();
        return section == QDateTimeEdit::DaySection ? before_.day()
            : section == QDateTimeEdit::MonthSection ? before_.month()
                                                      : before_.year();
    }

    // No year at all (0) for one or three digits: "2026-07-05" typed into a
    // German field closes its year after "6", and "202" is a year unfinished.
    int year(const QString& digits) const
    {
        const int typed = digits.toInt();
        if (digits.size() == 1 || digits.size() == 3)
            return 0;
        if (digits.size() > 2)
            return typed;
        const int near = before_.year();
        int year = near - near % 100 + typed;
        if (year - near > 50)
            year -= 100;
        else if (near - year > 50)
            year += 100;
        return year;
    }

    bool typed(QDateTimeEdit::Section section, bool evenOpen) const
    {
        for (std::size_t i = 0; i < parts_.size(); ++i)
            if (sectionOf(i) == section && (parts_[i].closed || evenOpen))
                return true;
        return false;
    }

    QDate composed() const
    {
        return QDate(value(QDateTimeEdit::YearSection, true), value(QDateTimeEdit::MonthSection, true),
            value(QDateTimeEdit::DaySection, true));
    }

    // Whether what is typed so far can still be a day; refuses it when not.
    // `ended`: the typing is over, and an unfinished part counts as typed.
    bool judge(bool ended)
    {
        if (!running_ || parts_.empty())
            return true;
        const bool day = typed(QDateTimeEdit::DaySection, ended);
        const bool month = typed(QDateTimeEdit::MonthSection, ended);
        const bool year = typed(QDateTimeEdit::YearSection, ended);
        const int d = value(QDateTimeEdit::DaySection, ended);
        const int m = value(QDateTimeEdit::MonthSection, ended);
        const int y = value(QDateTimeEdit::YearSection, ended);
        bool possible = true;
        if (day && (d < 1 || d > 31))
            possible = false;
        if (month && (m < 1 || m > 12))
            possible = false;
        // 31 April never exists; 29 February waits for its year.
        if (possible && (day || month) && d > QDate(2024, m, 1).daysInMonth())
            possible = false;
        if (possible && (day || month) && (year || ended) && !QDate::isValid(y, m, d))
            possible = false;
        if (possible && year && (QDate(y, m, d) < field_->minimumDate() || QDate(y, m, d) > field_->maximumDate()))
            possible = false;
        if (possible)
            return true;
        refuse();
        return false;
    }

    void refuse()
    {
        refused_ = true;
        refusedText_ = typed_;
        restoring_ = true;
        field_->setDate(before_);
        restoring_ = false;
        sayRefusal();
        // Typing starts again at the first part.
        field_->setSelectedSection(field_->sectionAt(0));
    }

    void sayRefusal()
    {
        if (refusedText_.isEmpty() || (refusal_ && refusal_->isHidden() && !refused_))
            return;
        if (!refusal_ && !placeRefusal())
            return;
        refusal_->setText(localized("Den Tag „%1“ gibt es nicht; das Datum bleibt.").arg(refusedText_));
        refusal_->show();
    }

    // Beside the field, in the layout that holds it.
    bool placeRefusal()
    {
        QWidget* parent = field_->parentWidget();
        if (!parent || !parent->layout())
            return false;
        int index = -1;
        QBoxLayout* box = holder(parent->layout(), &index);
        if (!box)
            return false;
        refusal_ = new KitLabel(QString(), parent);
        refusal_->setObjectName(QStringLiteral("dateFieldRefusal"));
        refusal_->setFont(Theme::font(11));
        refusal_->setColorProvider([](const QPalette&) { return Color::briselError(); });
        refusal_->setWordWrap(box->direction() == QBoxLayout::TopToBottom || box->direction() == QBoxLayout::BottomToTop);
        box->insertWidget(index + 1, refusal_);
        return true;
    }

    QBoxLayout* holder(QLayout* layout, int* index) const
    {
        const int at = layout->indexOf(field_);
        if (at >= 0) {
            *index = at;
            return qobject_cast<QBoxLayout*>(layout);
        }
        for (int i = 0; i < layout->count(); ++i)
            if (QLayout* inner = layout->itemAt(i)->layout())
                if (QBoxLayout* found = holder(inner, index))
                    return found;
        return nullptr;
    }

    // Whether the part that has the keyboard was chosen whole just after
    // `separator`: the field moved past it on its own.
    bool justPassed(QChar separator) const
    {
        const auto* line = field_->findChild<QLineEdit*>();
        if (!line || !line->hasSelectedText())
            return false;
        const int start = line->selectionStart();
        return start > 0 && line->text().at(start - 1) == separator;
    }

    QDateEdit* field_;
    QPointer<KitLabel> refusal_;
    std::vector<Part> parts_;
    QString typed_;
    QString refusedText_;
    QDate before_;
    int start_ = 0;
    bool running_ = false;
    bool refused_ = false;
    bool restoring_ = false;
    bool afterDigit_ = false;
    bool fromTheEnd_ = false;
    // Backspace or Delete was pressed inside a part since the field was entered.
    bool ownEditing_ = false;
};
}

namespace TypedDates {
void watch(QDateEdit* field) { new TypedDatesWatch(field); }
}
