/*
 * Shows a history of driving as totals, charts and tables, and turns clicks on them into signals
 * for whoever owns the panel. Days come in through setDays, which fills the heat map, the year
 * combo, the month bars, the tree of years, months and days, and the summary line. Places come in
 * separately through setPlaces, are sorted there and drawn by showPlaces. The panel keeps copies
 * of both, so a change of units or period redraws without asking for the data again. The
 * countries' table follows the year and the colouring held by the heat map, so showCountries has
 * to run after either changes.
 */
#include "app/summarypanel.h"

#include "app/chartpaint.h"
#include "app/dayheatmap.h"
#include "app/dialogs.h"
#include "app/widgetnames.h"
#include "geo/units.h"
#include "towns/towns.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSet>
#include <QStackedWidget>
#include <QTabBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace app {

// The distance of each month, the years side by side within the month: the
// latest year brightest, so this year reads against the ones before.
class MonthBarsChart : public QWidget {
public:
    explicit MonthBarsChart(const QLocale& locale, QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("MonthBars"));
        // paintEvent takes the month names from the widget's own locale(), so the locale is set
        // here and not kept in a field.
        setLocale(locale);
        // The class gives no size hint, so with the fixed vertical policy this minimum is also the
        // height a layout gives the chart.
        setMinimumHeight(150);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // Only stores the units. The distances in byYear_ and the axis were converted when setMonths
    // ran, so setMonths has to be called again before the bars agree with the new units.
    void setUnits(geo::Units units) { units_ = units; }

