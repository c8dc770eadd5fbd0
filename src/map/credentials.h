#pragma once

#include <QString>

namespace map {

// The two map-service credentials the pages send. Never compiled in, never
// logged or shown.
struct Credentials {
    QString tileAccessToken;
    QString mapsApiKey;

    // DROVANTA_TILE_TOKEN / DROVANTA_MAPS_KEY, else the keys tileAccessToken /
    // mapsApiKey of the INI settings file at the standard configuration place.
    // A value that is missing everywhere is empty and is sent empty.
    static Credentials load();
    // That settings file: drovanta/tracks.ini under the user's configuration
    // folder (~/.config, or XDG_CONFIG_HOME, on Linux).
    static QString settingsPath();
};

} // namespace map
