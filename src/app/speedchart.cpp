/*
 * Turns a speed profile into a painted chart, and pointer events into signals about fixes or
 * times. A new profile, width or unit passes through reduceToPixels(), which merges the profile's
 * columns into one entry per x of the plot; painting the speeds and finding a fix read those
 * entries, not the columns. xOf() and stampAt() convert between time and x over view_, so view_
 * and profile_ have to be set before the reduction. The hover state keeps a fix with its x and is
 * dropped on a new profile or a resize.
 */
#include "app/speedchart.h"

#include "app/chartpaint.h"
#include "geo/units.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace app {

namespace {

// In milliseconds, like the stamps.
constexpr qint64 minute = 60 * 1000;
constexpr qint64 hour = 60 * minute;
constexpr qint64 day = 24 * hour;
// The pointer takes the nearest recorded column within this many pixels.
constexpr int reach = 4;

// A step of the time axis: a fixed length, or whole months.
struct TimeStep {
    // Milliseconds; 0 in the steps that count months, whose length varies.
    qint64 length;
    int months;
};

// In ascending order, because painting takes the first step whose labels fit; the last one is also
// the fallback when none does.
constexpr TimeStep timeSteps[] = {
    {minute, 0},      {2 * minute, 0}, {5 * minute, 0}, {10 * minute, 0}, {15 * minute, 0},
    {30 * minute, 0}, {hour, 0},       {2 * hour, 0},   {3 * hour, 0},    {6 * hour, 0},
    {12 * hour, 0},   {day, 0},        {2 * day, 0},    {7 * day, 0},     {14 * day, 0},
    {0, 1},           {0, 2},          {0, 3},          {0, 6},           {0, 12},
};


} // namespace

SpeedChart::SpeedChart(QWidget* parent, const QTimeZone& zone)
    : QWidget(parent)
    , zone_(zone)
{
    // Without tracking, Qt reports moves only while a button is held, and hovering would show
    // nothing.
    setMouseTracking(true);
    // Its height is the user's, on the splitter below the map.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setMinimumHeight(80);
}

QSize SpeedChart::sizeHint() const
{
    return {400, 150};
}

void SpeedChart::setProfile(chart::SpeedProfile profile)
{
    profile_ = std::move(profile);
    // The time axis spans the fixes shown, with a little room at both ends,
    // so that a drive of minutes fills the chart instead of a few pixels of
    // its day.
    view_ = profile_.range;
    // An hour of fixes gets 3,600,000 / 40 = 90,000 ms of room at each end; ten minutes would get
    // 15 s and are raised to a minute. The + 1 is there because the end of a range is exclusive.
    // With the stamps the other way round, the axis keeps the profile's whole range.
    if (profile_.lastStamp >= profile_.firstStamp) {
        const qint64 pad = std::max<qint64>((profile_.lastStamp - profile_.firstStamp) / 40, minute);
        view_ = {profile_.firstStamp - pad, profile_.lastStamp + pad + 1};
    }
    axis_ = ValueAxis::upTo(geo::speedIn(profile_.maxSpeedMS, units_));
    endHover();
    reduceToPixels();
    update();
}

void SpeedChart::clear()
{
    setProfile({});
}

// The axis and the pixels hold converted speeds, so both are worked out again. A hovered fix
// stays, since its speed is converted when painted.
void SpeedChart::setUnits(geo::Units units)
{
    if (units == units_)
        return;
    units_ = units;
    axis_ = ValueAxis::upTo(geo::speedIn(profile_.maxSpeedMS, units_));
    reduceToPixels();
    update();
}

// The zone affects the ticks and texts but not which time a pixel covers, so a repaint is enough.
void SpeedChart::setTimeZone(const QTimeZone& zone)
{
    zone_ = zone;
    update();
}

QRect SpeedChart::plotArea() const
{
    // Room for value labels of four digits.
    return app::plotArea(*this, QStringLiteral("0000"));
}