    void setMonths(const std::vector<summary::Period>& months)
    {
        byYear_.clear();
        double most = 0;
        for (const summary::Period& month : months) {
            const double distance = geo::distanceIn(month.distanceM, units_);
            // A year met for the first time gets twelve zeros from the map, so a month without
            // data stays 0 and draws no bar. Months count from 1 in QDate and from 0 here: March
            // goes to index 2.
            byYear_[month.first.year()][month.first.month() - 1] = distance;
            most = std::max(most, distance);
        }
        // One axis serves all the years, scaled to the largest single month, so that bars of
        // different years can be compared by height.
        axis_ = ValueAxis::upTo(most);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QPalette& colours = palette();
        const QFontMetrics metrics = fontMetrics();
        QString legend;
        for (const auto& entry : byYear_)
            legend += (legend.isEmpty() ? QString() : QStringLiteral(" · "))
                      + QString::number(entry.first);
        const QString caption = geo::distanceSymbol(units_)
                                + QStringLiteral(" a month, years side by side: ") + legend;
        // The key of the years' colours, right of the caption, or on a line
        // of its own below it where both do not fit: above the bars either way.
        const int labels = metrics.horizontalAdvance(QStringLiteral("00000")) + 10;
        const int key = keyWidth(metrics);
        // The 16 is the least gap between caption and key, the 10 the plot's right margin. With a
        // label margin of 50, a caption of 300 and a key of 100, one line needs 466 pixels, so the
        // key moves below in any widget narrower than 476.
        const bool keyBelow =
            key > 0 && labels + metrics.horizontalAdvance(caption) + 16 + key > width() - 10;
        const int top = metrics.height() * (keyBelow ? 2 : 1) + (keyBelow ? 8 : 6);
        const QRect plot = rect().adjusted(labels, top, -10, -(metrics.height() + 6));
        painter.fillRect(rect(), colours.color(QPalette::Window));
        painter.fillRect(plot, colours.color(QPalette::Base));
        // Leaves before the sums below: without a year the bar width would divide by zero, and a
        // plot squeezed to nothing has no room for bars. The background is painted by then, so the
        // widget still looks empty and not stale.
        if (byYear_.empty() || plot.width() <= 0 || plot.height() <= 0)
            return;
        const auto yOf = [&](double distance) { return axis_.yOf(distance, plot); };
        axis_.draw(painter, plot, *this);
        const double slot = plot.width() / 12.0;
        const int years = int(byYear_.size());
        // Each month's slot keeps 2 pixels free at either side and the years share the rest. A
        // plot 600 wide gives slots of 50, and two years bars of 23, at 2 and 25 within the slot.
        // The lower bound of 1 keeps bars visible when many years meet a narrow window.
        const double barWidth = std::max(1.0, (slot - 4) / years);
        int index = 0;
        for (const auto& [year, months] : byYear_) {
            const QColor colour = yearColour(index);
            for (int m = 0; m < 12; ++m) {
                if (months[size_t(m)] <= 0)
                    continue;
                const int left = plot.left() + int(m * slot + 2 + index * barWidth);
                // A QRect made of two corner points includes both, hence the minus 1: a bar of 23
                // starting at 25 ends at 47, and the bar before it, ending at 24, is not painted
                // over.
                painter.fillRect(QRect(QPoint(left, yOf(months[size_t(m)])),
                                       QPoint(left + int(barWidth) - 1, plot.bottom())),
                                 colour);
            }
            // Counts for each year, also one whose months were all skipped, so that a year's place
            // in the slot and its colour match the key.
            ++index;
        }
        painter.setPen(colours.color(QPalette::PlaceholderText));
        // The months by their first letter where their short names would
        // run into each other.
        bool narrow = false;
        // One name too wide shortens all twelve, so the row never mixes short names and single
        // letters.
        for (int m = 1; m <= 12; ++m)
            narrow = narrow
                     || metrics.horizontalAdvance(locale().monthName(m, QLocale::ShortFormat))
                            > int(slot) - 2;
        for (int m = 0; m < 12; ++m)
            painter.drawText(QRect(plot.left() + int(m * slot), plot.bottom() + 3, int(slot),
                                   metrics.height()),
                             Qt::AlignHCenter | Qt::AlignTop,
                             locale().monthName(m + 1, narrow ? QLocale::NarrowFormat
                                                              : QLocale::ShortFormat));
        painter.drawText(QRect(plot.left(), 2, plot.width(), metrics.height()),
                         Qt::AlignLeft | Qt::AlignTop, caption);
        // QRect::right() is the last pixel inside the plot, so the plus 1 lets the key end exactly
        // at the plot's right edge.
        if (key > 0)
            drawKey(painter, QPoint(plot.right() - key + 1, keyBelow ? metrics.height() + 4 : 2));
    }

private:
    // The colour of the bars of the index-th year, the oldest first.
    QColor yearColour(int index) const
    {
        QColor colour = palette().color(QPalette::Highlight);
        // The opacity grows in even steps up to 1 for the latest year: two years get 0.675 and 1,
        // a single year gets 1. The division needs byYear_ not to be empty, which holds because
        // the callers are walking through it.
        colour.setAlphaF(0.35 + 0.65 * (index + 1) / int(byYear_.size()));
        return colour;
    }

    // "2024 ■ 2025 ■": each year and a square of its colour, for two years
    // or more; 0 wide for one.
    int keyWidth(const QFontMetrics& metrics) const
    {
        if (byYear_.size() < 2)
            return 0;
        int width = 0;
        // These widths must stay the same as the steps drawKey takes: the year, 4, a square as
        // high as the ascent, then 10. The 10 after the last square is taken off again, since
        // nothing follows it.
        for (const auto& entry : byYear_)
            width += metrics.horizontalAdvance(QString::number(entry.first)) + 4
                     + metrics.ascent() + 10;
        return width - 10;
    }

