/*
 * Writes the script calls that draw a segment and centre the map. The helpers write at a cursor
 * and return the place just after their text, so each call is built as a chain and its length is
 * simply out - buffer.
 */
#include "map/line.h"

#include "geo/color.h"
#include "geo/coordinate.h"

namespace map {

namespace {

// "lat, lon", twelve decimals each.
char* putPosition(char* out, double lat, double lon)
{
    out = geo::appendCoordinate(out, lat);
    out = geo::appendText(out, ", ");
    return geo::appendCoordinate(out, lon);
}

} // namespace

void appendLineHTML(QByteArray& page, double lat1, double lon1, double lat2, double lon2,
                    double speed, bool oneColor)
{
    // Written into one stack buffer and appended at once: a page of 60001
    // lines costs no allocation per line.
    char buffer[4 * geo::maxCoordinateChars + 64];
    // The fixed text takes 20 of the 64 bytes beyond the four coordinates, so the colour has to
    // fit in the other 44.
    char* out = geo::appendText(buffer, "addLine(");
    out = putPosition(out, lat1, lon1);
    out = geo::appendText(out, ", ");
    out = putPosition(out, lat2, lon2);
    out = geo::appendText(out, ", \"");
    out = geo::appendText(out, geo::getColorBySpeed(speed, oneColor));
    out = geo::appendText(out, "\");");
    page.append(buffer, out - buffer);
}

QString buildLineHTML(double lat1, double lon1, double lat2, double lon2, double speed,
                      bool oneColor)
{
    QByteArray line;
    // Goes through the appending form, so that both give the same text.
    appendLineHTML(line, lat1, lon1, lat2, lon2, speed, oneColor);
    return QString::fromLatin1(line);
}

void appendMoveToLocation(QByteArray& page, double lat, double lon)
{
    char buffer[2 * geo::maxCoordinateChars + 64];
    char* out = geo::appendText(buffer, "moveToLocation(");
    out = putPosition(out, lat, lon);
    out = geo::appendText(out, ");\r\n");
    page.append(buffer, out - buffer);
}

} // namespace map
