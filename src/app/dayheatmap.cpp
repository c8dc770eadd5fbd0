#include "app/dayheatmap.h"

#include "app/chartpaint.h"
#include "geo/units.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace app {

namespace {

constexpr int margin = 4;
constexpr int steps = 5;

// a moved toward b by share; Highlight over Base this way keeps the steps
// readable on light and dark palettes alike, where a fixed ramp would not.
QColor blend(const QColor& a, const QColor& b, double share)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * share),
                            float(a.greenF() + (b.greenF() - a.greenF()) * share),
                            float(a.blueF() + (b.blueF() - a.blueF()) * share));
}

// The room under the squares for the legend and the pointer's note, which
// goes there so that it hides no day.
int bottomStrip(const QFontMetrics& metrics)
{
    return metrics.height() + 12;
}

int gapFor(int cell)
{
    return cell >= 8 ? 2 : 1;
}

// The countries' colours, in the order of the year's countries (the one of
// the most days first): hues far apart at a middle lightness, so that each
// reads on a light base as on a dark one, and none is the grey of a day
// without a country.
QColor countryHue(int index)
{
    static const QColor hues[] = {
        QColor(0x4e, 0x79, 0xa7), QColor(0xf2, 0x8e, 0x2b), QColor(0x59, 0xa1, 0x4f),
        QColor(0xe1, 0x57, 0x59), QColor(0xb0, 0x7a, 0xa1), QColor(0x76, 0xb7, 0xb2),
        QColor(0xed, 0xc9, 0x48), QColor(0x9c, 0x75, 0x5f), QColor(0xff, 0x9d, 0xa7)};
    constexpr int count = int(std::size(hues));
    const QColor hue = hues[index % count];
    // A year of more countries than hues: the hues again, darker, then
    // lighter, by turns.
    const int round = index / count;
    if (round == 0)
        return hue;
    return round % 2 == 1 ? hue.darker(100 + 40 * ((round + 1) / 2))
                          : hue.lighter(100 + 25 * (round / 2));
}

// What the key says of a country: "AT Austria".
QString keyText(const summary::CountryDays& country)
{
    return country.code + QLatin1Char(' ') + country.name;
}

} // namespace

QString DayHeatMap::colouringName(Colouring colouring)
{
    return colouring == Colouring::Country ? QStringLiteral("country") : QStringLiteral("distance");
}

DayHeatMap::Colouring DayHeatMap::colouringNamed(const QString& name)
{
    return name == QLatin1String("country") ? Colouring::Country : Colouring::Distance;
}

DayHeatMap::DayHeatMap(const QLocale& locale, QWidget* parent)
    : QWidget(parent)
    , year_(QDate::currentDate().year())
{
    setObjectName(QStringLiteral("dayHeatMap"));
    setLocale(locale);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// About 11 px at the usual font, following the font so that the squares
// keep their share of the labels on a large font or a scaled screen.
int DayHeatMap::naturalCell() const
{
    return std::max(4, int(std::lround(fontMetrics().height() * 11.0 / 16.0)));
}

int DayHeatMap::labelWidth() const
{
    int widest = 0;
    for (int day = 1; day <= 7; ++day)
        widest = std::max(
            widest, fontMetrics().horizontalAdvance(locale().dayName(day, QLocale::ShortFormat)));
    return widest;
}

QSize DayHeatMap::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    const int pitch = naturalCell() + gapFor(naturalCell());
    const int wide = margin + labelWidth() + 6 + columnsOfYear() * pitch + margin;
    return {wide, metrics.height() + 4 + 7 * pitch + strip(std::max(wide, width()))};
}

// As high as the key needs at the width the widget has: a narrower one may
// need another line of it, which resizeEvent() asks for.
QSize DayHeatMap::minimumSizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    const int pitch = 4 + gapFor(4);
    const int wide = margin + labelWidth() + 6 + columnsOfYear() * pitch + margin;
    return {wide, metrics.height() + 4 + 7 * pitch + strip(std::max(wide, width()))};
}

int DayHeatMap::keyLines(int width) const
{
    if (colouring_ != Colouring::Country)
        return 1;
    const QFontMetrics metrics = fontMetrics();
    const int left = margin + labelWidth() + 6;
    const int right = width - margin;
    int lines = 1;
    int x = left;
    for (const summary::CountryDays& country : countries()) {
        const int item = metrics.horizontalAdvance(keyText(country)) + 4 + metrics.ascent();
        if (x > left && x + item > right) {
            ++lines;
            x = left;
        }
        x += item + 12;
    }
    return lines;
}

