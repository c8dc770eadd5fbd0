/*
 * Lists the trips of a day and reports what the user picks on them. The panel keeps its own copies
 * of trips, places, zone and units, and whenever one of them changes fill() builds all rows anew
 * from them. Each row carries its trip's index in trips_, through which a click or a naming action
 * finds the trip again and emits a signal; drawing and naming are left to the receivers.
 */
#include "app/tripspanel.h"

#include "app/calendar.h"
#include "app/dialogs.h"
#include "app/widgetnames.h"
#include "towns/towns.h"
#include "trips/tripstext.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace app {

// Only itemClicked is connected, a signal that comes from the mouse: filling the list or selecting
// a row in code never asks for a trip to be drawn.
TripsPanel::TripsPanel(const QLocale& locale, QWidget* parent)
    : QWidget(parent)
    , locale_(locale)
{
    setObjectName(QStringLiteral("TripsPanel"));
    lblTrips = named(new QLabel(QStringLiteral("Trips of the day:"), this), "lblTrips");
    tripsList = named(new QListWidget(this), "tripsList");
    tripsList->setFocusPolicy(Qt::NoFocus);
    tripsList->setSelectionMode(QAbstractItemView::SingleSelection);
    // Three trips show without scrolling at the window's smallest, four and
    // more as it grows.
    tripsList->setMinimumHeight(listHeightForRows(tripsList, 3));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(lblTrips);
    layout->addWidget(tripsList, 1);
    connect(tripsList, &QListWidget::itemClicked, this, &TripsPanel::itemClicked);
    auto* startAction = named(new QAction(QStringLiteral("Name the start\u2026"), tripsList),
                              "actNameTripStart");
    auto* endAction = named(new QAction(QStringLiteral("Name the end\u2026"), tripsList),
                            "actNameTripEnd");
    offerOnRows(tripsList, {startAction, endAction});
    connect(startAction, &QAction::triggered, this, [this] { nameEnd(true); });
    connect(endAction, &QAction::triggered, this, [this] { nameEnd(false); });
}

// Places, units and zone stay, ready for the next trips.
void TripsPanel::clear()
{
    trips_.clear();
    drawn_ = -1;
    tripsList->clear();
}

// Hides QWidget::show() by its name: to make a TripsPanel visible, call setVisible(true). The
// selection is dropped before the list is filled, since an index into the old trips would mark an
// unrelated row.
void TripsPanel::show(const trips::RangeTrips& found, const QTimeZone& zone)
{
    trips_ = found.trips;
    zone_ = zone;
    drawn_ = -1;
    fill();
}

void TripsPanel::setPlaces(const std::vector<places::Place>& places)
{
    places_ = places;
    // Worked out before fill(), which leaves this country out of the towns' names.
    home_ = places::homeCountry(places_);
    fill();
}

void TripsPanel::setUnits(geo::Units units)
{
    if (units == units_)
        return;
    units_ = units;
    fill();
}

void TripsPanel::fill()
{
    tripsList->clear();
    // An end at a named place goes by the name, another by its town: "Home
    // → Berlin".
    const auto nameAt = [this](const trips::Point& point) {
        // A place without a name does not count here; its town is shown instead.
        const places::Place* place = places::placeAt(places_, point.latitude, point.longitude);
        if (place && !place->name.isEmpty())
            return place->name;
        return towns::townTextAt(point.latitude, point.longitude, home_);
    };
    for (size_t i = 0; i < trips_.size(); ++i) {
        QString text = trips::listEntry(trips_[i], zone_, locale_, false, units_);
        const QString from = nameAt(trips_[i].start);
        const QString to = nameAt(trips_[i].end);
        // An unknown end becomes an ellipsis, as in "… → Berlin"; with both unknown the row has no
        // route at all.
        if (!from.isEmpty() || !to.isEmpty())
            text += QStringLiteral("  ") + (from.isEmpty() ? QStringLiteral("\u2026") : from)
                    + QStringLiteral(" \u2192 ") + (to.isEmpty() ? QStringLiteral("\u2026") : to);
        auto* item = new QListWidgetItem(text);
        item->setData(Qt::UserRole, int(i));
        item->setToolTip(trips::figuresText(trips_[i], locale_, units_));
        tripsList->addItem(item);
    }
    // Selects the drawn trip's row again, as clearing the list lost it. The sign is tested first
    // because -1 cast to size_t would be a huge number.
    if (drawn_ >= 0 && size_t(drawn_) < trips_.size())
        tripsList->setCurrentRow(drawn_, QItemSelectionModel::ClearAndSelect);
}

// Works on the list's current row, and does nothing when there is none or its index fits no trip.
void TripsPanel::nameEnd(bool start)
{
    const QListWidgetItem* item = tripsList->currentItem();
    const int index = item ? item->data(Qt::UserRole).toInt() : -1;
    if (index < 0 || size_t(index) >= trips_.size())
        return;
    const trips::Point& point = start ? trips_[size_t(index)].start : trips_[size_t(index)].end;
    // At a known place its stored position is sent, not the trip's own fix, so that trips ending a
    // few metres apart name the same place.
    if (const places::Place* place = places::placeAt(places_, point.latitude, point.longitude))
        emit nameRequested(place->latitude, place->longitude, place->name);
    else
        emit nameRequested(point.latitude, point.longitude, QString());
}

void TripsPanel::itemClicked(QListWidgetItem* item)
{
    const int index = item ? item->data(Qt::UserRole).toInt() : -1;
    if (index < 0 || size_t(index) >= trips_.size())
        return;
    // Set before the signal, so that a refill caused by a receiver selects this row again.
    drawn_ = index;
    emit tripChosen(trips_[size_t(index)]);
}

} // namespace app
