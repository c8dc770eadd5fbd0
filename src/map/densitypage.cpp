#include "map/densitypage.h"

#include "map/overlays.h"
#include "map/templates.h"

namespace map {

namespace {

QString degrees(double value)
{
    return QString::number(value, 'f', 7);
}

} // namespace

QByteArray densityPage(const QString& tileUrl, const DensityBounds& bounds,
                       const Credentials& credentials, geo::Units units)
{
    // The address is the program's own (scheme, serial and the {z} fields):
    // nothing from a file reaches the script.
    const QString layer = templateFile("density.js")
                              .replace(QLatin1String("@DENSITY_TILES@"), tileUrl)
                              .replace(QLatin1String("@SOUTH@"), degrees(bounds.south))
                              .replace(QLatin1String("@WEST@"), degrees(bounds.west))
                              .replace(QLatin1String("@NORTH@"), degrees(bounds.north))
                              .replace(QLatin1String("@EAST@"), degrees(bounds.east));
    // The same scale bar as the drawings' pages, so distances read alike.
    return (getTemplateBegin(credentials) + QStringLiteral("\r\n") + layer
            + QStringLiteral("\r\n") + scaleScript(units) + QStringLiteral("\r\n")
            + getTemplateEnd(credentials))
        .toUtf8();
}

} // namespace map