int DayHeatMap::strip(int width) const
{
    const QFontMetrics metrics = fontMetrics();
    if (colouring_ != Colouring::Country)
        return bottomStrip(metrics);
    const int lines = keyLines(width);
    return bottomStrip(metrics) + (lines - 1) * (metrics.height() + 2);
}

void DayHeatMap::setDays(const std::vector<summary::Day>& days)
{
    days_.clear();
    mostKm_.clear();
    countries_.clear();
    std::map<int, std::vector<summary::Day>> byYear;
    for (const summary::Day& day : days) {
        if (!day.day.isValid())
            continue;
        days_[day.day] = day;
        double& most = mostKm_[day.day.year()];
        if (day.fixes > 0)
            most = std::max(most, day.distanceM / 1000);
        if (!day.countries.empty())
            byYear[day.day.year()].push_back(day);
    }
    for (const auto& [year, ofYear] : byYear)
        countries_[year] = summary::countryDaysOf(ofYear);
    const QList<int> withFixes = years();
    if (!withFixes.isEmpty() && !withFixes.contains(year_))
        year_ = withFixes.back();
    hovered_ = {};
    keyLines_ = keyLines(width());
    updateGeometry();
    update();
}

void DayHeatMap::clear()
{
    setDays({});
}

void DayHeatMap::setUnits(geo::Units units)
{
    units_ = units;
    update();
}

void DayHeatMap::setColouring(Colouring colouring)
{
    if (colouring == colouring_)
        return;
    colouring_ = colouring;
    keyLines_ = keyLines(width());
    updateGeometry(); // the key of the countries may take more lines
    update();
}

const std::vector<summary::CountryDays>& DayHeatMap::countries() const
{
    static const std::vector<summary::CountryDays> none;
    const auto it = countries_.find(year_);
    return it == countries_.end() ? none : it->second;
}

QColor DayHeatMap::countryColor(const QString& code) const
{
    const std::vector<summary::CountryDays>& ofYear = countries();
    for (size_t i = 0; i < ofYear.size(); ++i)
        if (ofYear[i].code == code)
            return countryHue(int(i));
    return stepColor(0);
}

void DayHeatMap::setYear(int year)
{
    if (year == year_)
        return;
    year_ = year;
    hovered_ = {};
    keyLines_ = keyLines(width());
    updateGeometry(); // a year may need a 54th column, its countries more key
    update();
}

QList<int> DayHeatMap::years() const
{
    QList<int> found;
    for (const auto& [date, day] : days_)
        if (day.fixes > 0 && (found.isEmpty() || found.back() != date.year()))
            found.append(date.year());
    return found;
}

bool DayHeatMap::hasFixes(QDate day) const
{
    const auto it = days_.find(day);
    return it != days_.end() && it->second.fixes > 0;
}

int DayHeatMap::rowOf(QDate day) const
{
    return (day.dayOfWeek() - int(locale().firstDayOfWeek()) + 7) % 7;
}

int DayHeatMap::columnOf(QDate day) const
{
    const QDate first(day.year(), 1, 1);
    return int((first.daysTo(day) + rowOf(first)) / 7);
}

// 53 weeks mostly, 54 for a leap year that starts on the last row.
int DayHeatMap::columnsOfYear() const
{
    return columnOf(QDate(year_, 12, 31)) + 1;
}

DayHeatMap::Grid DayHeatMap::grid() const
{
    const QFontMetrics metrics = fontMetrics();
    Grid grid;
    grid.columns = columnsOfYear();
    grid.origin = {margin + labelWidth() + 6, metrics.height() + 4};
    const int wide = (width() - grid.origin.x() - margin) / grid.columns;
    const int high = (height() - grid.origin.y() - strip(width())) / 7;
    const int fit = std::min(wide, high);
    grid.cell = std::max(4, fit - gapFor(fit));
    grid.pitch = grid.cell + gapFor(grid.cell);
    return grid;
}

QRect DayHeatMap::cellRect(QDate day) const
{
    if (!day.isValid() || day.year() != year_)
        return {};
    const Grid g = grid();
    return {g.origin.x() + columnOf(day) * g.pitch, g.origin.y() + rowOf(day) * g.pitch, g.cell,
            g.cell};
}

