#pragma once

#include <QObject>
#include <QTimeZone>

#include <functional>

namespace app {

class MapPanel;
class OpenHistory;
class SummaryPanel;
class TripsPanel;

// "Summary": every day of the history at a glance, then the places where
// the car stands, which also name the ends of the day's trips.
class SummaryFlow : public QObject {
    Q_OBJECT
public:
    SummaryFlow(OpenHistory& history, SummaryPanel& panel, TripsPanel& trips, MapPanel& map,
                std::function<QTimeZone()> zone, QObject* parent);

    // The days read anew, then the places.
    void request();
    // The days changed (another zone, the file changed): what was read goes,
    // and is read again if the summary is shown.
    void forget();

private:
    void requestPlaces();

    OpenHistory& history_;
    SummaryPanel& panel_;
    TripsPanel& trips_;
    MapPanel& map_;
    std::function<QTimeZone()> zone_;
};

} // namespace app