    void drawKey(QPainter& painter, QPoint at) const
    {
        const QFontMetrics metrics = fontMetrics();
        const int square = metrics.ascent();
        int x = at.x();
        int index = 0;
        for (const auto& entry : byYear_) {
            const QString year = QString::number(entry.first);
            painter.setPen(palette().color(QPalette::PlaceholderText));
            painter.drawText(QRect(x, at.y(), metrics.horizontalAdvance(year), metrics.height()),
                             Qt::AlignLeft | Qt::AlignTop, year);
            x += metrics.horizontalAdvance(year) + 4;
            // On the plot's colour, as the bars are.
            const QRect box(x, at.y() + (metrics.height() - square) / 2, square, square);
            // The years' colours are partly transparent, so without this first fill the squares
            // would mix with the window colour and look different from the bars they explain.
            painter.fillRect(box, palette().color(QPalette::Base));
            painter.fillRect(box, yearColour(index++));
            x += square + 10;
        }
    }

    // Sorted by year, which the drawing relies on: the position in the map is the index that
    // yearColour takes and the order of the bars from left to right. The array holds January at 0.
    std::map<int, std::array<double, 12>> byYear_;
    geo::Units units_ = geo::Units::Kilometres;
    ValueAxis axis_; // in units_
};

namespace {

QString hours(qint64 ms)
{
    // Seconds are dropped, not rounded, and the hours do not turn into days: 5,430,000 ms is 90
    // minutes and reads "1:30", four days and four hours read "100:00".
    const qint64 minutes = ms / 60000;
    return QStringLiteral("%1:%2").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// "Home (Potsdam)", a place without a name by its town, "Potsdam", and by
// its position where no town is near; the country of a town only when it
// is not homeCountry.
QString placeName(const places::Place& place, const QString& homeCountry)
{
    const QString town = towns::townTextAt(place.latitude, place.longitude, homeCountry);
    if (place.name.isEmpty())
        return !town.isEmpty() ? town
                               : QStringLiteral("%1, %2")
                                     .arg(place.latitude, 0, 'f', 5)
                                     .arg(place.longitude, 0, 'f', 5);
    // A place named after its town is not written twice: "potsdam" in Potsdam stays "potsdam". The
    // whole town text is compared, so one that also carries a country does not match.
    if (town.isEmpty() || town.compare(place.name, Qt::CaseInsensitive) == 0)
        return place.name;
    return place.name + QStringLiteral(" (") + town + QLatin1Char(')');
}

} // namespace

SummaryPanel::SummaryPanel(const QLocale& locale, QWidget* parent)
    : QWidget(parent)
    , locale_(locale)
{
    setObjectName(QStringLiteral("SummaryPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    lblSummary = named(new QLabel(this), "lblSummary");
    lblSummary->setWordWrap(true);
    bars_ = new MonthBarsChart(locale, this);
    summaryTree = named(new QTreeWidget(this), "summaryTree");
    // The first of two calls: the countries' table is not made yet, so this one only labels the
    // summary tree. The call further down, once countriesList exists, labels both.
    setHeaders();
    summaryTree->header()->setStretchLastSection(false);
    summaryTree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    summaryTree->setRootIsDecorated(true);
    summaryTree->setUniformRowHeights(true);
    // The distance of each day of a year, a square a day; a click draws it.
    heatMap_ = new DayHeatMap(locale, this);
    cmbHeatYear = named(new QComboBox(this), "cmbHeatYear");
    cmbHeatYear->setToolTip(QStringLiteral("The year whose days are shown"));
    // The squares by distance, or by the countries the car was in.
    cmbHeatColour = named(new QComboBox(this), "cmbHeatColour");
    cmbHeatColour->setToolTip(QStringLiteral("What the colour of a day tells"));
    for (const auto colouring : {DayHeatMap::Colouring::Distance, DayHeatMap::Colouring::Country})
        cmbHeatColour->addItem(DayHeatMap::colouringName(colouring),
                               DayHeatMap::colouringName(colouring));
    auto* heatRow = new QHBoxLayout;
    heatCaption_ = named(new QLabel(QStringLiteral("Distance by day in"), this), "lblHeatCaption");
    heatRow->addWidget(heatCaption_);
    heatRow->addWidget(cmbHeatYear);
    heatRow->addSpacing(8);
    heatRow->addWidget(named(new QLabel(QStringLiteral("Colour by:"), this), "lblHeatColour"));
    heatRow->addWidget(cmbHeatColour);
    heatRow->addStretch(1);
    layout->addWidget(lblSummary);
    layout->addWidget(bars_);
    layout->addLayout(heatRow);
    layout->addWidget(heatMap_);
    // Stretch 2 here against 1 for the places and countries below: spare height is shared between
    // these two in that proportion.
    layout->addWidget(summaryTree, 2);
    connect(heatMap_, &DayHeatMap::dayClicked, this, &SummaryPanel::dayChosen);
    // QComboBox::activated comes from the user's choice only. Refilling the combo in setDays
    // therefore does not run this, and setDays calls showCountries itself.
    connect(cmbHeatYear, &QComboBox::activated, this, [this](int index) {
        heatMap_->setYear(cmbHeatYear->itemData(index).toInt());
        showCountries();
    });
    // The combo already shows the choice; the call passes it on to the heat map, the caption and
    // the countries' rows. The signal is emitted here and not in setHeatColouring, so that
    // applying a stored choice does not report it back as a new one.
    connect(cmbHeatColour, &QComboBox::activated, this, [this] {
        setHeatColouring(heatColouring());
        emit heatColouringChosen(heatColouring());
    });
    // The places where the car stands, most visited first: over all time,
    // or the time spent at each in each week, month or year, for a
    // timesheet.
    cmbPlacesPeriod = named(new QComboBox(this), "cmbPlacesPeriod");
    cmbPlacesPeriod->setToolTip(QStringLiteral("The time spent at each place in each period"));
    cmbPlacesPeriod->addItem(QStringLiteral("All time"), QString());
    cmbPlacesPeriod->addItem(QStringLiteral("Week"), places::byName(places::By::Week));
    cmbPlacesPeriod->addItem(QStringLiteral("Month"), places::byName(places::By::Month));
    cmbPlacesPeriod->addItem(QStringLiteral("Year"), places::byName(places::By::Year));
    // The places and the countries share the room under the years, a tab
    // each in the row of the places' period, so neither gets lower.
    tablesBar_ = named(new QTabBar(this), "tablesBar");
    tablesBar_->setDrawBase(false);
    tablesBar_->setExpanding(false);
    // Tabs no higher than the period's combo beside them, which the room
    // of the tables would pay for.
    tablesBar_->setStyleSheet(
        QStringLiteral("QTabBar::tab { padding-top: 3px; padding-bottom: 3px; }"));
    tablesBar_->addTab(QStringLiteral("Places"));
    tablesBar_->addTab(QStringLiteral("Countries"));
    tablesBar_->setTabToolTip(1, QStringLiteral("The countries of the year whose days are shown"));
    auto* placesRow = new QHBoxLayout;
    placesRow->addWidget(tablesBar_);
    placesRow->addWidget(cmbPlacesPeriod);
    placesRow->addStretch(1);
    placesList = named(new QTreeWidget(this), "placesList");
    placesList->setRootIsDecorated(false);
    placesList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The days in each country of the year, the most first: a double click
    // on its first or last day draws that day.
    countriesList = named(new QTreeWidget(this), "countriesList");
    countriesList->setRootIsDecorated(false);
    countriesList->setUniformRowHeights(true);
    countriesList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    setHeaders();
    tables_ = named(new QStackedWidget(this), "summaryTables");
    // The pages must be added in the order of the tabs, places then countries, because the tab's
    // index is used directly as the page's index. The tab text set in showCountries also counts on
    // the countries being at 1.
    tables_->addWidget(placesList);
    tables_->addWidget(countriesList);
    layout->addLayout(placesRow);
    layout->addWidget(tables_, 1);
    connect(tablesBar_, &QTabBar::currentChanged, this, [this](int index) {
        tables_->setCurrentIndex(index);
        // The period is the places'.
        cmbPlacesPeriod->setVisible(index == 0);
    });
    connect(countriesList, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item, int column) {
                // showCountries puts a date under this role in columns 3 and 4 only. A double
                // click on the name, the days or the distance yields an invalid date and does
                // nothing.
                const QDate day = item ? item->data(column, Qt::UserRole).toDate() : QDate();
                if (day.isValid())
                    emit dayChosen(day);
            });
    // Runs with no places yet, just to set the column headings for the period chosen at the start.
    // It reads cmbPlacesPeriod and fills placesList, so both have to exist by now.
    showPlaces();
    connect(cmbPlacesPeriod, &QComboBox::activated, this, [this] {
        showPlaces();
        emit placesPeriodChosen(placesPeriod());
    });
    connect(summaryTree, &QTreeWidget::itemClicked, this, &SummaryPanel::itemClicked);
    connect(placesList, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        const int index = item ? item->data(0, Qt::UserRole).toInt() : -1;
        // The row holds an index into places_ and not a copy, so the list has to be refilled
        // whenever places_ changes, as setPlaces and clear do. No item gives -1, which the check
        // turns away.
        if (index >= 0 && size_t(index) < places_.size())
            emit placeChosen(places_[size_t(index)]);
    });
    // A right click on a place, whichever table shows it, names it.
    auto* namePlace = named(new QAction(QStringLiteral("Name this place\u2026"), placesList),
                            "actNamePlace");
    offerOnRows(placesList, {namePlace});
    connect(namePlace, &QAction::triggered, this, [this] {
        const QTreeWidgetItem* item = placesList->currentItem();
        const int index = item ? item->data(0, Qt::UserRole).toInt() : -1;
        if (index < 0 || size_t(index) >= places_.size())
            return;
        const places::Place& place = places_[size_t(index)];
        // Gives the position along with the present name, because the position is what tells the
        // place apart: the name may be empty, and an index would mean nothing outside this panel.
        emit nameRequested(place.latitude, place.longitude, place.name);
    });
}

// Labels every heading that contains a unit, and so has to run again when the units change. The
// headings of placesList have no units and are set in showPlaces.
void SummaryPanel::setHeaders()
{
    const QString distance = geo::distanceSymbol(units_);
    summaryTree->setHeaderLabels({QStringLiteral("Period"), distance, QStringLiteral("Driving"),
                                  QStringLiteral("Days"), QStringLiteral("Trips"),
                                  QStringLiteral("Longest ") + distance,
                                  QStringLiteral("Top ") + geo::speedSymbol(units_)});
    if (countriesList)
        countriesList->setHeaderLabels({QStringLiteral("Country"), QStringLiteral("Days"),
                                        QStringLiteral("Distance ") + distance,
                                        QStringLiteral("First day"), QStringLiteral("Last day")});
}

void SummaryPanel::setUnits(geo::Units units)
{
    if (units == units_)
        return;
    units_ = units;
    setHeaders();
    bars_->setUnits(units);
    heatMap_->setUnits(units);
    // Without days there are no rows to convert, and the text in lblSummary, perhaps one from
    // setWaiting, stays as it is.
    if (days_.empty())
        return;
    // The rows are made anew: the year shown by the squares and the rows
    // opened stay as they were.
    const int heatYear = heatMap_->year();
    // The kind of period belongs in the key because the first date alone is not unique: the year
    // 2024, January 2024 and 1 January 2024 all start on 2024-01-01.
    QSet<std::pair<int, QDate>> opened;
    for (QTreeWidgetItemIterator it(summaryTree); *it; ++it) {
        if ((*it)->isExpanded())
            opened.insert({(*it)->data(0, Qt::UserRole + 1).toInt(),
                           (*it)->data(0, Qt::UserRole).toDate()});
    }
    // setDays assigns its argument to days_, so it is handed a copy and not the member it is about
    // to overwrite.
    setDays(std::vector<summary::Day>(days_));
    // setDays has just refilled the heat map and the combo, so the year is put back only now. The
    // combo follows the year the map reports, and the countries are listed again because setDays
    // listed them before this step.
    heatMap_->setYear(heatYear);
    cmbHeatYear->setCurrentIndex(cmbHeatYear->findData(heatMap_->year()));
    showCountries();
    // Sets every row both ways, not just the opened ones: setDays opens the latest year by itself,
    // and that has to close again if the user had closed it.
    for (QTreeWidgetItemIterator it(summaryTree); *it; ++it)
        (*it)->setExpanded(opened.contains({(*it)->data(0, Qt::UserRole + 1).toInt(),
                                            (*it)->data(0, Qt::UserRole).toDate()}));
}

// Makes a row that belongs to no tree yet; the caller has to add it to the tree or to a parent
// row, which then owns it. Its texts must keep the order of the headings in setHeaders.
QTreeWidgetItem* SummaryPanel::row(const summary::Period& period, const QString& name)
{
    auto* item = new QTreeWidgetItem(QStringList{
        name, locale_.toString(geo::distanceIn(period.distanceM, units_), 'f', 1),
        hours(period.drivingMs), QString::number(period.daysDriven), QString::number(period.trips),
        locale_.toString(geo::distanceIn(period.longestTripM, units_), 'f', 1),
        locale_.toString(geo::speedIn(period.topSpeedMS, units_), 'f', 1)});
    for (int column = 1; column < 7; ++column)
        item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    // The first day and the kind of period are what itemClicked needs to choose its signal, and
    // what setUnits uses to find the opened rows again.
    item->setData(0, Qt::UserRole, period.first);
    item->setData(0, Qt::UserRole + 1, int(period.by));
    return item;
}

// Replaces everything shown about the days. The days are expected in order of date, since the
// summary line takes the first and last of them as the ends of the history.
void SummaryPanel::setDays(const std::vector<summary::Day>& days)
{
    days_ = days;
    heatMap_->setDays(summary::inMonthsWithFixes(days));
    cmbHeatYear->clear();
    const QList<int> heatYears = heatMap_->years();
    for (const int year : heatYears)
        cmbHeatYear->addItem(QString::number(year), year);
    // Selects the year the heat map has settled on. If its list lacks that year, indexOf gives -1
    // and the combo shows no choice.
    cmbHeatYear->setCurrentIndex(int(heatYears.indexOf(heatMap_->year())));
    summaryTree->clear();
    const std::vector<summary::Period> years = summary::addUp(days, summary::By::Year);
    const std::vector<summary::Period> months = summary::addUp(days, summary::By::Month);
    const std::vector<summary::Period> daily = summary::addUp(days, summary::By::Day);
    bars_->setMonths(months);
    double total = 0;
    // m and d run once through all months and all days and are not reset for each year, so the
    // tree is built in a single pass. That works only while the three lists are in order of date.
    size_t m = 0;
    size_t d = 0;
    for (const summary::Period& year : years) {
        total += year.distanceM;
        QTreeWidgetItem* yearItem = row(year, year.name());
        summaryTree->addTopLevelItem(yearItem);
        for (; m < months.size() && months[m].first.year() == year.first.year(); ++m) {
            QTreeWidgetItem* monthItem =
                row(months[m], locale_.toString(months[m].first, QStringLiteral("MMMM yyyy")));
            yearItem->addChild(monthItem);
            // A day belongs to the month if it lies before the first of the next one: 29 February
            // 2024 is before 1 March and goes under February, 1 March ends the loop and waits for
            // the next month.
            for (; d < daily.size() && daily[d].first < months[m].first.addMonths(1); ++d) {
                // A day without fixes gets no row, but d still moves past it; otherwise the walk
                // would stop there.
                if (daily[d].fixes > 0)
                    monthItem->addChild(row(
                        daily[d], locale_.toString(daily[d].first, QStringLiteral("ddd d MMMM"))));
            }
        }
    }
    // The last top-level row is the latest year, and it starts opened. The check keeps the index
    // from becoming -1 when there are no years.
    if (!years.empty())
        summaryTree->topLevelItem(int(years.size()) - 1)->setExpanded(true);
    showCountries();
    lblSummary->setText(
        years.empty() ? QStringLiteral("No fixes.")
                      : (QStringLiteral("%1 ") + geo::distanceSymbol(units_)
                         + QStringLiteral(" in %2 days driven, %3 to %4"))
                            .arg(locale_.toString(geo::distanceIn(total, units_), 'f', 0))
                            .arg(std::count_if(days.begin(), days.end(),
                                               [](const summary::Day& day) { return day.trips > 0; }))
                            .arg(locale_.toString(days.front().day, QStringLiteral("d MMMM yyyy")),
                                 locale_.toString(days.back().day, QStringLiteral("d MMMM yyyy"))));
}

// Takes a name, as a stored choice would give it, and turns it into a colouring and back, so that
// the combo and the heat map show the same one. Should the combo not find it, the first entry,
// distance, is selected.
void SummaryPanel::setHeatColouring(const QString& name)
{
    const DayHeatMap::Colouring colouring = DayHeatMap::colouringNamed(name);
    cmbHeatColour->setCurrentIndex(
        std::max(0, cmbHeatColour->findData(DayHeatMap::colouringName(colouring))));
    heatMap_->setColouring(colouring);
    heatCaption_->setText(colouring == DayHeatMap::Colouring::Country
                              ? QStringLiteral("Countries in")
                              : QStringLiteral("Distance by day in"));
    // The countries' rows wear the colours of their days, or none.
    showCountries();
}

QString SummaryPanel::heatColouring() const
{
    return cmbHeatColour->currentData().toString();
}

void SummaryPanel::showCountries()
{
    countriesList->clear();
    // Both conditions matter: setDays may be given days that yield no year for the combo, and
    // clear empties both before calling this. In either case the tab goes back to its plain title
    // and the table stays empty.
    const bool shown = !days_.empty() && cmbHeatYear->count() > 0;
    tablesBar_->setTabText(1, shown ? QStringLiteral("Countries of %1").arg(heatMap_->year())
                                    : QStringLiteral("Countries"));
    if (!shown)
        return;
    const bool coloured = heatMap_->colouring() == DayHeatMap::Colouring::Country;
    for (const summary::CountryDays& country : heatMap_->countries()) {
        auto* item = new QTreeWidgetItem(
            QStringList{country.name, QString::number(country.days),
                        locale_.toString(geo::distanceIn(country.drivenM, units_), 'f', 1),
                        locale_.toString(country.first, QStringLiteral("d MMM yyyy")),
                        locale_.toString(country.last, QStringLiteral("d MMM yyyy"))});
        item->setToolTip(0, country.code);
        if (coloured)
            item->setData(0, Qt::DecorationRole, heatMap_->countryColor(country.code));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        // The code is kept beside the translated texts of the row; the two dates below it are what
        // a double click on their columns reads.
        item->setData(0, Qt::UserRole, country.code);
        item->setData(3, Qt::UserRole, country.first);
        item->setData(4, Qt::UserRole, country.last);
        countriesList->addTopLevelItem(item);
    }
}

void SummaryPanel::setPlaces(const std::vector<places::Place>& places, const QTimeZone& zone)
{
    places_ = places;
    zone_ = zone;
    // Places with equally many visits keep the order they came in, so the table does not shuffle
    // them between updates. The sorting has to come before showPlaces, whose rows store positions
    // in the sorted list.
    std::stable_sort(places_.begin(), places_.end(),
                     [](const places::Place& a, const places::Place& b) { return a.visits > b.visits; });
    showPlaces();
}

void SummaryPanel::setPlacesPeriod(const QString& name)
{
    // A name the combo does not know gives -1, which becomes 0, "All time". No signal follows, as
    // placesPeriodChosen is emitted only when the user picks a period.
    cmbPlacesPeriod->setCurrentIndex(std::max(0, cmbPlacesPeriod->findData(name)));
    showPlaces();
}

QString SummaryPanel::placesPeriod() const
{
    return cmbPlacesPeriod->currentData().toString();
}

void SummaryPanel::showPlaces()
{
    placesList->clear();
    // Each row keeps the index of its place, which a click shows.
    const auto add = [this](size_t index, const QStringList& texts, int visitsColumn) {
        // By period, one place can have many rows: Home in two weeks makes two rows with the same
        // index. The row number is therefore no guide to the place, and the index is stored in the
        // row.
        auto* item = new QTreeWidgetItem(texts);
        item->setData(0, Qt::UserRole, int(index));
        // The time spent stands right after the visits in both layouts, so one column number
        // aligns both: 1 and 2 over all time, 2 and 3 by period.
        item->setTextAlignment(visitsColumn, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(visitsColumn + 1, Qt::AlignRight | Qt::AlignVCenter);
        placesList->addTopLevelItem(item);
    };
    const std::optional<places::By> by = places::byNamed(placesPeriod());
    // Worked out from all the places and not row by row, so that every name in the table leaves
    // out the same country.
    const QString home = places::homeCountry(places_);
    if (!by) {
        placesList->setHeaderLabels({QStringLiteral("Place"), QStringLiteral("Visits"),
                                     QStringLiteral("Time spent"), QStringLiteral("Last visit")});
        for (size_t i = 0; i < places_.size(); ++i) {
            const places::Place& place = places_[i];
            add(i, {placeName(place, home), QString::number(place.visits), hours(place.spentMs),
                    locale_.toString(QDateTime::fromMSecsSinceEpoch(place.lastVisit, zone_),
                                     QStringLiteral("d MMM yyyy HH:mm"))},
                1);
        }
        return;
    }
    // The periods in order, within one the places in the table's order.
    placesList->setHeaderLabels({QStringLiteral("Period"), QStringLiteral("Place"),
                                 QStringLiteral("Visits"), QStringLiteral("Time spent")});
    for (const places::PeriodTime& time : places::timeByPeriod(places_, *by, zone_)) {
        const QString period = *by == places::By::Month
                                   ? locale_.toString(time.first, QStringLiteral("MMMM yyyy"))
                                   : places::periodName(time.first, *by);
        add(time.place, {period, placeName(places_[time.place], home), QString::number(time.visits),
                         hours(time.spentMs)},
            2);
    }
}

void SummaryPanel::clear()
{
    // days_ and the year combo have to be empty before showCountries runs at the end, which
    // otherwise would list countries again. The units, the colouring and the chosen period are
    // kept for the next data.
    days_.clear();
    places_.clear();
    placesList->clear();
    summaryTree->clear();
    bars_->setMonths({});
    heatMap_->clear();
    cmbHeatYear->clear();
    lblSummary->clear();
    showCountries();
}

void SummaryPanel::setWaiting(const QString& text)
{
    // Clears first, because clear also empties the label that then takes the text.
    clear();
    lblSummary->setText(text);
}

void SummaryPanel::itemClicked(QTreeWidgetItem* item)
{
    if (!item)
        return;
    // The date is the first day of the row's period: a click on March 2024 emits monthChosen with
    // 1 March 2024. The receiver learns the length of the period from which signal it gets.
    const QDate first = item->data(0, Qt::UserRole).toDate();
    const auto by = summary::By(item->data(0, Qt::UserRole + 1).toInt());
    if (by == summary::By::Day)
        emit dayChosen(first);
    else if (by == summary::By::Month)
        emit monthChosen(first);
    else
        emit yearChosen(first);
}

} // namespace app