QDate DayHeatMap::dayAt(QPoint point) const
{
    const Grid g = grid();
    const QPoint inside = point - g.origin;
    if (inside.x() < 0 || inside.y() < 0)
        return {};
    const int column = inside.x() / g.pitch;
    const int row = inside.y() / g.pitch;
    if (column >= g.columns || row >= 7)
        return {};
    const QDate first(year_, 1, 1);
    const QDate day = first.addDays(column * 7 + row - rowOf(first));
    return day.year() == year_ ? day : QDate();
}

// Steps on a log of the distance against the year's longest day: a few long
// journeys would otherwise leave every commuting day on the first step.
int DayHeatMap::level(QDate day) const
{
    const auto it = days_.find(day);
    if (it == days_.end() || it->second.fixes <= 0 || it->second.distanceM <= 0)
        return 0;
    const auto most = mostKm_.find(day.year());
    if (most == mostKm_.end() || most->second <= 0)
        return 0;
    const double share = std::log1p(it->second.distanceM / 1000) / std::log1p(most->second);
    return std::clamp(int(std::ceil(share * steps - 1e-9)), 1, steps);
}

QColor DayHeatMap::stepColor(int step) const
{
    const QPalette& colours = palette();
    const QColor base = colours.color(QPalette::Base);
    if (step <= 0)
        return blend(base, colours.color(QPalette::Mid), 0.45);
    static constexpr double strength[steps] = {0.3, 0.47, 0.64, 0.82, 1.0};
    return blend(base, colours.color(QPalette::Highlight), strength[std::min(step, steps) - 1]);
}

QColor DayHeatMap::cellColor(QDate day) const
{
    if (colouring_ == Colouring::Country)
        return cellColors(day).front();
    return stepColor(level(day));
}

QList<QColor> DayHeatMap::cellColors(QDate day) const
{
    if (colouring_ != Colouring::Country)
        return {stepColor(level(day))};
    const auto it = days_.find(day);
    if (it == days_.end() || it->second.countries.empty())
        return {stepColor(0)};
    QList<QColor> colours;
    for (const summary::DayCountry& country : it->second.countries)
        colours.append(countryColor(country.code));
    return colours;
}

QString DayHeatMap::dayText(QDate day) const
{
    const QString date = locale().toString(day, QLocale::LongFormat);
    const auto it = days_.find(day);
    if (it == days_.end() || it->second.fixes == 0)
        return date + QStringLiteral(": no fixes");
    QString text =
        date
        + QStringLiteral(": %1 %2, top %3 %4")
              .arg(locale().toString(geo::distanceIn(it->second.distanceM, units_), 'f', 1),
                   geo::distanceSymbol(units_),
                   locale().toString(geo::speedIn(it->second.topSpeedMS, units_), 'f', 1),
                   geo::speedSymbol(units_));
    if (colouring_ == Colouring::Country && !it->second.countries.empty()) {
        QStringList names;
        for (const summary::DayCountry& country : it->second.countries) {
            const auto named = std::find_if(
                countries().begin(), countries().end(),
                [&](const summary::CountryDays& of) { return of.code == country.code; });
            names << (named != countries().end() ? named->name : country.code);
        }
        text += QStringLiteral(" \u00b7 ") + names.join(QStringLiteral(", "));
    }
    return text;
}

