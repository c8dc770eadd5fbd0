#include "app/calendar.h"

#include <QCalendarWidget>
#include <QColor>
#include <QFont>
#include <QTextCharFormat>

namespace app {

void markDaysWithFixes(QCalendarWidget* calendar, QDate month, const std::vector<qint64>& counts)
{
    calendar->setDateTextFormat(QDate(), QTextCharFormat());
    QTextCharFormat marked;
    marked.setFontWeight(QFont::Bold);
    marked.setBackground(QColor("#2e4660"));
    for (size_t i = 0; i < counts.size(); ++i) {
        if (counts[i] > 0)
            calendar->setDateTextFormat(QDate(month.year(), month.month(), int(i) + 1), marked);
    }
}

} // namespace app
