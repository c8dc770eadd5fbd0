#pragma once

#include "chart/speedprofile.h"

#include <QByteArray>
#include <QObject>

class QWebEnginePage;

namespace app {

class SpeedChart;

// Ties the speed chart to the map: the fix under the chart's pointer gets a
// marker on the map, a click centres the map on it, leaving the chart takes
// the marker away. The page learns the functions for this from pageScript(),
// which the window appends to each track page it shows; the page text of the
// drawing itself (and of the command-line tool) stays as it is.
class ChartLink : public QObject {
    Q_OBJECT
public:
    ChartLink(SpeedChart* chart, QWebEnginePage* page, QObject* parent = nullptr);

    // A script block defining showFix(lat, lon), hideFix() and
    // centreOnFix(lat, lon) on the page's Leaflet map.
    static QByteArray pageScript();

    // The calls the link runs in the page, each answering true once done.
    static QString showFixCall(const chart::ProfileFix& fix);
    static QString hideFixCall();
    static QString centreOnFixCall(const chart::ProfileFix& fix);

private:
    void run(const QString& call);

    QWebEnginePage* page_;
};

} // namespace app
