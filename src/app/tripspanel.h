#pragma once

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
// one asks for it to be drawn alone.
class TripsPanel : public QWidget {
    Q_OBJECT
public:
    TripsPanel(const QLocale& locale, QWidget* parent = nullptr);

    void clear();
    // The trips found, clock times in zone.
    void show(const trips::RangeTrips& found, const QTimeZone& zone);

signals:
    void tripChosen(const trips::Trip& trip);

private:
    void itemClicked(QListWidgetItem* item);

    QLocale locale_;
    // The trips on the list, in its order.
    std::vector<trips::Trip> trips_;
    QLabel* lblTrips = nullptr;
    QListWidget* tripsList = nullptr;
};

} // namespace app
