#pragma once

#include "geo/log.h"
#include "store/fixes.h"

#include <QByteArray>
#include <QLocale>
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

// The page halves: lines joined with CR LF, none after the last line. The
// credentials go in percent-encoded, so no value can leave its address.
QString getTemplateOSM(bool isStart, const Credentials& credentials);
QString getTemplateGoogle(bool isStart, const Credentials& credentials);
QString getTemplateBegin(const Credentials& credentials);
QString getTemplateEnd(const Credentials& credentials);

// One page line calling addLine(lat1, lon1, lat2, lon2, "color").
QString buildLineHTML(double lat1, double lon1, double lat2, double lon2, double speed,
                      bool oneColor);
// The same line appended to page, without a line break.
void appendLineHTML(QByteArray& page, double lat1, double lon1, double lat2, double lon2,
                    double speed, bool oneColor);

// The walk stops once more than this many segments stand in the page.
inline constexpr int maxSegments = 60000;

struct DrawOptions {
    bool oneColor = true; // "Use one track color (Red)"
    bool optimize = true; // "Optimize long tracks (Save resources)"
};

struct TripStats {
    double totalDistance = 0; // metres
    double maxSpeed = 0;      // metres per second
    double avgSpeed = 0;      // metres per second, a running halving
};

struct Drawing {
    QByteArray html; // the page, UTF-8, CR LF after every piece
    int segments = 0;
    TripStats stats;
};

// Builds the page of a non-empty result. Writes "Build points: N", "Use
// optimization counter: C" and "total points on map: S" to log as it goes.
// Throws store::Error when the walk reaches a row whose values do not convert
// (rows.firstBad); a walk that stops at the segment cap before it does not.
Drawing drawTrack(const store::FixRows& rows, const DrawOptions& options,
                  const Credentials& credentials, const geo::Log& log);

// "Total distance: 2 km, Max speed: 108.00 km/h Avr speed: 81.00 km/h"
QString statsLabel(const TripStats& stats, const QLocale& locale);

} // namespace map
