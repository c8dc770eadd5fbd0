#pragma once

#include <QDate>

#include <vector>

class QCalendarWidget;
class QListWidget;

namespace app {

// The day the calendar and the range's date fields hold until a file is
// opened.
inline QDate windowDesignDate()
{
    return QDate(2020, 11, 16);
}

// The height a list of the window's style needs to show rows rows of one
// line without scrolling.
int listHeightForRows(const QListWidget* list, int rows);

// Marks the days of month's month that hold fixes (counts[0] is day 1), and
// clears the marks of the month marked before.
void markDaysWithFixes(QCalendarWidget* calendar, QDate month, const std::vector<qint64>& counts);

} // namespace app
