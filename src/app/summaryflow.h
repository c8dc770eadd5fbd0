#pragma once

#include "places/places.h"

#include <QObject>
#include <QTimeZone>

#include <functional>
#include <vector>

struct TForm1Dialogs;
class QWidget;

namespace app {

class MapPanel;
class OpenHistory;
class SummaryPanel;
class TripsPanel;

// "Summary": every day of the history at a glance, then the places where
// the car stands, which also name the ends of the day's trips; and the
// names the user gives places in the window.
class SummaryFlow : public QObject {
    Q_OBJECT
public:
    SummaryFlow(OpenHistory& history, SummaryPanel& panel, TripsPanel& trips, MapPanel& map,
                std::function<QTimeZone()> zone, QObject* parent);

    // The days read anew, then the places.
    void request();
    // The days changed (another zone, the file changed): what was read goes,
    // and is read again if the summary is shown; else the history is learnt
    // in the background (the one walk of each file the cache knows nothing
    // of), so that the trips list names the places and the summary, the
    // Everywhere map and "When was I here?" find what they need.
    void forget();
    // Asks the name of the place at latitude, longitude (current: the name
    // it goes by, if any), keeps it where the command line keeps it (an
    // empty name forgets it), and shows it at once on the places gathered.
    void name(const TForm1Dialogs& dialogs, QWidget* parent, double latitude, double longitude,
              const QString& current);

private:
    // The names as kept now on the places gathered, to both panels.
    void showPlaces();
    // The places, the trips list's too. In the background they give way to
    // any other job asked for meanwhile, and go on after it.
    void requestPlaces(bool background = false);

    OpenHistory& history_;
    SummaryPanel& panel_;
    TripsPanel& trips_;
    MapPanel& map_;
    std::function<QTimeZone()> zone_;
    // Places asked for before the last forget() are not shown.
    quint64 placesAsked_ = 0;
    // The places gathered last (none before they are) and the zone of their
    // clock times.
    std::vector<places::Place> places_;
    QTimeZone placesZone_;
};

} // namespace app
