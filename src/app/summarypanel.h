#pragma once

#include "geo/units.h"
#include "summary/summary.h"
#include "places/places.h"

#include <QTimeZone>

#include <QDate>
#include <QLocale>
#include <QWidget>

#include <vector>

class QComboBox;
class QLabel;
class QStackedWidget;
class QTabBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace app {

class DayHeatMap;
class MonthBarsChart;

// Every year at a glance: the distance of each month beside the same month
// of the years before, and a table of years, their months and their days
// with distance, driving time, days driven, trips, the longest trip and the
// top speed. A click on a month opens it in the calendar, on a day draws it.
// Under them the places where the car stands and, beside them, the
// countries of the year the calendar of days shows.
class SummaryPanel : public QWidget {
    Q_OBJECT
public:
    explicit SummaryPanel(const QLocale& locale, QWidget* parent = nullptr);

    // The days of the history, in the zone the calendar shows.
    void setDays(const std::vector<summary::Day>& days);
    // The places where the car stood, clock times in zone.
    void setPlaces(const std::vector<places::Place>& places, const QTimeZone& zone);
    // The period the places table adds the time spent up by: "week",
    // "month" or "year" (places::byName()), or any other text for the whole
    // history's table. Set without placesPeriodChosen().
    void setPlacesPeriod(const QString& name);
    QString placesPeriod() const;
    void clear();
    // While the days are read: what the panel says instead.
    void setWaiting(const QString& text);
    bool hasDays() const { return !days_.empty(); }
    // What distances and speeds are shown in: the table, the bars and the
    // day squares follow at once.
    void setUnits(geo::Units units);
    // What the calendar of days is coloured by: "distance" or "country"
    // (DayHeatMap::colouringName()). Set without heatColouringChosen().
    void setHeatColouring(const QString& name);
    QString heatColouring() const;

signals:
    void yearChosen(QDate firstDay);
    void monthChosen(QDate firstDay);
    void dayChosen(QDate day);
    // A place of the list: shown on the map on the day of its last visit.
    void placeChosen(const places::Place& place);
    // The user chose the period of the places table (setPlacesPeriod()'s
    // names; empty for all time).
    void placesPeriodChosen(const QString& name);
    // The user chose what the calendar of days is coloured by.
    void heatColouringChosen(const QString& name);
    // "Name this place..." on a place of the list: current is the name it
    // goes by, if any.
    void nameRequested(double latitude, double longitude, const QString& current);

private:
    void itemClicked(QTreeWidgetItem* item);
    QTreeWidgetItem* row(const summary::Period& period, const QString& name);
    void showPlaces();
    // The countries of the year the calendar of days shows.
    void showCountries();
    void setHeaders();

    QLocale locale_;
    geo::Units units_ = geo::Units::Kilometres;
    std::vector<summary::Day> days_;
    QLabel* lblSummary = nullptr;
    MonthBarsChart* bars_ = nullptr;
    DayHeatMap* heatMap_ = nullptr;
    QComboBox* cmbHeatYear = nullptr;
    QComboBox* cmbHeatColour = nullptr;
    QLabel* heatCaption_ = nullptr;
    QTreeWidget* summaryTree = nullptr;
    QTreeWidget* placesList = nullptr;
    QComboBox* cmbPlacesPeriod = nullptr;
    // Places or countries, in the room of one table.
    QTabBar* tablesBar_ = nullptr;
    QStackedWidget* tables_ = nullptr;
    QTreeWidget* countriesList = nullptr;
    std::vector<places::Place> places_;
    QTimeZone zone_;
};

} // namespace app
