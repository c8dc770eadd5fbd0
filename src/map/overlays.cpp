/*
 * Turns the draw options into script blocks near the end of a page. Most blocks start as a
 * template whose @NAME@ fields are replaced by values of the track or the options, and
 * appendOverlays() adds them one after another as UTF-8.
 */
#include "map/overlays.h"

#include "geo/color.h"
#include "geo/coordinate.h"
#include "map/scripttext.h"
#include "map/templates.h"

#include <QDateTime>
#include <QTimeZone>

#include <cmath>

namespace map {

namespace {

void appendBlock(QByteArray& page, const QString& block)
{
    page.append(block.toUtf8()).append("\r\n");
}

// [lat, lon] with the coordinate text of the addLine lines.
QString point(const store::Fix& fix)
{
    return QLatin1Char('[') + geo::formatCoordinate(fix.latitude) + QStringLiteral(", ")
           + geo::formatCoordinate(fix.longitude) + QLatin1Char(']');
}

} // namespace

QString endLabel(const QString& what, qint64 stamp, const QTimeZone& zone)
{
    if (stamp == store::noStamp)
        return what;
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(stamp, zone);
    // The format below is meant for four-digit years, so a time outside years 1 to 9999 leaves the
    // label bare, just as a missing stamp does.
    if (!time.isValid() || time.date().year() < 1 || time.date().year() > 9999)
        return what;
    return what + QLatin1Char(' ') + time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString scaleScript(geo::Units units)
{
    QString scale = templateFile("scale.js");
    // Leaflet's scale bar shows both systems unless one is switched off, so miles means switching
    // off metric instead of imperial. The searched text must stand in scale.js letter for letter,
    // or replace() changes nothing.
    if (units == geo::Units::Miles)
        scale.replace(QLatin1String("{imperial: false}"), QLatin1String("{metric: false}"));
    return scale;
}

QString speedBandsScript(geo::Units units)
{
    QStringList bands;
    for (const geo::SpeedBand& band : geo::speedBands) {
        // An infinite limit has no digits to print, so it goes into the script as null.
        const QString limit = std::isfinite(band.aboveKmh)
                                  ? geo::wholeSpeedText(band.aboveKmh, units)
                                  : QStringLiteral("null");
        bands << QStringLiteral("[%1, '%2']").arg(limit, QLatin1String(band.color));
    }
    return QLatin1Char('[') + bands.join(QStringLiteral(", ")) + QLatin1Char(']');
}

void appendOverlays(QByteArray& page, const DrawOptions& options, const store::Fix& first,
                    const store::Fix& last)
{
    if (options.scale)
        appendBlock(page, scaleScript(options.units));
    // With one colour for the whole track, the bands would explain colours that are not on the
    // map.
    if (options.legend && !options.oneColor)
        appendBlock(page, templateFile("legend.js")
                              .replace(QLatin1String("@SPEED_UNIT@"), geo::speedSymbol(options.units))
                              .replace(QLatin1String("@SPEED_BANDS@"), speedBandsScript(options.units)));
    if (options.markers) {
        // The closing @ keeps @START@ from matching inside @START_LABEL@, so the order of these
        // replacements does not matter.
        appendBlock(page,
                    templateFile("markers.js")
                        .replace(QLatin1String("@START@"), point(first))
                        .replace(QLatin1String("@START_LABEL@"),
                                 scriptString(endLabel(QStringLiteral("Start"), first.stamp, options.zone)))
                        .replace(QLatin1String("@END@"), point(last))
                        .replace(QLatin1String("@END_LABEL@"),
                                 scriptString(endLabel(QStringLiteral("End"), last.stamp, options.zone))));
    }
    if (options.fit)
        appendBlock(page, templateFile("fit.js"));
}

} // namespace map
