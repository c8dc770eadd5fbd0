#pragma once

#include <QDate>

#include <vector>

class QApplication;
class QCalendarWidget;

namespace app {

// The viewer's slate-grey look: the Fusion style with a palette and a style
// sheet of our own, applied to the whole application.
void applyTheme(QApplication& application);

// The calendar's own parts that a style sheet does not reach: the month
// arrows and the colours of the day names and of the weekend.
void styleCalendar(QCalendarWidget* calendar);

// Marks the days of month's month that hold fixes (counts[0] is day 1), and
// clears the marks of the month marked before.
void markDaysWithFixes(QCalendarWidget* calendar, QDate month, const std::vector<qint64>& counts);

} // namespace app
