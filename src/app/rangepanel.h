#pragma once

#include <QDate>
#include <QLocale>
#include <QWidget>

#include <functional>

class QDateEdit;
class QGroupBox;
class QLabel;
class QPushButton;

namespace app {

// The "Advanced" tab: a range of dates, both days included, drawn by "View
// selected dates". "From:" never stays after "To:": moving "To:" before it
// pulls it along.
class RangePanel : public QWidget {
    Q_OBJECT
public:
    RangePanel(const QLocale& locale, QWidget* parent = nullptr);

    QDate first() const;
    QDate last() const;
    // The start values: the first and the last day that hold fixes. Invalid
    // dates leave the fields as they are.
    void setBounds(QDate first, QDate last);
    // "The start date (…) is after the end date (…). …", in the fields' own
    // format; empty when the range is in order.
    QString orderProblem() const;
    // Moves "From:" to the day of "To:" when it lies after it; the stamp of
    // "From:" before the move goes to log.
    void keepOrder(const std::function<void(const QString&)>& log);

signals:
    // "View selected dates".
    void viewClicked();
    // "To:" changed: the window's handler keeps "From:" on or before it.
    void lastChanged();

private:
    QLocale locale_;
    QGroupBox* GroupBox2 = nullptr;
    QLabel* Label1 = nullptr;
    QDateEdit* dateFrom = nullptr;
    QLabel* Label2 = nullptr;
    QDateEdit* dateTo = nullptr;
    QPushButton* btnViewDates = nullptr;
};

} // namespace app
