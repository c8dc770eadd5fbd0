#pragma once

#include "app/chartpaint.h"
#include "chart/dayfigures.h"
#include "geo/units.h"

#include <QDate>
#include <QWidget>

#include <vector>

namespace app {

// The chart below the map for a range of more than two days: one bar per
// day of the distance driven that day, days without fixes as empty slots so
// that the gaps of a year show. The pointer over a bar shows the day's
// distance and top speed; a click on it asks for that day to be drawn.
class DayBarsChart : public QWidget {
    Q_OBJECT
public:
    explicit DayBarsChart(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    void setDays(std::vector<chart::DayFigures> days);
    void clear() { setDays({}); }
    const std::vector<chart::DayFigures>& days() const { return days_; }
    // What the bars, their axis and the pointer's note are read in.
    void setUnits(geo::Units units);

    // Where the bars are drawn, inside the axes' labels.
    QRect plotArea() const;
    // The day whose slot holds x; invalid outside the slots.
    QDate dayAt(int x) const;
    // The middle of day's slot.
    int xOf(QDate day) const;

signals:
    void dayClicked(QDate day);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int indexAt(int x) const;
    QString dayText(const chart::DayFigures& day) const;
    double driven(const chart::DayFigures& day) const;

    std::vector<chart::DayFigures> days_;
    geo::Units units_ = geo::Units::Kilometres;
    ValueAxis axis_; // in units_
    int hovered_ = -1;
};

} // namespace app
