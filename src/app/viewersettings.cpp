/*
 * Keeps the window's choices in one INI file through QSettings, with a getter and a setter for
 * each key. Getters read straight from the settings and supply the default when a key is absent.
 * Setters go through changed(), which first replaces a symbolic link at the file's name with a
 * file of its own. Most values are stored as given, so what makes sense of them is checked on
 * reading, if at all.
 */
#include "app/viewersettings.h"

#include "store/cachefile.h"
#include "store/stamp.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace app {

namespace {

// These names are what is in users' files: renaming one makes the saved choice read as never set.
// The part before the slash is the INI section, so "chart/visible" is the key visible under
// [chart]. The switch has no default, which lets the compiler warn when a new option lacks a key.
QString optionKey(ViewerSettings::Option option)
{
    switch (option) {
    case ViewerSettings::Option::OneColor:
        return QStringLiteral("options/oneColor");
    case ViewerSettings::Option::Thinning:
        return QStringLiteral("options/thinning");
    case ViewerSettings::Option::FitTrack:
        return QStringLiteral("options/fitTrack");
    case ViewerSettings::Option::SpeedChart:
        return QStringLiteral("chart/visible");
    case ViewerSettings::Option::IndexCache:
        return QStringLiteral("options/indexCache");
    case ViewerSettings::Option::RangeDensity:
        return QStringLiteral("options/rangeDensity");
    }
    Q_UNREACHABLE();
}

const QString timeZoneKey = QStringLiteral("options/timeZone");
const QString placesPeriodKey = QStringLiteral("summary/placesPeriod");
const QString heatColouringKey = QStringLiteral("summary/colourBy");
const QString unitsKey = QStringLiteral("options/units");
const QString geometryKey = QStringLiteral("window/geometry");
const QString openFolderKey = QStringLiteral("files/lastOpenFolder");
const QString exportFolderKey = QStringLiteral("files/lastExportFolder");
const QString recentKey = QStringLiteral("files/recent");

// QSettings writes its file anew by its name, and so through a link at that
// name into whatever the link points at: before a change, which it writes,
// the link goes and the settings make a file of their own, which keeps what
// was read through the link.
QSettings& changed(QSettings& settings)
{
    if (!QFileInfo(settings.fileName()).isSymLink())
        return settings;
    // Read in full before the link is removed, while the values still come from the file it points
    // at.
    QList<std::pair<QString, QVariant>> kept;
    for (const QString& key : settings.allKeys())
        kept.append({key, settings.value(key)});
    if (store::removeLinkAt(settings.fileName())) {
        // Setting each value again marks it as changed, so it is written to the new file. The
        // caller's own change comes after this and therefore wins over the kept value.
        for (const auto& [key, value] : kept)
            settings.setValue(key, value);
    }
    return settings;
}

} // namespace

ViewerSettings::ViewerSettings()
    : ViewerSettings(userFileName())
{
}

// IniFormat is named so that the settings are a text file on every platform, not the registry on
// Windows.
ViewerSettings::ViewerSettings(const QString& fileName)
    : settings_(std::make_unique<QSettings>(fileName, QSettings::IniFormat))
{
}

QString ViewerSettings::userFileName()
{
    // The generic location does not include the application's name, so the folder is added here.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/drovanta/viewer.ini");
}

bool ViewerSettings::option(Option option, bool fallback) const
{
    // INI values come back as text: "false", "0" and an empty text read as off, any other as on.
    return settings_->value(optionKey(option), fallback).toBool();
}

void ViewerSettings::setOption(Option option, bool on)
{
    changed(*settings_).setValue(optionKey(option), on);
}

QString ViewerSettings::timeZoneName() const
{
    const QString name = settings_->value(timeZoneKey).toString();
    // The name is checked here and not when it is set: an unknown one reads as UTC but stays in
    // the file until another is chosen.
    return store::timeZoneNamed(name) ? name : QStringLiteral("UTC");
}

void ViewerSettings::setTimeZoneName(const QString& name)
{
    changed(*settings_).setValue(timeZoneKey, name);
}

geo::Units ViewerSettings::units() const
{
    return geo::unitsNamed(settings_->value(unitsKey).toString()).value_or(geo::Units::Kilometres);
}

void ViewerSettings::setUnits(geo::Units units)
{
    // Stored as the unit's symbol, which geo::unitsNamed() has to understand: a symbol it did not
    // know would read back as kilometres.
    changed(*settings_).setValue(unitsKey, geo::distanceSymbol(units));
}

QString ViewerSettings::placesPeriod() const
{
    return settings_->value(placesPeriodKey).toString();
}

void ViewerSettings::setPlacesPeriod(const QString& name)
{
    changed(*settings_).setValue(placesPeriodKey, name);
}

QString ViewerSettings::heatColouring() const
{
    // Returned as it stands in the file; only a missing key gives "distance".
    return settings_->value(heatColouringKey, QStringLiteral("distance")).toString();
}

void ViewerSettings::setHeatColouring(const QString& name)
{
    changed(*settings_).setValue(heatColouringKey, name);
}

QByteArray ViewerSettings::windowGeometry() const
{
    return settings_->value(geometryKey).toByteArray();
}

void ViewerSettings::setWindowGeometry(const QByteArray& geometry)
{
    changed(*settings_).setValue(geometryKey, geometry);
}

QByteArray ViewerSettings::splitterState(const QString& name) const
{
    // One key per splitter: "sides" is kept under "window/splitter-sides". The name must stay the
    // same between runs for the state to be found.
    return settings_->value(QStringLiteral("window/splitter-") + name).toByteArray();
}

void ViewerSettings::setSplitterState(const QString& name, const QByteArray& state)
{
    changed(*settings_).setValue(QStringLiteral("window/splitter-") + name, state);
}

QString ViewerSettings::lastOpenFolder() const
{
    return settings_->value(openFolderKey).toString();
}

void ViewerSettings::setLastOpenFolder(const QString& folder)
{
    changed(*settings_).setValue(openFolderKey, folder);
}

QString ViewerSettings::lastExportFolder() const
{
    return settings_->value(exportFolderKey).toString();
}

void ViewerSettings::setLastExportFolder(const QString& folder)
{
    changed(*settings_).setValue(exportFolderKey, folder);
}

QStringList ViewerSettings::recentFiles() const
{
    QStringList files = settings_->value(recentKey).toStringList();
    // An empty entry names no file. It goes before the cut, so that it takes none of the eight
    // places.
    files.removeAll(QString());
    return files.mid(0, maxRecentFiles);
}

void ViewerSettings::addRecentFile(const QString& path)
{
    // Made absolute and cleaned so that one file has one spelling: "/data/x/../a" and "/data/a"
    // give a single entry. Links are not resolved, so a file reached by two paths can be listed
    // twice.
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList files = recentFiles();
    // Removing before prepending moves a known file to the front instead of doubling it. A new
    // file on a full list makes nine, and the cut below drops the oldest.
    files.removeAll(absolute);
    files.prepend(absolute);
    changed(*settings_).setValue(recentKey, files.mid(0, maxRecentFiles));
}

void ViewerSettings::clearRecentFiles()
{
    // Goes through changed() too, as removing a key also rewrites the file.
    changed(*settings_).remove(recentKey);
}

} // namespace app
