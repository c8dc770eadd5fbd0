#pragma once

#include "store/stamp.h"

#include <QObject>
#include <QTimeZone>

#include <functional>
#include <optional>
#include <vector>

namespace chart {
struct DayFigures;
struct SpeedProfile;
} // namespace chart

namespace app {

class MapPanel;
class Worker;

// The chart below the map: the speed over the clock of a day or a trip, or
// a bar per day of a longer range. Drawn with the range when shown; a hidden
// chart is not worked out, and showing it reads the range drawn last.
class ChartFlow : public QObject {
    Q_OBJECT
public:
    ChartFlow(Worker& worker, MapPanel& map, std::function<QTimeZone()> zone, QObject* parent);

    // A drawing landed with what the chart shows of it (none: still to read).
    void drawn(store::StampRange range, bool byDay, const chart::SpeedProfile* profile,
               const std::vector<chart::DayFigures>* days);
    // The map shows no drawing of a range now.
    void forget() { drawnRange_.reset(); }
    // The chart shown or hidden, as the Options tab says.
    void show(bool visible);

private:
    Worker& worker_;
    MapPanel& map_;
    std::function<QTimeZone()> zone_;
    // The range the map shows, once drawn whole.
    std::optional<store::StampRange> drawnRange_;
    bool drawnByDay_ = false;
};

} // namespace app
