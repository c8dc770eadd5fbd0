#pragma once

#include "app/chartpaint.h"
#include "chart/speedprofile.h"
#include "geo/units.h"

#include <QTimeZone>
#include <QWidget>

#include <optional>
#include <vector>

namespace app {

// Speed in km/h (or mph) against clock time, painted from a speed profile: each pixel
// column shows the lowest and highest speed of its slice of time, so a year
// of fixes costs no more to draw than a day. Times without recording and
// jumps of the map's gap rule are gaps in the line. The pointer over a column
// shows that column's fastest fix (time and speed) and reports it, a click
// reports it too; the window marks it on the map. Colours come from the
// palette, so the chart follows the window's theme.
class SpeedChart : public QWidget {
    Q_OBJECT
public:
    // The columns a profile for the chart is worked out in: more than the
    // pixels of a wide screen, so the chart can be drawn at any width.
    static constexpr int profileColumns = 4096;

    explicit SpeedChart(QWidget* parent = nullptr, const QTimeZone& zone = QTimeZone::utc());

    QSize sizeHint() const override;
    void setProfile(chart::SpeedProfile profile);
    void clear();
    const chart::SpeedProfile& profile() const { return profile_; }

    // The clock the time axis and the pointer's time are read in.
    void setTimeZone(const QTimeZone& zone);
    const QTimeZone& timeZone() const { return zone_; }

    // What the axis and the pointer's speed are read in.
    void setUnits(geo::Units units);

    // Where the speeds are drawn, inside the axes' labels.
    QRect plotArea() const;
    // The fix shown at x, the nearest within a few pixels when x's own column
    // is empty; none where nothing was recorded.
    std::optional<chart::ProfileFix> fixAt(int x) const;
    // The x of the pixel column that holds stamp.
    int xOf(qint64 stamp) const;
    // The time at x of the plot.
    qint64 stampAt(int x) const;

    // The replay's time: a line across the chart. While it is shown, a click
    // moves it (timeClicked) instead of choosing a fix.
    void setTimeCursor(std::optional<qint64> stamp);
    std::optional<qint64> timeCursor() const { return timeCursor_; }

signals:
    void fixHovered(const chart::ProfileFix& fix);
    void hoverEnded();
    void fixClicked(const chart::ProfileFix& fix);
    void timeClicked(qint64 stamp);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The profile's columns merged into the plot's pixel columns.
    struct Pixel {
        bool recorded = false;
        bool joinsPrevious = false;
        double minSpeed = 0; // in units_
        double maxSpeed = 0;
        chart::ProfileFix fastest;
    };
    void reduceToPixels();
    void hoverAt(int x);
    void endHover();
    QString timeText(qint64 stamp, bool withSeconds) const;

    chart::SpeedProfile profile_;
    // The time the axis spans: the fixes of the profile, padded.
    store::StampRange view_;
    QTimeZone zone_ = QTimeZone::utc();
    geo::Units units_ = geo::Units::Kilometres;
    std::vector<Pixel> pixels_; // one per x of plotArea()
    ValueAxis axis_;            // in units_
    std::optional<chart::ProfileFix> hovered_;
    int hoverX_ = -1;
    std::optional<qint64> timeCursor_;
};

} // namespace app
