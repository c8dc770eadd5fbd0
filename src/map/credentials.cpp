/*
 * Fills a Credentials from the environment first and from an INI file second. Each value is
 * settled on its own, so a token from the environment can go with a tile address from the file.
 */
#include "map/credentials.h"

#include <QSettings>
#include <QStandardPaths>

namespace map {

namespace {

QString credential(const char* variable, QSettings& settings, const QString& key)
{
    const QString fromEnvironment = qEnvironmentVariable(variable);
    // A variable that is set but empty counts as unset, so it cannot blank out a value in the
    // file.
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return settings.value(key).toString();
}

} // namespace

QString Credentials::settingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/drovanta/tracks.ini");
}

Credentials Credentials::load()
{
    QSettings settings(settingsPath(), QSettings::IniFormat);
    Credentials credentials;
    credentials.tileAccessToken =
        credential("DROVANTA_TILE_TOKEN", settings, QStringLiteral("tileAccessToken"));
    credentials.mapsApiKey =
        credential("DROVANTA_MAPS_KEY", settings, QStringLiteral("mapsApiKey"));
    credentials.tileUrl = credential("DROVANTA_TILE_URL", settings, QStringLiteral("tileUrl"));
    credentials.tileAttribution =
        credential("DROVANTA_TILE_ATTRIBUTION", settings, QStringLiteral("tileAttribution"));
    return credentials;
}

} // namespace map
