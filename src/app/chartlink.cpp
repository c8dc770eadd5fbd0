#include "app/chartlink.h"

#include "app/pagescheme.h"
#include "app/speedchart.h"
#include "geo/coordinate.h"

#include <QWebEnginePage>

namespace app {

namespace {

// The marker is drawn above the track in the window's accent colour. Every
// function does nothing (and answers false) on a page whose map did not load.
const char script[] = R"(
<script>
var drovantaFixMarker = null;
function showFix(lat, lon) {
	if (typeof L === 'undefined' || typeof mymap === 'undefined')
		return false;
	if (drovantaFixMarker === null)
		drovantaFixMarker = L.circleMarker([lat, lon], {radius: 7, color: '#ffffff', weight: 2,
			fillColor: '#4c8fd6', fillOpacity: 1}).addTo(mymap);
	else
		drovantaFixMarker.setLatLng([lat, lon]);
	return true;
}
function hideFix() {
	if (drovantaFixMarker !== null)
		drovantaFixMarker.remove();
	drovantaFixMarker = null;
	return true;
}
function centreOnFix(lat, lon) {
	if (!showFix(lat, lon))
		return false;
	mymap.panTo([lat, lon]);
	return true;
}
</script>
)";

// A call that is harmless on a page without the functions (the welcome page,
// a page still loading).
QString guarded(const char* function, const QString& arguments)
{
    return QStringLiteral("typeof %1 === 'function' && %1(%2)")
        .arg(QLatin1String(function), arguments);
}

QString position(const chart::ProfileFix& fix)
{
    return geo::formatCoordinate(fix.latitude) + QStringLiteral(", ")
           + geo::formatCoordinate(fix.longitude);
}

} // namespace

ChartLink::ChartLink(SpeedChart* chart, QWebEnginePage* page, QObject* parent)
    : QObject(parent)
    , page_(page)
{
    connect(chart, &SpeedChart::fixHovered, this,
            [this](const chart::ProfileFix& fix) { run(showFixCall(fix)); });
    connect(chart, &SpeedChart::hoverEnded, this, [this] { run(hideFixCall()); });
    connect(chart, &SpeedChart::fixClicked, this,
            [this](const chart::ProfileFix& fix) { run(centreOnFixCall(fix)); });
}

QByteArray ChartLink::pageScript()
{
    return QByteArray(script);
}

QString ChartLink::showFixCall(const chart::ProfileFix& fix)
{
    return guarded("showFix", position(fix));
}

QString ChartLink::hideFixCall()
{
    return guarded("hideFix", QString());
}

QString ChartLink::centreOnFixCall(const chart::ProfileFix& fix)
{
    return guarded("centreOnFix", position(fix));
}

void ChartLink::run(const QString& call)
{
    if (page_->url().scheme() == QLatin1String(pageScheme))
        page_->runJavaScript(call);
}

} // namespace app
