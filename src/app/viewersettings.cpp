#include "app/viewersettings.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace app {

namespace {

const QString oneColorKey = QStringLiteral("options/oneColor");
const QString thinningKey = QStringLiteral("options/thinning");
const QString fitTrackKey = QStringLiteral("options/fitTrack");
const QString chartKey = QStringLiteral("chart/visible");
const QString geometryKey = QStringLiteral("window/geometry");
const QString openFolderKey = QStringLiteral("files/lastOpenFolder");
const QString recentKey = QStringLiteral("files/recent");

} // namespace

ViewerSettings::ViewerSettings()
    : ViewerSettings(userFileName())
{
}

ViewerSettings::ViewerSettings(const QString& fileName)
    : settings_(std::make_unique<QSettings>(fileName, QSettings::IniFormat))
{
}

QString ViewerSettings::userFileName()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/drovanta/viewer.ini");
}

bool ViewerSettings::oneColor(bool fallback) const
{
    return settings_->value(oneColorKey, fallback).toBool();
}

void ViewerSettings::setOneColor(bool on)
{
    settings_->setValue(oneColorKey, on);
}

bool ViewerSettings::thinning(bool fallback) const
{
    return settings_->value(thinningKey, fallback).toBool();
}

void ViewerSettings::setThinning(bool on)
{
    settings_->setValue(thinningKey, on);
}

bool ViewerSettings::fitTrack(bool fallback) const
{
    return settings_->value(fitTrackKey, fallback).toBool();
}

void ViewerSettings::setFitTrack(bool on)
{
    settings_->setValue(fitTrackKey, on);
}

bool ViewerSettings::chartVisible(bool fallback) const
{
    return settings_->value(chartKey, fallback).toBool();
}

void ViewerSettings::setChartVisible(bool on)
{
    settings_->setValue(chartKey, on);
}

QByteArray ViewerSettings::windowGeometry() const
{
    return settings_->value(geometryKey).toByteArray();
}

void ViewerSettings::setWindowGeometry(const QByteArray& geometry)
{
    settings_->setValue(geometryKey, geometry);
}

QString ViewerSettings::lastOpenFolder() const
{
    return settings_->value(openFolderKey).toString();
}

void ViewerSettings::setLastOpenFolder(const QString& folder)
{
    settings_->setValue(openFolderKey, folder);
}

QStringList ViewerSettings::recentFiles() const
{
    QStringList files = settings_->value(recentKey).toStringList();
    files.removeAll(QString());
    return files.mid(0, maxRecentFiles);
}

void ViewerSettings::addRecentFile(const QString& path)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList files = recentFiles();
    files.removeAll(absolute);
    files.prepend(absolute);
    settings_->setValue(recentKey, files.mid(0, maxRecentFiles));
}

void ViewerSettings::clearRecentFiles()
{
    settings_->remove(recentKey);
}

} // namespace app
