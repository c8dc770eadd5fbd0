#pragma once

#include "map/walk.h"
#include "store/fixes.h"

#include <QByteArray>
#include <QString>
#include <QTimeZone>

namespace map {

// The additions of options to a page, after its centring line, each a block
// of the templates folder followed by CR LF, in this order: the scale bar
// (in miles with units miles), the speed legend (only with speed colours),
// the markers of first and last, and the fitting of the view to everything
// drawn, last so that it wins over the centring. Nothing when they are all
// off.
void appendOverlays(QByteArray& page, const DrawOptions& options, const store::Fix& first,
                    const store::Fix& last);

// The script of the scale bar: in metres and kilometres, or in feet and
// miles with units miles.
QString scaleScript(geo::Units units = geo::Units::Kilometres);

// The tooltip of an end marker: what, followed by the fix's clock time
// ("Start 2021-06-15 06:00:00") in zone, the zone of the calendar's days;
// what alone for a fix without a stamp.
QString endLabel(const QString& what, qint64 stamp, const QTimeZone& zone = QTimeZone::utc());

// The bands of geo::speedBands as a script array, fastest first: [lower
// limit in km/h (or in whole mph), colour], the last band's limit null.
QString speedBandsScript(geo::Units units = geo::Units::Kilometres);

} // namespace map
