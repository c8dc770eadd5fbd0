#pragma once

#include <QByteArray>
#include <QString>

namespace map {

// One page line calling addLine(lat1, lon1, lat2, lon2, "color").
QString buildLineHTML(double lat1, double lon1, double lat2, double lon2, double speed,
                      bool oneColor);
// The same line appended to page, without a line break.
void appendLineHTML(QByteArray& page, double lat1, double lon1, double lat2, double lon2,
                    double speed, bool oneColor);
// The page line centring the map, "moveToLocation(lat, lon);", with CR LF.
void appendMoveToLocation(QByteArray& page, double lat, double lon);

} // namespace map
