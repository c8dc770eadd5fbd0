#include "app/calendarpanel.h"

#include "app/calendar.h"
#include "app/theme.h"
#include "app/widgetnames.h"
#include "nav/month.h"

#include <QCalendarWidget>
#include <QGroupBox>
#include <QListWidget>
#include <QVBoxLayout>

namespace app {

CalendarPanel::CalendarPanel(const QLocale& locale, QWidget* trips, QWidget* parent)
    : QWidget(parent)
    , locale_(locale)
{
    setObjectName(QStringLiteral("TabItem1"));
    auto* calendarTab = new QVBoxLayout(this);
    calendarTab->setContentsMargins(6, 6, 6, 6);
    calendarTab->setSpacing(4);
    Calendar1 = named(new QCalendarWidget(this), "Calendar1");
    // Six weeks of days in rows that fit a finger-free mouse: the lists
    // below get the rest of the height.
    Calendar1->setFixedHeight(174);
    Calendar1->setLocale(locale_);
    Calendar1->setFirstDayOfWeek(locale_.firstDayOfWeek());
    Calendar1->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    Calendar1->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
    Calendar1->setSelectedDate(windowDesignDate());
    styleCalendar(Calendar1);
    calendarTab->addWidget(Calendar1);
    GroupBox5 = named(new QGroupBox(QStringLiteral("Month trips"), this), "GroupBox5");
    daysList = named(new QListWidget(GroupBox5), "daysList");
    daysList->setFocusPolicy(Qt::NoFocus);
    daysList->setSelectionMode(QAbstractItemView::NoSelection);
    // A month's first six days show without scrolling at the window's
    // smallest, eight and more as it grows.
    daysList->setMinimumHeight(listHeightForRows(daysList, 6));
    trips->setParent(GroupBox5);
    auto* lists = new QVBoxLayout(GroupBox5);
    lists->setContentsMargins(2, 4, 2, 2);
    lists->setSpacing(4);
    lists->addWidget(daysList, 2);
    lists->addWidget(trips, 1);
    calendarTab->addWidget(GroupBox5, 1);

    // A change of the date (by a click, the keyboard or code) and a click on a
    // day both run the handler, so a click on another day runs it twice.
    connect(Calendar1, &QCalendarWidget::selectionChanged, this, &CalendarPanel::daySelected);
    connect(Calendar1, &QCalendarWidget::clicked, this, &CalendarPanel::daySelected);
    connect(Calendar1, &QCalendarWidget::currentPageChanged, this, &CalendarPanel::followPage);
    connect(daysList, &QListWidget::itemClicked, this, &CalendarPanel::dayClicked);
}

QDate CalendarPanel::selectedDate() const
{
    return Calendar1->selectedDate();
}

void CalendarPanel::select(QDate day)
{
    Calendar1->setSelectedDate(day);
}

void CalendarPanel::setFileOpen(bool open)
{
    Calendar1->setVisible(open);
    GroupBox5->setVisible(open);
}

bool CalendarPanel::fileOpen() const
{
    return !GroupBox5->isHidden();
}

void CalendarPanel::startListing(QDate date)
{
    daysList->clear();
    month_ = date.month();
    year_ = date.year();
}

void CalendarPanel::showMonth(const std::vector<qint64>& counts)
{
    const QDate first(year_, month_, 1);
    daysList->setUpdatesEnabled(false);
    daysList->clear();
    for (const nav::DayListRow& row : nav::dayListRows(first, counts, locale_)) {
        auto* item = new QListWidgetItem(row.text, daysList);
        if (row.day.isValid())
            item->setData(Qt::UserRole, row.day);
    }
    daysList->setUpdatesEnabled(true);
    markDaysWithFixes(Calendar1, first, counts);
}

void CalendarPanel::showMonthFailed()
{
    daysList->clear();
    markDaysWithFixes(Calendar1, QDate(year_, month_, 1), {});
    forgetMonth();
}

// The month and year buttons of the calendar only turn its page; they take
// the selected day along, cut down to the new month's length, as a change of
// the date that runs the handler once.
void CalendarPanel::followPage(int year, int month)
{
    const QDate selected = Calendar1->selectedDate();
    if (selected.year() == year && selected.month() == month)
        return;
    const QDate first(year, month, 1);
    Calendar1->setSelectedDate(first.addDays(qMin(selected.day(), first.daysInMonth()) - 1));
}

// A day of the list picks that day in the calendar; the day shown is drawn
// whole again, as a click on it in the calendar.
void CalendarPanel::dayClicked(QListWidgetItem* item)
{
    const QDate day = item ? item->data(Qt::UserRole).toDate() : QDate();
    if (!day.isValid())
        return;
    if (Calendar1->selectedDate() == day) {
        emit daySelected();
        return;
    }
    Calendar1->setSelectedDate(day);
}

} // namespace app
