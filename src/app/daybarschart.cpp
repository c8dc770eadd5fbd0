/*
 * Draws one bar per day and turns pointer positions back into days. setDays() stores the days and
 * derives the axis from the longest drive, and paintEvent() draws from both. The mouse handlers
 * find a slot through indexAt(), keep it in hovered_ for the highlight and the note, and emit
 * dayClicked() for days with fixes. Slots are equal in width and follow the order of the list,
 * which xOf() takes to be consecutive dates.
 */
#include "app/daybarschart.h"

#include "app/chartpaint.h"
#include "geo/units.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace app {

DayBarsChart::DayBarsChart(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("DayBars"));
    // Without tracking, Qt sends move events only while a button is held, and hovering would show
    // nothing.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setMinimumHeight(80);
}

QSize DayBarsChart::sizeHint() const
{
    return {400, 150};
}

// What the day's trips drove: the line of a day holds the scatter of a
// parked phone too, which can outgrow the drives.
double DayBarsChart::driven(const chart::DayFigures& day) const
{
    return geo::distanceIn(day.drivenM, units_);
}

void DayBarsChart::setDays(std::vector<chart::DayFigures> days)
{
    days_ = std::move(days);
    double most = 0;
    for (const chart::DayFigures& day : days_)
        most = std::max(most, driven(day));
    // An empty list or days without a drive still get an axis, as upTo() never goes below 10.
    axis_ = ValueAxis::upTo(most);
    // The old index may lie beyond the new list, and paintEvent() uses it unchecked.
    hovered_ = -1;
    update();
}

// The axis is held in the chart's units, so a change must work it out again; setDays() does that
// with the same days. It also clears hovered_, which is put back because the list, and so the
// index, stays valid. The repaint that update() asks for comes later and sees the restored value.
void DayBarsChart::setUnits(geo::Units units)
{
    if (units == units_)
        return;
    units_ = units;
    const int hovered = hovered_;
    setDays(std::move(days_));
    hovered_ = hovered;
}

QRect DayBarsChart::plotArea() const
{
    // Room for value labels of five digits, and a line on top for the
    // caption, which so never covers a bar.
    QRect area = app::plotArea(*this, QStringLiteral("00000"));
    // setTop() moves only the upper edge, so the bottom stays where the shared layout put it and
    // the plot's height changes.
    area.setTop(fontMetrics().height() + 4);
    return area;
}

int DayBarsChart::indexAt(int x) const
{
    const QRect plot = plotArea();
    if (days_.empty() || plot.width() <= 0 || x < plot.left() || x > plot.right())
        return -1;
    // With 10 days on 400 px, a pointer 125 px into the plot gives 125 * 10 / 400 = 3, the fourth
    // day.
    const int index = int(double(x - plot.left()) * double(days_.size()) / plot.width());
    return std::clamp(index, 0, int(days_.size()) - 1);
}

QDate DayBarsChart::dayAt(int x) const
{
    const int index = indexAt(x);
    return index < 0 ? QDate() : days_[size_t(index)].day;
}

int DayBarsChart::xOf(QDate day) const
{
    const QRect plot = plotArea();
    if (days_.empty())
        return plot.left();
    // The index comes from the dates, not from a search, so a gap in days_ would shift the result.
    // With slots of 40 px, the third day has index 2 and its middle lies 100 px from the left.
    const qint64 index = days_.front().day.daysTo(day);
    const double slot = double(plot.width()) / double(days_.size());
    return plot.left() + int((double(index) + 0.5) * slot);
}

QString DayBarsChart::dayText(const chart::DayFigures& day) const
{
    const QString date = locale().toString(day.day, QStringLiteral("ddd d MMM yyyy"));
    if (day.fixes == 0)
        return date + QStringLiteral(": no fixes");
    return date
           + QStringLiteral(": %1 %2, top %3 %4")
                 .arg(locale().toString(driven(day), 'f', 1), geo::distanceSymbol(units_),
                      locale().toString(geo::speedIn(day.figures.maxSpeed(), units_), 'f', 1),
                      geo::speedSymbol(units_));
}

void DayBarsChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& colours = palette();
    const QRect plot = plotArea();
    painter.fillRect(rect(), colours.color(QPalette::Window));
    painter.fillRect(plot, colours.color(QPalette::Base));
    if (plot.width() <= 0 || plot.height() <= 0 || days_.empty())
        return;
    const QColor muted = colours.color(QPalette::PlaceholderText);
    const QColor grid = colours.color(QPalette::Mid);
    const QColor accent = colours.color(QPalette::Highlight);
    const QFontMetrics metrics = fontMetrics();
    const auto yOf = [&](double distance) { return axis_.yOf(distance, plot); };
    axis_.draw(painter, plot, *this);

    // The days: a label at the first day of each month, or of each week
    // where months are few.
    const double slot = double(plot.width()) / double(days_.size());
    // Beyond 62 days the marks are the firsts of months; up to that they are Mondays, plus the
    // first day of the range whatever its weekday.
    const bool byMonth = days_.size() > 62;
    const int labelWidth = metrics.horizontalAdvance(QStringLiteral("00 May")) + 8;
    // Starts far enough left that a label at the plot's left edge passes the overlap test.
    int lastLabelRight = plot.left() - labelWidth;
    for (size_t i = 0; i < days_.size(); ++i) {
        const QDate day = days_[i].day;
        const bool mark = byMonth ? day.day() == 1 : day.dayOfWeek() == 1 || i == 0;
        if (!mark)
            continue;
        const int x = plot.left() + int(double(i) * slot);
        painter.setPen(grid);
        painter.drawLine(x, plot.top(), x, plot.bottom());
        // Only the label is dropped here; the day's grid line is already drawn.
        if (x < lastLabelRight + 4)
            continue;
        const QString label = byMonth ? locale().toString(day, day.month() == 1
                                                                   ? QStringLiteral("MMM yyyy")
                                                                   : QStringLiteral("MMM"))
                                      : locale().toString(day, QStringLiteral("d MMM"));
        // A label the right edge would cut is left out, as one that would
        // run into the one before.
        if (x + metrics.horizontalAdvance(label) > width())
            continue;
        painter.setPen(muted);
        // Twice the label width leaves room for the longer month and year form, which is wider
        // than the sample text measured above.
        painter.drawText(QRect(x, plot.bottom() + 3, labelWidth * 2, metrics.height()),
                         Qt::AlignLeft | Qt::AlignTop, label);
        lastLabelRight = x + metrics.horizontalAdvance(label);
    }

    for (size_t i = 0; i < days_.size(); ++i) {
        if (days_[i].fixes == 0)
            continue;
        const int left = plot.left() + int(double(i) * slot);
        // QRect includes both corner points, hence the - 1; slots of 4 px or more give up another
        // pixel as a gap. A 40 px slot so holds a 39 px bar, while a year on 400 px, with slots of
        // about 1.1 px, relies on the max to keep each bar at least one pixel wide.
        const int right = std::max(left, plot.left() + int(double(i + 1) * slot) - 1
                                             - (slot >= 4 ? 1 : 0));
        QColor colour = accent;
        if (int(i) != hovered_)
            colour.setAlpha(190);
        // A day with fixes but no distance driven still gets a line one pixel high, as yOf(0) is
        // the plot's bottom row; this sets it apart from a day without fixes.
        painter.fillRect(QRect(QPoint(left, yOf(driven(days_[i]))), QPoint(right, plot.bottom())),
                         colour);
    }

    // The caption above the plot, at its right.
    const QString caption = geo::distanceSymbol(units_) + QStringLiteral(" a day");
    painter.setPen(muted);
    painter.drawText(QRect(plot.left(), 1, plot.width(), metrics.height()),
                     Qt::AlignRight | Qt::AlignTop, caption);

    // Drawn last so that the note lies over the bars. It is placed by the middle of the day's
    // slot, not by the pointer, and so stays still while the pointer moves within a slot.
    if (hovered_ >= 0) {
        const QString text = dayText(days_[size_t(hovered_)]);
        const int x = xOf(days_[size_t(hovered_)].day);
        drawPointerNote(painter, plot, x, text, *this);
    }
}

void DayBarsChart::mouseMoveEvent(QMouseEvent* event)
{
    const int index = indexAt(event->position().toPoint().x());
    // Repaints only when the pointer enters another slot or leaves them all, not on each pixel
    // moved.
    if (index == hovered_)
        return;
    hovered_ = index;
    // The hand appears under the same condition that lets mousePressEvent() emit, so empty days do
    // not look clickable.
    setCursor(index >= 0 && days_[size_t(index)].fixes > 0 ? Qt::PointingHandCursor
                                                           : Qt::ArrowCursor);
    update();
}

void DayBarsChart::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int index = indexAt(event->position().toPoint().x());
    if (index >= 0 && days_[size_t(index)].fixes > 0)
        emit dayClicked(days_[size_t(index)].day);
}

void DayBarsChart::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // No move event follows once the pointer is outside, so the highlight and note would otherwise
    // remain.
    hovered_ = -1;
    unsetCursor();
    update();
}

} // namespace app
