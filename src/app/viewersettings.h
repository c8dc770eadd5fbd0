#pragma once

#include "geo/units.h"

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <memory>

namespace app {

// What the window remembers between runs: its options, its place on the
// screen, the folder of the open dialog and the files opened last. One key
// per item, all in one settings file; the window reads them at start-up and
// writes each as it changes.
class ViewerSettings {
public:
    // The user's settings file, drovanta/viewer.ini under the user's
    // configuration folder (~/.config, or XDG_CONFIG_HOME). Kept apart from
    // the credentials' file, which the window only reads, so that no comment
    // written there by hand is ever lost.
    ViewerSettings();
    // Another file, such as a test's temporary one.
    explicit ViewerSettings(const QString& fileName);

    static QString userFileName();
    QString fileName() const { return settings_->fileName(); }

    // The options' check boxes, and whether the speed chart is shown below
    // the map: fallback until the user changes one.
    enum class Option { OneColor, Thinning, FitTrack, SpeedChart, IndexCache, RangeDensity };
    bool option(Option option, bool fallback) const;
    void setOption(Option option, bool on);

    // The time zone whose days the calendar shows, as store::timeZoneNamed
    // reads it: "UTC" (the default, also for a name no longer known),
    // "local" for this computer's zone, or an IANA name.
    QString timeZoneName() const;
    void setTimeZoneName(const QString& name);

    // What distances and speeds are shown in: kilometres (the default, also
    // for a name no longer known) or miles.
    geo::Units units() const;
    void setUnits(geo::Units units);

    // The period the summary's places table adds up by: "week", "month",
    // "year", or empty (the default) for the whole history.
    QString placesPeriod() const;
    void setPlacesPeriod(const QString& name);

    // What the summary's calendar of days is coloured by: "distance" (the
    // default) or "country".
    QString heatColouring() const;
    void setHeatColouring(const QString& name);

    // QWidget::saveGeometry's bytes; empty before the first run ends.
    QByteArray windowGeometry() const;
    void setWindowGeometry(const QByteArray& geometry);

    // QSplitter::saveState's bytes of the window's splitter called name
    // ("sides": the left side and the map; "chart": the map and the chart);
    // empty before the first run ends.
    QByteArray splitterState(const QString& name) const;
    void setSplitterState(const QString& name, const QByteArray& state);

    // The folder the open dialog showed a file from last; empty at first.
    QString lastOpenFolder() const;
    void setLastOpenFolder(const QString& folder);
    // The folder an export was saved in last; empty at first.
    QString lastExportFolder() const;
    void setLastExportFolder(const QString& folder);

    // Track files opened lately, the latest first, at most maxRecentFiles.
    static constexpr int maxRecentFiles = 8;
    QStringList recentFiles() const;
    // Puts path first (once), dropping the oldest beyond the limit.
    void addRecentFile(const QString& path);
    void clearRecentFiles();

    // Writes what was set to the file now, rather than at destruction.
    void sync() { settings_->sync(); }

private:
    std::unique_ptr<QSettings> settings_;
};

} // namespace app