// "AT Austria ■  DE Germany ■": the countries of the year in the order of
// their colours, on as many lines as the width needs.
void DayHeatMap::drawKey(QPainter& painter, int top) const
{
    const QFontMetrics metrics = fontMetrics();
    const int left = margin + labelWidth() + 6;
    const int right = width() - margin;
    const int square = metrics.ascent();
    painter.setPen(palette().color(QPalette::PlaceholderText));
    if (countries().empty()) {
        const QString none = QStringLiteral("no country known on these days");
        painter.drawText(QRect(left, top, metrics.horizontalAdvance(none) + 2, metrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, none);
        return;
    }
    int x = left;
    int y = top;
    for (size_t i = 0; i < countries().size(); ++i) {
        const QString text = keyText(countries()[i]);
        const int item = metrics.horizontalAdvance(text) + 4 + square;
        if (x > left && x + item > right) {
            x = left;
            y += metrics.height() + 2;
        }
        painter.drawText(QRect(x, y, metrics.horizontalAdvance(text) + 2, metrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, text);
        painter.fillRect(QRect(x + metrics.horizontalAdvance(text) + 4,
                               y + (metrics.height() - square) / 2, square, square),
                         countryHue(int(i)));
        x += item + 12;
    }
}

void DayHeatMap::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& colours = palette();
    const QFontMetrics metrics = fontMetrics();
    const QColor muted = colours.color(QPalette::PlaceholderText);
    painter.fillRect(rect(), colours.color(QPalette::Window));
    const Grid g = grid();

    const QDate first(year_, 1, 1);
    if (colouring_ == Colouring::Country) {
        // A stripe for each country of the day, the last one to the edge.
        for (QDate day = first; day.year() == year_; day = day.addDays(1)) {
            const QRect cell = cellRect(day);
            const QList<QColor> parts = cellColors(day);
            const int count = int(parts.size());
            for (int i = 0; i < count; ++i) {
                const int from = cell.left() + cell.width() * i / count;
                const int to = cell.left() + cell.width() * (i + 1) / count;
                painter.fillRect(QRect(from, cell.top(), to - from, cell.height()), parts[i]);
            }
        }
    } else {
        for (QDate day = first; day.year() == year_; day = day.addDays(1))
            painter.fillRect(cellRect(day), cellColor(day));
    }

    // The months over the week where each begins, unless the squares are
    // too small for the name to clear the one before.
    painter.setPen(muted);
    int lastRight = -metrics.height();
    for (int month = 1; month <= 12; ++month) {
        const int x = g.origin.x() + columnOf(QDate(year_, month, 1)) * g.pitch;
        const QString name = locale().monthName(month, QLocale::ShortFormat);
        if (x < lastRight + 4)
            continue;
        painter.drawText(QRect(x, 1, metrics.horizontalAdvance(name) + 2, metrics.height()),
                         Qt::AlignLeft | Qt::AlignTop, name);
        lastRight = x + metrics.horizontalAdvance(name);
    }

    // Every other weekday, or fewer where the rows are lower than a line.
    const int every = std::max(2, (metrics.height() + g.pitch - 1) / g.pitch);
    for (int row = 0; row < 7; row += every) {
        const int weekday = (int(locale().firstDayOfWeek()) - 1 + row) % 7 + 1;
        painter.drawText(
            QRect(margin, g.origin.y() + row * g.pitch + g.cell / 2 - metrics.height() / 2,
                  labelWidth(), metrics.height()),
            Qt::AlignRight | Qt::AlignVCenter, locale().dayName(weekday, QLocale::ShortFormat));
    }

    // The legend under the last weeks, right-aligned with them; or the key
    // of the countries.
    const int gridBottom = g.origin.y() + 7 * g.pitch;
    const int legendTop = gridBottom + 4;
    if (colouring_ == Colouring::Country) {
        drawKey(painter, legendTop);
    } else {
        const QString less = QStringLiteral("less");
        const QString more = QStringLiteral("more");
        int x = g.origin.x() + g.columns * g.pitch - g.pitch + g.cell
                - metrics.horizontalAdvance(more);
        painter.drawText(QRect(x, legendTop, metrics.horizontalAdvance(more) + 2, metrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, more);
        x -= 4;
        for (int step = steps; step >= 0; --step) {
            x -= g.pitch;
            painter.fillRect(QRect(x, legendTop + (metrics.height() - g.cell) / 2, g.cell, g.cell),
                             stepColor(step));
        }
        x -= 4 + metrics.horizontalAdvance(less);
        painter.drawText(QRect(x, legendTop, metrics.horizontalAdvance(less) + 2, metrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, less);
    }

    if (hovered_.isValid()) {
        const QRect cell = cellRect(hovered_);
        painter.setPen(colours.color(QPalette::Text));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(cell.adjusted(0, 0, -1, -1));
        drawPointerNote(painter, QRect(0, gridBottom, width(), height() - gridBottom),
                        cell.center().x(), dayText(hovered_), *this);
    }
}

void DayHeatMap::mouseMoveEvent(QMouseEvent* event)
{
    const QDate day = dayAt(event->position().toPoint());
    if (day == hovered_)
        return;
    hovered_ = day;
    setCursor(hasFixes(day) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void DayHeatMap::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QDate day = dayAt(event->position().toPoint());
    if (hasFixes(day))
        emit dayClicked(day);
}

void DayHeatMap::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    hovered_ = {};
    unsetCursor();
    update();
}

// The key of the countries may take another line at the new width.
void DayHeatMap::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int lines = keyLines(width());
    if (lines != keyLines_) {
        keyLines_ = lines;
        updateGeometry();
    }
}

// Another locale may start the week on another day and name the months
// differently; another font changes the squares' size.
void DayHeatMap::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LocaleChange || event->type() == QEvent::FontChange) {
        updateGeometry();
        update();
    }
}

} // namespace app
