/*
 * Shared drawing for the window's charts: the value axis, the plot's rectangle and the pointer's
 * note. A chart gets its axis from upTo() when its values change, then uses yOf() for its data, so
 * that bars or curves line up with the grid that draw() paints. Colours, font and locale come from
 * the widget passed in.
 */
#include "app/chartpaint.h"

#include <QLocale>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace app {

ValueAxis ValueAxis::upTo(double most)
{
    const double top = std::max(most, 10.0);
    double step = 0;
    // The break leaves only the inner loop; the outer one ends because step is no longer 0. For
    // 37, steps up to 5 need too many lines, and 10 needs four, so the axis ends at 40.
    for (double scale = 1; step == 0; scale *= 10) {
        for (const double candidate : {1.0, 2.0, 2.5, 5.0}) {
            if (std::ceil(top / (candidate * scale)) <= 4) {
                step = candidate * scale;
                break;
            }
        }
    }
    return {std::max(1.0, std::ceil(top / step)) * step, step};
}

int ValueAxis::yOf(double value, const QRect& plot) const
{
    if (top <= 0)
        return plot.bottom();
    const double share = std::clamp(value / top, 0.0, 1.0);
    // QRect's bottom() is top() + height() - 1, so a full share lands exactly on the plot's top
    // row.
    return plot.bottom() - int(std::lround(share * (plot.height() - 1)));
}

void ValueAxis::draw(QPainter& painter, const QRect& plot, const QWidget& chart) const
{
    if (top <= 0)
        return;
    const QPalette& colours = chart.palette();
    const QFontMetrics metrics = chart.fontMetrics();
    for (double value = 0; value <= top + 1e-9; value += step) {
        const int y = yOf(value, plot);
        painter.setPen(colours.color(QPalette::Mid));
        painter.drawLine(plot.left(), y, plot.right(), y);
        painter.setPen(colours.color(QPalette::PlaceholderText));
        painter.drawText(QRect(0, y - metrics.height() / 2, plot.left() - 6, metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, chart.locale().toString(value, 'g', 6));
    }
}

QRect plotArea(const QWidget& chart, const QString& widestLabel)
{
    const QFontMetrics metrics = chart.fontMetrics();
    const int left = metrics.horizontalAdvance(widestLabel) + 10;
    const int bottom = metrics.height() + 6;
    return chart.rect().adjusted(left, metrics.height() / 2 + 4, -10, -bottom);
}

void drawPointerNote(QPainter& painter, const QRect& plot, int x, const QString& text,
                     const QWidget& chart)
{
    const QPalette& colours = chart.palette();
    QRect box = chart.fontMetrics().boundingRect(text).adjusted(-6, -3, 6, 3);
    box.moveTop(plot.top() + 4);
    // The inner max keeps the upper bound from falling below the lower, which std::clamp requires,
    // when the note is wider than the plot.
    box.moveLeft(std::clamp(x + 10, plot.left(), std::max(plot.left(), plot.right() - box.width())));
    // Near the right edge the clamp pushes the box back over x. In a plot from 50 to 450, a box
    // 120 wide for x = 400 starts at 330, so it moves to end at 390.
    if (box.left() <= x && x <= box.right() && x - 10 - box.width() >= plot.left())
        box.moveRight(x - 10);
    painter.setPen(colours.color(QPalette::Mid));
    painter.setBrush(colours.color(QPalette::ToolTipBase));
    painter.drawRoundedRect(box, 4, 4);
    painter.setPen(colours.color(QPalette::ToolTipText));
    painter.drawText(box, Qt::AlignCenter, text);
}

} // namespace app
