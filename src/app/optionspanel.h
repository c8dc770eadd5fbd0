#pragma once

#include "geo/units.h"
#include "map/walk.h"

#include <QTimeZone>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;

namespace app {

class ViewerSettings;

// The "Options" tab: how tracks are drawn, whether the speed chart shows,
// and the time zone whose days the calendar and the lists take. Each choice
// is remembered in the settings as it changes.
class OptionsPanel : public QWidget {
    Q_OBJECT
public:
    OptionsPanel(ViewerSettings& settings, QWidget* parent = nullptr);

    // Takes the choices of the last run; unitsChanged() tells its units.
    void restore();

    const QTimeZone& zone() const { return zone_; }
    // What distances and speeds are shown in.
    geo::Units units() const { return units_; }
    // The drawing's options as the boxes say, with the markers, the legend
    // and the scale that the window always shows.
    map::DrawOptions drawOptions() const;
    bool speedChart() const;
    // Ranges of more than two days drawn as a density map.
    bool rangeDensity() const;

signals:
    // Another zone was picked; name as the settings keep it.
    void zoneChanged(const QString& name);
    void speedChartToggled(bool visible);
    // Kilometres or miles were picked; drawingChanged() follows, for the
    // figures and the legend of the map.
    void unitsChanged(geo::Units units);
    // An option that changes how a track is drawn.
    void drawingChanged();

private:
    void fillTimeZones();
    void zonePicked(int index);

    ViewerSettings& settings_;
    QTimeZone zone_ = QTimeZone::utc();
    geo::Units units_ = geo::Units::Kilometres;
    QCheckBox* cbOneColor = nullptr;
    QCheckBox* cbOptimize = nullptr;
    QCheckBox* cbFitTrack = nullptr;
    QCheckBox* cbSpeedChart = nullptr;
    QCheckBox* cbRangeDensity = nullptr;
    QCheckBox* cbIndexCache = nullptr;
    QLabel* lblTimeZone = nullptr;
    QComboBox* cbTimeZone = nullptr;
    QLabel* lblUnits = nullptr;
    QComboBox* cbUnits = nullptr;
};

} // namespace app
