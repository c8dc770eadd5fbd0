#pragma once

#include <QDate>
#include <QLocale>
#include <QWidget>

#include <vector>

class QCalendarWidget;
class QGroupBox;
class QListWidget;
class QListWidgetItem;

namespace app {

// The "Travel Calendar" tab: the calendar, and under it the month's days
// with their fixes ("Month trips") above the trips of the day. It keeps
// which month the list shows, so that a pick in the same month lists
// nothing again.
class CalendarPanel : public QWidget {
    Q_OBJECT
public:
    // trips goes under the day list.
    CalendarPanel(const QLocale& locale, QWidget* trips, QWidget* parent = nullptr);

    QDate selectedDate() const;
    // Selecting another day tells daySelected().
    void select(QDate day);

    // The calendar and the lists show only while a file is open.
    void setFileOpen(bool open);
    bool fileOpen() const;

    // The month on the list: 0 before the first listing, -1 once forgotten.
    int listedMonth() const { return month_; }
    int listedYear() const { return year_; }
    bool isListed(QDate date) const { return isListed(date.year(), date.month()); }
    bool isListed(int year, int month) const { return month == month_ && year == year_; }
    // The list empties and waits for the counts of date's month.
    void startListing(QDate date);
    // The next pick lists its month again, such as after a new file.
    void forgetMonth() { month_ = -1; }
    // The counts of the month on the list, counts[0] being day 1.
    void showMonth(const std::vector<qint64>& counts);
    // The month on the list could not be listed: the list empties, and the
    // next pick in it tries again rather than show an empty list as if it
    // were right.
    void showMonthFailed();

signals:
    // The calendar's day was picked, or the day shown clicked again on the
    // list; both draw the calendar's day.
    void daySelected();

private:
    void followPage(int year, int month);
    void dayClicked(QListWidgetItem* item);

    QLocale locale_;
    int month_ = 0;
    int year_ = 0;
    QCalendarWidget* Calendar1 = nullptr;
    QGroupBox* GroupBox5 = nullptr;
    QListWidget* daysList = nullptr;
};

} // namespace app
