#pragma once

#include <QList>
#include <QVariant>
#include <QWidget>

class QPushButton;

// A row of joined segments for one choice among a few values. A value that no
// segment carries selects none; choosing a segment emits chosen() and leaves
// showing the new value to the caller (setValue), so the stored setting stays
// the one source of what is selected.
class SettingsSegmentedPicker : public QWidget {
    Q_OBJECT
public:
    struct Option {
        QString label;
        QVariant value;
    };
    // Each segment's objectName is `name` + "_" + its value.
    SettingsSegmentedPicker(const QString& name, const QList<Option>& options, int maximumWidth, QWidget* parent = nullptr);

    void setValue(const QVariant& value);
    QPushButton* segment(const QVariant& value) const;

signals:
    void chosen(const QVariant& value);

protected:
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The segments' look in the colours of the current appearance.
    void applyLook();

    QList<QPushButton*> buttons_;
    QList<QVariant> values_;
};
