#pragma once

#include <QRect>
#include <QString>

class QPainter;
class QWidget;

namespace app {

// The value axis of the window's charts: from 0 up to a round top, with a
// grid line at each step.
struct ValueAxis {
    double top = 0;  // the value at the top of the plot
    double step = 0; // between two lines of the grid

    // The axis for values up to most (at least 10): the step is the smallest
    // of 1, 2, 2.5 and 5 times a power of ten that needs at most four lines.
    static ValueAxis upTo(double most);
    // The y of value in plot; the bottom for an axis without a top.
    int yOf(double value, const QRect& plot) const;
    // The grid lines across plot and their labels left of it, in chart's
    // palette, font and locale.
    void draw(QPainter& painter, const QRect& plot, const QWidget& chart) const;
};

// Where a chart draws inside widget chart: right of value labels as wide as
// widestLabel, above one line of time or day labels, with a margin on the
// right and half a line on top for the highest label.
QRect plotArea(const QWidget& chart, const QString& widestLabel);

// The note of what the pointer is over: a box at the top of plot beside x,
// kept inside the plot and off x where there is room on its left.
void drawPointerNote(QPainter& painter, const QRect& plot, int x, const QString& text,
                     const QWidget& chart);

} // namespace app
