#pragma once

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

    // Takes the choices of the last run.
    void restore();

    const QTimeZone& zone() const { return zone_; }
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
    // An option that changes how a track is drawn.
    void drawingChanged();

private:
    void fillTimeZones();
    void zonePicked(int index);

    ViewerSettings& settings_;
    QTimeZone zone_ = QTimeZone::utc();
    QCheckBox* cbOneColor = nullptr;
    QCheckBox* cbOptimize = nullptr;
    QCheckBox* cbFitTrack = nullptr;
    QCheckBox* cbSpeedChart = nullptr;
    QCheckBox* cbRangeDensity = nullptr;
    QCheckBox* cbIndexCache = nullptr;
    QLabel* lblTimeZone = nullptr;
    QComboBox* cbTimeZone = nullptr;
};

} // namespace app