// Has to run again whenever the profile, view_, the units or the plot's width change. With nothing
// to show, the entries still match the width but stay unrecorded.
void SpeedChart::reduceToPixels()
{
    const QRect plot = plotArea();
    const qint64 width = std::max(plot.width(), 0);
    const auto count = qint64(profile_.columns.size());
    pixels_.assign(size_t(width), Pixel{});
    const qint64 span = view_.to - view_.from;
    if (count == 0 || profile_.rows == 0 || span <= 0)
        return;
    const store::StampRange& range = profile_.range;
    qint64 lastBefore = -1; // the last recorded column left of the pixel
    for (qint64 x = 0; x < width; ++x) {
        // The pixel's slice of the time shown, and the columns it meets.
        const qint64 begin = view_.from + qint64(double(span) * double(x) / double(width));
        // The same formula as the next pixel's begin, so the slices meet without gap or overlap.
        const qint64 end = view_.from + qint64(double(span) * double(x + 1) / double(width));
        // The padding at both ends lies outside the profile and has no columns.
        if (end <= range.from || begin >= range.to)
            continue;
        const qint64 from = profile_.columnOf(std::max(begin, range.from));
        // The end is exclusive, hence the - 1 before the lookup and the + 1 after it. At least one
        // column is taken, even where a slice is shorter than a millisecond and rounds to nothing.
        const qint64 to =
            std::max(from + 1, qint64(profile_.columnOf(std::min(end, range.to) - 1)) + 1);
        Pixel& pixel = pixels_[size_t(x)];
        qint64 first = -1;
        for (qint64 c = from; c < to; ++c) {
            const chart::ProfileColumn& column = profile_.columns[size_t(c)];
            if (column.fixes == 0)
                continue;
            const double low = geo::speedIn(column.minSpeedMS, units_);
            const double high = geo::speedIn(column.maxSpeedMS, units_);
            // On equal speeds the earlier column's fix stays.
            if (!pixel.recorded || high > pixel.maxSpeed) {
                pixel.maxSpeed = high;
                pixel.fastest = column.fastest;
            }
            if (!pixel.recorded || low < pixel.minSpeed)
                pixel.minSpeed = low;
            if (first < 0)
                first = c;
            pixel.recorded = true;
        }
        if (!pixel.recorded)
            continue;
        // A column wider than a pixel stands in several: they join. Else the
        // line runs on only from the column just before, unbroken.
        pixel.joinsPrevious =
            x > 0 && pixels_[size_t(x - 1)].recorded
            && (first == lastBefore
                || (first == lastBefore + 1 && profile_.columns[size_t(first)].joinsPrevious));
        // The last column with fixes counts, not simply the last one met. If a pixel meets columns
        // 10 to 12 and only 10 has fixes, a next pixel starting at 13 does not join, as 13 is
        // neither 10 nor 11.
        for (qint64 c = to - 1; c >= from; --c) {
            if (profile_.columns[size_t(c)].fixes > 0) {
                lastBefore = c;
                break;
            }
        }
    }
}

std::optional<chart::ProfileFix> SpeedChart::fixAt(int x) const
{
    const QRect plot = plotArea();
    const int at = x - plot.left();
    // Just outside the plot the pointer can still reach a pixel at its edge.
    if (pixels_.empty() || at < -reach || at >= int(pixels_.size()) + reach)
        return std::nullopt;
    // Searches outwards from the pointer, left before right: at 50, with 48 and 52 recorded and
    // nothing nearer, 48 wins.
    for (int distance = 0; distance <= reach; ++distance) {
        for (const int p : {at - distance, at + distance}) {
            if (p >= 0 && p < int(pixels_.size()) && pixels_[size_t(p)].recorded)
                return pixels_[size_t(p)].fastest;
        }
    }
    return std::nullopt;
}

// A stamp outside the time shown gives the nearest edge of the plot. Clamping before the
// conversion to int keeps far-off stamps from overflowing it.
int SpeedChart::xOf(qint64 stamp) const
{
    const QRect plot = plotArea();
    const double span = double(view_.to - view_.from);
    if (span <= 0 || plot.width() <= 0)
        return plot.left();
    const double at = double(stamp - view_.from) / span * plot.width();
    return plot.left() + int(std::clamp(std::floor(at), 0.0, double(plot.width() - 1)));
}

