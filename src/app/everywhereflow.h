#pragma once

#include "historymap/grid.h"
#include "map/credentials.h"

#include <QLocale>
#include <QObject>
#include <QTimeZone>

#include <functional>

#include <memory>

namespace app {

class ChartFlow;
class MapPanel;
class OpenHistory;

// "Everywhere": every fix of the history on one map, coloured by how often
// the car was there; and a range drawn as its density the same way.
class EverywhereFlow : public QObject {
    Q_OBJECT
public:
    EverywhereFlow(OpenHistory& history, MapPanel& map, ChartFlow& chart, const QLocale& locale,
                   const map::Credentials& credentials, std::function<QTimeZone()> zone,
                   QObject* parent);

    // The map of the whole history: from the cache, or made by a walk.
    void request();
    // grid's fixes as density tiles over the base map.
    void showDensity(std::shared_ptr<const historymap::Grid> grid);

private:
    OpenHistory& history_;
    MapPanel& map_;
    ChartFlow& chart_;
    QLocale locale_;
    const map::Credentials& credentials_;
    // The days the walk of the map learns for the summary are of this zone.
    std::function<QTimeZone()> zone_;
};

} // namespace app
