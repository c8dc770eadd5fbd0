#pragma once

#include "geo/units.h"
#include "places/places.h"
#include "trips/trips.h"

#include <QLocale>
#include <QTimeZone>
#include <QWidget>

#include <vector>

class QLabel;
class QListWidget;
class QListWidgetItem;

namespace app {

// "Trips of the day": the drives of the day shown, one a row; a click on
// one asks for it to be drawn alone, a right click offers to name the place
// it started or ended at.
class TripsPanel : public QWidget {
    Q_OBJECT
public:
    TripsPanel(const QLocale& locale, QWidget* parent = nullptr);

    void clear();
    // The trips found, clock times in zone.
    void show(const trips::RangeTrips& found, const QTimeZone& zone);
    // The places of the history: each trip says where it started and ended
    // ("Home → Work") where a place is named.
    void setPlaces(const std::vector<places::Place>& places);
    const std::vector<places::Place>& places() const { return places_; }
    // What the rows say distances and speeds in; the list follows at once.
    void setUnits(geo::Units units);

signals:
    void tripChosen(const trips::Trip& trip);
    // "Name the start..." or "Name the end..." of a trip: the place of
    // the history there (its middle and the name it goes by), else the
    // trip's first or last fix, without a name.
    void nameRequested(double latitude, double longitude, const QString& current);

private:
    void itemClicked(QListWidgetItem* item);
    void fill();
    void nameEnd(bool start);

    QLocale locale_;
    // The trips on the list, in its order.
    std::vector<trips::Trip> trips_;
    std::vector<places::Place> places_;
    // The country of most of the history (places::homeCountry()): a town
    // there goes without it.
    QString home_;
    QTimeZone zone_;
    geo::Units units_ = geo::Units::Kilometres;
    // The trip drawn alone, an index of trips_, or -1: its row stays
    // selected when the list is filled anew (a place named), until another
    // day, range or trip is drawn.
    int drawn_ = -1;
    QLabel* lblTrips = nullptr;
    QListWidget* tripsList = nullptr;
};

} // namespace app