qint64 SpeedChart::stampAt(int x) const
{
    const QRect plot = plotArea();
    if (plot.width() <= 0)
        return view_.from;
    // Takes the middle of the pixel, so that xOf() leads back to the same x. With 1000 ms over 100
    // pixels, offset 10 gives 105 ms, which xOf() floors from 10.5 to 10.
    const double at = std::clamp(double(x - plot.left()) + 0.5, 0.0, double(plot.width()));
    return view_.from + qint64(double(view_.to - view_.from) * at / plot.width());
}

void SpeedChart::setTimeCursor(std::optional<qint64> stamp)
{
    if (stamp == timeCursor_)
        return;
    timeCursor_ = stamp;
    update();
}

QString SpeedChart::timeText(qint64 stamp, bool withSeconds) const
{
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(stamp, zone_);
    const QString clock =
        time.toString(withSeconds ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
    // The date is left out when the axis spans a day or less.
    if (view_.to - view_.from <= day)
        return clock;
    return locale().toString(time.date(), QStringLiteral("d MMM yyyy")) + QLatin1Char(' ') + clock;
}

// Later layers cover earlier ones: grid and labels, speeds, replay time, then the pointer's mark
// and note.
void SpeedChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& colours = palette();
    const QRect plot = plotArea();
    painter.fillRect(rect(), colours.color(QPalette::Window));
    painter.fillRect(plot, colours.color(QPalette::Base));
    if (plot.width() <= 0 || plot.height() <= 0)
        return;
    const QColor muted = colours.color(QPalette::PlaceholderText);
    const QColor grid = colours.color(QPalette::Mid);
    const QColor accent = colours.color(QPalette::Highlight);
    const QFontMetrics metrics = fontMetrics();
    const auto yOf = [&](double speed) { return axis_.yOf(speed, plot); };

    // The speed grid and its labels.
    axis_.draw(painter, plot, *this);
    if (axis_.top > 0) {
        painter.setPen(muted);
        painter.drawText(plot.adjusted(6, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                         geo::speedSymbol(units_));
    }

    // The time axis: the smallest step whose labels do not crowd.
    const qint64 span = view_.to - view_.from;
    if (span > 0) {
        const double pixelsPerMs = double(plot.width()) / double(span);
        const int labelWidth = metrics.horizontalAdvance(QStringLiteral("00 May 0000")) + 12;
        const TimeStep* step = &timeSteps[std::size(timeSteps) - 1];
        for (const TimeStep& candidate : timeSteps) {
            // The mean month serves only to judge the fit; the ticks themselves follow the
            // calendar. If a label needs 90 pixels and 800 pixels show 24 hours, two hours take 67
            // and three take 100, so the step is three hours.
            const double length = candidate.months ? candidate.months * 30.44 * double(day)
                                                   : double(candidate.length);
            if (length * pixelsPerMs >= labelWidth) {
                step = &candidate;
                break;
            }
        }
        const QDateTime start = QDateTime::fromMSecsSinceEpoch(view_.from, zone_);
        // Starts at midnight, or on 1 January for months, so that ticks fall on round times rather
        // than on offsets from the first fix. Those before the view are stepped over without
        // drawing.
        QDateTime tick(start.date(), QTime(0, 0), zone_);
        if (step->months)
            tick = QDateTime(QDate(start.date().year(), 1, 1), QTime(0, 0), zone_);
        // The guard bounds the loop whatever the dates and step are.
        for (int guard = 0; guard < 10000 && tick.toMSecsSinceEpoch() < view_.to; ++guard) {
            const qint64 at = tick.toMSecsSinceEpoch();
            if (at >= view_.from) {
                const int x = xOf(at);
                painter.setPen(grid);
                painter.drawLine(x, plot.top(), x, plot.bottom());
                QString label;
                // January carries the year, and midnight the date once more than a day is shown,
                // so a row of short labels still tells where it is.
                if (step->months)
                    label = locale().toString(tick.date(), tick.date().month() == 1
                                                               ? QStringLiteral("MMM yyyy")
                                                               : QStringLiteral("MMM"));
                else if (step->length >= day || (tick.time() == QTime(0, 0) && span > day))
                    label = locale().toString(tick.date(), QStringLiteral("d MMM"));
                else
                    label = tick.toString(QStringLiteral("HH:mm"));
                // One the right edge would cut is left out.
                if (x + (metrics.horizontalAdvance(label) + 1) / 2 > width())
                    label.clear();
                painter.setPen(muted);
                painter.drawText(
                    QRect(x - labelWidth / 2, plot.bottom() + 3, labelWidth, metrics.height()),
                    Qt::AlignHCenter | Qt::AlignTop, label);
            }
            tick = step->months ? tick.addMonths(step->months) : tick.addMSecs(step->length);
        }
    }

    // The speeds: below the highest of each column a light fill, and a line
    // through lowest and highest that joins the column before unless a gap
    // lies between them.
    QColor fill = accent;
    // Translucent, so the grid shows through.
    fill.setAlpha(60);
    painter.setPen(accent);
    for (size_t p = 0; p < pixels_.size(); ++p) {
        const Pixel& pixel = pixels_[p];
        if (!pixel.recorded)
            continue;
        const int x = plot.left() + int(p);
        double low = pixel.minSpeed;
        double high = pixel.maxSpeed;
        // Stretches the line to meet the previous pixel's span: after 40 to 50, a pixel of 60 to
        // 70 is drawn from 50 to 70. joinsPrevious is never set on the first pixel, so p - 1
        // exists.
        if (pixel.joinsPrevious) {
            const Pixel& before = pixels_[p - 1];
            low = std::min(low, before.maxSpeed);
            high = std::max(high, before.minSpeed);
        }
        // The fill uses the pixel's own highest speed, not the stretched one.
        painter.fillRect(QRect(QPoint(x, yOf(pixel.maxSpeed)), QPoint(x, plot.bottom())), fill);
        painter.drawLine(x, yOf(low), x, yOf(high));
    }

    // The replay's time, in the colour of the car on the map.
    if (timeCursor_ && span > 0) {
        const int x = xOf(*timeCursor_);
        painter.setPen(QPen(QColor(0xc6, 0x28, 0x28), 2));
        painter.drawLine(x, plot.top(), x, plot.bottom());
    }

    // The fix under the pointer: a mark on the line and its time and speed.
    if (hovered_) {
        // The x of the fix itself, which may lie a few pixels from the pointer.
        const int x = hoverX_;
        const int y = yOf(geo::speedIn(hovered_->speedMS, units_));
        painter.setPen(colours.color(QPalette::Text));
        painter.drawLine(x, plot.top(), x, plot.bottom());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(accent);
        painter.drawEllipse(QPoint(x, y), 4, 4);
        const QString text = timeText(hovered_->stamp, true) + QStringLiteral("   ")
                             + locale().toString(geo::speedIn(hovered_->speedMS, units_), 'f', 1)
                             + QLatin1Char(' ') + geo::speedSymbol(units_);
        drawPointerNote(painter, plot, x, text, *this);
    }
}

void SpeedChart::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The remembered x belongs to the old width.
    endHover();
    reduceToPixels();
}

