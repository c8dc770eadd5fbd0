#include "app/calendar.h"

#include <QCalendarWidget>
#include <QColor>
#include <QFont>
#include <QListWidget>
#include <QTextCharFormat>

namespace app {

int listHeightForRows(const QListWidget* list, int rows)
{
    // A row is a line of text with the style's padding of 2 px above and
    // below and a 1 px rule; the frame adds its border and padding of 4 px.
    const int row = list->fontMetrics().height() + 5;
    return rows * row + 2 * (4 + 1) + 2;
}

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
