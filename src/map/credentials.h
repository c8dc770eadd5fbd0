#pragma once

#include <QString>

namespace map {

// The two map-service credentials the pages send. Never compiled in, never
// logged or shown.
struct Credentials {
    QString tileAccessToken;
    QString mapsApiKey;
    // Another XYZ tile service, for users with a tile server of their own:
    // its address with Leaflet's {z}, {x} and {y} fields, and the plain text
    // that credits it on the map. Empty: the token's service, or
    // OpenStreetMap's standard tiles without a token.
    QString tileUrl{};
    QString tileAttribution{};

    // DROVANTA_TILE_TOKEN / DROVANTA_MAPS_KEY / DROVANTA_TILE_URL /
    // DROVANTA_TILE_ATTRIBUTION, else the keys tileAccessToken / mapsApiKey /
    // tileUrl / tileAttribution of the INI settings file at the standard
    // configuration place. A value that is missing everywhere is empty; an
    // empty credential is sent empty.
    static Credentials load();
    // That settings file: drovanta/tracks.ini under the user's configuration
    // folder (~/.config, or XDG_CONFIG_HOME, on Linux).
    static QString settingsPath();
};

} // namespace map