// Signals only when the fix or its x changes, so moving within reach of the same fix stays silent.
void SpeedChart::hoverAt(int x)
{
    const std::optional<chart::ProfileFix> fix = fixAt(x);
    if (!fix) {
        endHover();
        return;
    }
    const int fixX = xOf(fix->stamp);
    if (hovered_ && hovered_->stamp == fix->stamp && hoverX_ == fixX)
        return;
    hovered_ = fix;
    hoverX_ = fixX;
    update();
    emit fixHovered(*fix);
}

// Does nothing without a hover, so hoverEnded follows a fixHovered and is not repeated.
void SpeedChart::endHover()
{
    if (!hovered_)
        return;
    hovered_.reset();
    hoverX_ = -1;
    update();
    emit hoverEnded();
}

void SpeedChart::mouseMoveEvent(QMouseEvent* event)
{
    hoverAt(event->position().toPoint().x());
}

void SpeedChart::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // With the replay's time shown, a click counts even where nothing was recorded, since any x
    // has a time.
    if (timeCursor_) {
        emit timeClicked(stampAt(event->position().toPoint().x()));
        return;
    }
    if (const std::optional<chart::ProfileFix> fix = fixAt(event->position().toPoint().x()))
        emit fixClicked(*fix);
}

void SpeedChart::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    endHover();
}

void SpeedChart::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A new font or style can change the room the labels take, and with it the plot's width, which
    // the pixels must match.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange
        || event->type() == QEvent::StyleChange)
        reduceToPixels();
    update();
}

} // namespace app
