/*
 * Drives a replay whose clock and car live in the web page, while this side keeps a copy of its
 * state for the bar and the chart. A track goes out once per page through hand, then open starts
 * the replay on it, and later orders are short script calls through run. Time comes back by poll,
 * which asks the page and passes the answer to showTime. Three flags steer this: open_ is the
 * user's wish and outlives a page load, while handed_ and sent_ describe the present page and fall
 * with it. Script calls are asynchronous, so orders_ tells whether an answer is older than the
 * latest order.
 */
#include "app/replayflow.h"

#include "app/pagescheme.h"
#include "app/replaybar.h"
#include "app/speedchart.h"
#include "replay/pack.h"
#include "replay/readout.h"

#include <QKeySequence>
#include <QShortcut>
#include <QTimer>
#include <QVariantList>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <cmath>

namespace app {

namespace {

constexpr qint64 minute = 60 * 1000;
constexpr int pollMs = 100;
// Right after Play, until the car has moved.
constexpr int quickPollMs = 15;
// Counts answers taken, not timer ticks: at 15 ms each the quick pace lasts about 0.6 s at the
// least, longer when the page answers slowly.
constexpr int maxQuickPolls = 40;

// The track reaches the page ahead of Play, packed (replay::packPoints, in
// base64): replayLoad keeps it and unpacks it into typed arrays in the
// page's idle time, so that Play only opens the car on it and starts the
// clock.
//
// The car: a red disc with an arrow pointing where it heads, turned with
// the track; a short trail fading behind it, drawn by a renderer of its own
// so that moving it redraws none of the track. A frame touches the page only
// when the car moved by a pixel or turned by a degree. Following, the map
// moves when the car nears the edge of the view, and then puts the car well
// behind the middle, so that it drives across most of the view before the
// next move. The clock is replayAdvance, replay::PlayClock's rule: within a
// stop (with the stops skipped) the track runs at max(speed, stop length /
// 1 s). Every function answers false (or null) on a page without a map, or
// without the track or the replay opened.
const char script[] = R"js(
<script>
var drovantaReplayTrack = null;
var drovantaReplay = null;
function replayLoad(d) {
	if (typeof L === 'undefined' || typeof mymap === 'undefined' || d.n < 1)
		return false;
	replayClose();
	var k = drovantaReplayTrack = {n: d.n, packed: d.p, s: d.s, bytes: null, at: 0, i: 0,
		sum: [0, 0, 0], t: null, la: null, lo: null, stops: null};
	// A few thousand points at a time, each time the page has nothing else
	// to do: the tiles still coming wait for none of it.
	var later = typeof requestIdleCallback === 'function'
		? function (f) { requestIdleCallback(f, {timeout: 5000}); }
		: function (f) { setTimeout(f, 50); };
	var step = function () {
		if (drovantaReplayTrack !== k || k.stops !== null)
			return;
		replayUnpack(k, 8000);
		if (k.stops === null)
			later(step);
	};
	later(step);
	return true;
}
function replayUnpack(k, count) {
	if (k.t === null) {
		k.bytes = atob(k.packed);
		k.packed = null;
		k.t = new Float64Array(k.n);
		k.la = new Int32Array(k.n);
		k.lo = new Int32Array(k.n);
	}
	var bytes = k.bytes, at = k.at, sum = k.sum, end = Math.min(k.n, k.i + count);
	for (var i = k.i; i < end; ++i) {
		for (var c = 0; c < 3; ++c) {
			var v = 0, scale = 1, b;
			do {
				b = bytes.charCodeAt(at++);
				v += (b & 127) * scale;
				scale *= 128;
			} while (b > 127);
			sum[c] += v % 2 ? -(v + 1) / 2 : v / 2;
		}
		k.t[i] = sum[0];
		k.la[i] = sum[1];
		k.lo[i] = sum[2];
	}
	k.i = end;
	k.at = at;
	if (end === k.n) {
		var stops = [];
		for (var s = 0; s + 1 < k.s.length; s += 2)
			stops.push([k.s[s], k.s[s + 1]]);
		k.stops = stops;
		k.bytes = null;
	}
}
// The track loaded, unpacked now if the page had no time to: times in ms,
// positions in millionths of a degree.
function replayTrack() {
	var k = drovantaReplayTrack;
	if (k === null)
		return null;
	if (k.stops === null)
		replayUnpack(k, k.n);
	return k;
}
function replayOpen(o) {
	var k = typeof L === 'undefined' || typeof mymap === 'undefined' ? null : replayTrack();
	if (k === null)
		return false;
	replayClose();
	var r = drovantaReplay = {t: k.t, la: k.la, lo: k.lo, stops: k.stops, now: o.now,
		playing: false, speed: o.speed, skip: o.skip, follow: o.follow, wall: 0, frames: 0,
		playedMs: 0, heading: 0, lat: k.la[0] / 1e6, lon: k.lo[0] / 1e6, x: NaN, y: NaN,
		turn: '', trail: [], frame: 0};
	var icon = L.divIcon({className: 'drovanta-car', iconSize: [30, 30], iconAnchor: [15, 15],
		html: '<div style="width:30px;height:30px">' +
			'<svg width="30" height="30" viewBox="-15 -15 30 30">' +
			'<circle r="11" fill="#c62828" stroke="#ffffff" stroke-width="2.5"/>' +
			'<path d="M0,-8.5 L4.5,6 L0,2.5 L-4.5,6 Z" fill="#ffffff"/></svg></div>'});
	r.car = L.marker([r.lat, r.lon], {icon: icon, interactive: false, keyboard: false,
		zIndexOffset: 1000}).addTo(mymap);
	r.renderer = L.svg({padding: 0.5});
	r.tails = [0.15, 0.3, 0.55].map(function (opacity) {
		return L.polyline([], {color: '#c62828', weight: 5, opacity: opacity, interactive: false,
			renderer: r.renderer}).addTo(mymap);
	});
	// The user moving the map takes it from the car.
	r.moved = function () { r.follow = false; };
	mymap.on('dragstart zoomstart', r.moved);
	// A zoom moves the car by other pixels: it is placed again.
	r.zoomed = function () { r.x = NaN; };
	mymap.on('zoomend viewreset', r.zoomed);
	replayDraw(r);
	replayPlay(o.playing);
	r.frame = requestAnimationFrame(replayFrame);
	return true;
}
function replayClose() {
	var r = drovantaReplay;
	if (r === null)
		return true;
	cancelAnimationFrame(r.frame);
	mymap.off('dragstart zoomstart', r.moved);
	mymap.off('zoomend viewreset', r.zoomed);
	r.car.remove();
	r.tails.forEach(function (tail) { tail.remove(); });
	drovantaReplay = null;
	return true;
}
function replayAdvance(r, from, wall) {
	var at = from, left = wall, speed = r.speed, last = r.t[r.t.length - 1];
	if (r.skip) {
		for (var k = 0; k < r.stops.length && left > 0; ++k) {
			var s = r.stops[k];
			if (s[1] <= at)
				continue;
			if (at < s[0]) {
				var reach = at + left * speed;
				if (reach <= s[0])
					return Math.min(reach, last);
				left -= (s[0] - at) / speed;
				at = s[0];
			}
			var rate = Math.max(speed, (s[1] - s[0]) / 1000);
			var through = at + left * rate;
			if (through <= s[1])
				return Math.min(through, last);
			left -= (s[1] - at) / rate;
			at = s[1];
		}
	}
	return Math.min(at + left * speed, last);
}
// Millionths of a degree east from a to b, the short way round.
function replayEast(a, b) {
	var d = b - a;
	return d > 180e6 ? d - 360e6 : d < -180e6 ? d + 360e6 : d;
}
function replayAt(r, time) {
	var t = r.t, n = t.length;
	if (n === 1 || time <= t[0])
		return [r.la[0] / 1e6, r.lo[0] / 1e6, 0];
	if (time >= t[n - 1])
		return [r.la[n - 1] / 1e6, r.lo[n - 1] / 1e6, n - 2];
	var low = 0, high = n - 1;
	while (high - low > 1) {
		var middle = (low + high) >> 1;
		if (t[middle] <= time)
			low = middle;
		else
			high = middle;
	}
	var f = (time - t[low]) / (t[high] - t[low]);
	var lon = (r.lo[low] + replayEast(r.lo[low], r.lo[high]) * f) / 1e6;
	if (lon > 180)
		lon -= 360;
	else if (lon < -180)
		lon += 360;
	return [(r.la[low] + (r.la[high] - r.la[low]) * f) / 1e6, lon, low];
}
function replayDraw(r) {
	var at = replayAt(r, r.now), i = at[2];
	if (i + 1 < r.t.length) {
		// Some metres of the hop give the heading; a standing car keeps its own.
		var dy = r.la[i + 1] - r.la[i];
		var dx = replayEast(r.lo[i], r.lo[i + 1]) * Math.cos(r.la[i] * Math.PI / 180e6);
		if (Math.abs(dx) + Math.abs(dy) > 30)
			r.heading = Math.atan2(dx, dy) * 180 / Math.PI;
	}
	r.lat = at[0];
	r.lon = at[1];
	var ll = L.latLng(at[0], at[1]);
	var turn = 'rotate(' + Math.round(r.heading) + 'deg)';
	var element = r.car.getElement();
	if (element && element.firstChild && r.turn !== turn) {
		element.firstChild.style.transform = turn;
		r.turn = turn;
	}
	var p = mymap.latLngToLayerPoint(ll).round();
	if (p.x === r.x && p.y === r.y)
		return;
	r.x = p.x;
	r.y = p.y;
	r.car.setLatLng(ll);
	if (r.playing) {
		r.trail.push(ll);
		if (r.trail.length > 45)
			r.trail.shift();
	}
	var third = Math.floor(r.trail.length / 3);
	r.tails[0].setLatLngs(r.trail.slice(0, third + 1));
	r.tails[1].setLatLngs(r.trail.slice(third, 2 * third + 1));
	r.tails[2].setLatLngs(r.trail.slice(2 * third));
	if (r.follow) {
		var size = mymap.getSize(), c = mymap.latLngToContainerPoint(ll);
		var mx = size.x * 0.15, my = size.y * 0.15;
		if (c.x < mx || c.y < my || c.x > size.x - mx || c.y > size.y - my) {
			var a = r.heading * Math.PI / 180;
			var place = L.point(size.x * (0.5 - 0.3 * Math.sin(a)),
				size.y * (0.5 + 0.3 * Math.cos(a)));
			mymap.panBy(c.subtract(place), {animate: false});
		}
	}
}
function replayFrame(now) {
	var r = drovantaReplay;
	if (r === null)
		return;
	if (r.playing) {
		// A frame held back (a busy machine) is not made up in one leap.
		var dt = Math.max(0, Math.min(now - r.wall, 250));
		r.now = replayAdvance(r, r.now, dt);
		r.frames++;
		r.playedMs += dt;
		r.wall = now;
		if (r.now >= r.t[r.t.length - 1]) {
			r.now = r.t[r.t.length - 1];
			r.playing = false;
		}
		replayDraw(r);
	}
	r.frame = requestAnimationFrame(replayFrame);
}
function replayPlay(on) {
	var r = drovantaReplay;
	if (r === null)
		return false;
	// Play at the end starts again.
	if (on && r.now >= r.t[r.t.length - 1])
		r.now = r.t[0];
	r.playing = on;
	// The clock runs from now: the next frame already moves the car.
	r.wall = performance.now();
	r.trail = [];
	r.x = NaN;
	return true;
}
function replaySeek(time) {
	var r = drovantaReplay;
	if (r === null)
		return false;
	r.now = Math.min(Math.max(time, r.t[0]), r.t[r.t.length - 1]);
	r.trail = [];
	r.x = NaN;
	replayDraw(r);
	return true;
}
function replaySet(speed, skip, follow) {
	var r = drovantaReplay;
	if (r === null)
		return false;
	r.speed = speed;
	r.skip = skip;
	r.follow = follow;
	if (follow && !r.playing) {
		r.x = NaN;
		replayDraw(r);
	}
	return true;
}
function replayState() {
	var r = drovantaReplay;
	if (r === null)
		return null;
	return [r.now, r.playing, r.follow, r.playedMs > 0 ? r.frames * 1000 / r.playedMs : 0,
		r.lat, r.lon, r.heading];
}
</script>
)js";

// A call that is harmless on a page without the functions.
QString guarded(const char* function, const QString& arguments)
{
    // The typeof test comes first, so a missing function gives false instead of a script error:
    // "replayPlay" with "true" becomes typeof replayPlay === 'function' && replayPlay(true). Both
    // texts are filled in by one arg call, so a percent sign within the arguments is not taken for
    // a placeholder.
    return QStringLiteral("typeof %1 === 'function' && %1(%2)")
        .arg(QLatin1String(function), arguments);
}

QString flag(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// The bar and the chart are held by reference and must outlive this object; the view is watched by
// a QPointer and may go first. The load handlers below are tied to the page the view has at this
// moment, so a page set on the view later would not be heard.
ReplayFlow::ReplayFlow(ReplayBar& bar, QWebEngineView& view, SpeedChart& chart,
                       const QLocale& locale, QObject* parent)
    : QObject(parent)
    , bar_(bar)
    , view_(&view)
    , chart_(chart)
    , locale_(locale)
{
    setObjectName(QStringLiteral("replayFlow"));
    // Hidden until show() brings a track that can be played.
    bar_.hide();
    poll_ = new QTimer(this);
    poll_->setInterval(pollMs);
    connect(poll_, &QTimer::timeout, this, &ReplayFlow::poll);
    connect(&bar_, &ReplayBar::playClicked, this, &ReplayFlow::togglePlay);
    connect(&bar_, &ReplayBar::seekAsked, this, &ReplayFlow::seek);
    connect(&bar_, &ReplayBar::speedChosen, this, &ReplayFlow::sendOptions);
    connect(&bar_, &ReplayBar::skipStopsToggled, this, &ReplayFlow::sendOptions);
    connect(&bar_, &ReplayBar::followToggled, this, &ReplayFlow::sendOptions);
    connect(&chart_, &SpeedChart::timeClicked, this, &ReplayFlow::seek);
    // The track goes to each page as soon as it has loaded; a page loaded
    // anew forgets the replay: it gets it again.
    connect(view_->page(), &QWebEnginePage::loadStarted, this, [this] {
        // Only what describes the page is forgotten. open_, time_ and playing_ stay, and from them
        // open() rebuilds the replay on the next page.
        loaded_.clear();
        handed_ = sent_ = false;
    });
    connect(view_->page(), &QWebEnginePage::loadFinished, this, [this](bool ok) {
        // After a failed load the empty URL marks that no page is ready, which keeps the delayed
        // step in show() from handing over a track.
        loaded_ = ok ? view_->url() : QUrl();
        handed_ = sent_ = false;
        if (!ok)
            return;
        // The order matters: replayOpen answers false on a page that has not been given its track
        // by replayLoad.
        hand();
        if (open_)
            open();
    });
    // The same keys are set twice because each shortcut works only while the focus is in its own
    // widget or a child of it. Elsewhere in the window Space and the arrows keep their usual
    // meaning.
    addKeys(&bar_);
    addKeys(view_);
}

void ReplayFlow::addKeys(QWidget* widget)
{
    const auto key = [&](const QKeySequence& keys, auto handler) {
        auto* shortcut = new QShortcut(keys, widget, this, handler, Qt::WidgetWithChildrenShortcut);
        // The map's keys are its own while there is nothing to play.
        if (widget == view_) {
            // show() turns these on and off with the track, through mapKeys_. The bar's own set
            // needs no such switch, as the bar is hidden without a track.
            shortcut->setEnabled(false);
            mapKeys_.push_back(shortcut);
        }
    };
    key(QKeySequence(Qt::Key_Space), [this] { togglePlay(); });
    key(QKeySequence(Qt::Key_Left), [this] { step(-minute); });
    key(QKeySequence(Qt::Key_Right), [this] { step(minute); });
    key(QKeySequence(Qt::SHIFT | Qt::Key_Left), [this] { step(-10 * minute); });
    key(QKeySequence(Qt::SHIFT | Qt::Key_Right), [this] { step(10 * minute); });
    key(QKeySequence(Qt::Key_Plus), [this] { bar_.stepSpeed(true); });
    // On many keyboards plus is the shifted equals key; this lets it work without Shift.
    key(QKeySequence(Qt::Key_Equal), [this] { bar_.stepSpeed(true); });
    key(QKeySequence(Qt::Key_Minus), [this] { bar_.stepSpeed(false); });
    key(QKeySequence(Qt::Key_Home), [this] {
        if (track_)
            seek(track_->first());
    });
    key(QKeySequence(Qt::Key_End), [this] {
        if (track_)
            seek(track_->last());
    });
}

// The block is the same for every page; track, time and options arrive later by calls. Its
// replayAdvance picks the rate within a skipped stop: at speed 60, a stop of 600,000 ms runs at
// max(60, 600,000 / 1000) = 600 and is over in one second, while a stop of 30,000 ms keeps the 60
// and takes half a second.
QByteArray ReplayFlow::pageScript()
{
    return QByteArray(script);
}

// Stops go out as one flat list of from and to, which replayUnpack pairs up again: 1000 to 5000
// and 9000 to 12000 become s:[1000,5000,9000,12000]. A track without stops gives an empty list.
QString ReplayFlow::loadCall(const replay::Track& track)
{
    QByteArray stops;
    for (const replay::Span& stop : track.stops()) {
        if (!stops.isEmpty())
            stops += ',';
        stops += QByteArray::number(stop.from) + ',' + QByteArray::number(stop.to);
    }
    // Base64 holds no quote or backslash, so it can stand in a quoted script string as it is. The
    // page reads seven bits a byte, lowest first, with the high bit meaning that more follow:
    // bytes 172 and 2 make 44 + 2 * 128 = 300. Even values halve to a positive step, here 150, and
    // odd ones to a negative, 3 giving -2. The steps are summed separately for time, latitude and
    // longitude, so no byte may be lost or reordered.
    return guarded("replayLoad", QStringLiteral("{n:%1,p:'%2',s:[%3]}")
                                     .arg(qsizetype(track.points.size()))
                                     .arg(QLatin1String(replay::packPoints(track).toBase64()),
                                          QLatin1String(stops)));
}

// Carries the whole state in one call, so a page loaded anew resumes at the same time, with the
// same options, playing or paused as before.
QString ReplayFlow::openCall(qint64 stamp, int speed, bool skipStops, bool follow, bool playing)
{
    return guarded("replayOpen", QStringLiteral("{now:%1,speed:%2,skip:%3,follow:%4,playing:%5}")
                                     .arg(stamp)
                                     .arg(speed)
                                     .arg(flag(skipStops), flag(follow), flag(playing)));
}

void ReplayFlow::show(std::shared_ptr<const replay::Track> track)
{
    // Sent before open_ is cleared and the track replaced, so that the old car leaves a page that
    // may stay on screen.
    if (open_)
        run(guarded("replayClose", QString()));
    // A single point has no way to drive, so fewer than two count as no track at all.
    track_ = track && track->points.size() >= 2 ? std::move(track) : nullptr;
    // Clearing handed_ matters even when the page stays: it still holds the former track, and
    // open() must not start on that one.
    open_ = handed_ = sent_ = playing_ = false;
    fps_ = 0;
    quickPolls_ = 0;
    poll_->stop();
    // Taken away here and not put back by the showTime below, which leaves the chart alone while
    // open_ and sent_ are false. The cursor returns with the first Play or seek.
    chart_.setTimeCursor(std::nullopt);
    bar_.setPlaying(false);
    for (QShortcut* key : mapKeys_)
        key->setEnabled(track_ != nullptr);
    bar_.setVisible(track_ != nullptr);
    if (!track_)
        return;
    bar_.setSpan(track_->first(), track_->last());
    showTime(track_->first());
    // The drawing's page is on its way (its load hands the track over); a
    // track shown on the page already there goes to it once this turn is
    // done, unless another page was asked for meanwhile.
    QTimer::singleShot(0, this, [this, shown = track_] {
        // The captured pointer keeps the track of this call alive, so a later track cannot take
        // its address and pass for it. handed_ is tested again because a load, or an early Play,
        // may have handed the track over in the meantime.
        if (track_ == shown && view_ && !loaded_.isEmpty() && view_->url() == loaded_ && !handed_)
            hand();
    });
}

// handed_ records that the call was issued; the page's answer is not awaited. Calls made
// afterwards rely on the page running them in the order they were sent.
void ReplayFlow::hand()
{
    if (!track_)
        return;
    run(loadCall(*track_));
    handed_ = true;
}

// Can be called again at any point: a page that already has the replay gets nothing new, and one
// that has lost it gets the track first if needed. The state sent is what time_, playing_ and the
// bar hold now, so callers set those before calling.
void ReplayFlow::open()
{
    if (!track_)
        return;
    open_ = true;
    chart_.setTimeCursor(time_);
    if (!sent_) {
        if (!handed_)
            hand();
        run(openCall(time_, bar_.speed(), bar_.skipStops(), bar_.follow(), playing_));
        sent_ = true;
    }
    // A running timer is left alone, since starting it again would put off the next poll.
    if (!poll_->isActive())
        poll_->start();
}

void ReplayFlow::play(bool on)
{
    if (!track_)
        return;
    // Play at the end starts again.
    if (on && time_ >= track_->last())
        showTime(track_->first());
    // Set before open(), which passes playing_ on to the page.
    playing_ = on;
    bar_.setPlaying(on);
    if (!open_ || !sent_) {
        open();
    } else {
        // The page's clock may have run on since the last poll. The seek brings it back to the
        // time on the bar, so that a pause stops at the time the user sees; replayPlay then starts
        // its wall clock afresh.
        run(guarded("replaySeek", QString::number(time_)));
        run(guarded("replayPlay", flag(on)));
    }
    // The bar follows the car from its first frames, not a poll later.
    quickPolls_ = on ? maxQuickPolls : 0;
    // The mark that poll() compares with: a different time means that the car has moved.
    playedFrom_ = time_;
    // Replaces the interval the timer had, also the one open() may just have started it with.
    poll_->start(on ? quickPollMs : pollMs);
}

// A seek keeps playing_ as it is: a running replay goes on from the new time, and a first seek
// opens the replay paused. The clamp covers steps past either end and the slider's rounded-up last
// second.
void ReplayFlow::seek(qint64 stamp)
{
    if (!track_)
        return;
    showTime(std::clamp(stamp, track_->first(), track_->last()));
    if (!open_ || !sent_)
        open();
    else
        run(guarded("replaySeek", QString::number(time_)));
}

void ReplayFlow::sendOptions()
{
    // Nothing is lost before the replay is open: open() reads the same three settings from the bar
    // when it builds its call.
    if (open_ && sent_)
        run(guarded("replaySet", QStringLiteral("%1, %2, %3")
                                     .arg(bar_.speed())
                                     .arg(flag(bar_.skipStops()), flag(bar_.follow()))));
}

void ReplayFlow::run(const QString& call)
{
    // Counted even when no call goes out, so an answer still under way is dropped in either case.
    ++orders_;
    if (view_ && view_->url().scheme() == QLatin1String(pageScheme))
        view_->page()->runJavaScript(call);
}

void ReplayFlow::poll()
{
    // One question at a time: while an answer is awaited, further ticks pass without asking, so a
    // slow page does not gather a queue.
    if (!open_ || polling_ || !view_ || view_->url().scheme() != QLatin1String(pageScheme))
        return;
    polling_ = true;
    // If this is 7 and a seek raises orders_ to 8 before the answer comes, the answer tells the
    // time before the seek, and showing it would make the slider jump back.
    const quint64 orders = orders_;
    const std::shared_ptr<const replay::Track> track = track_;
    view_->page()->runJavaScript(
        QStringLiteral("typeof replayState === 'function' ? replayState() : null"),
        [this, orders, track](const QVariant& answer) {
            // Cleared before the checks below: an answer that is dropped must still let the next
            // tick ask again.
            polling_ = false;
            // Another drawing, or an order the answer did not see yet.
            if (track != track_ || orders != orders_ || !open_)
                return;
            // A page without a replay answers null, which becomes an empty list; the state shown
            // then stays as it was.
            const QVariantList state = answer.toList();
            if (state.size() < 4)
                return;
            // This is how the end of the track gets here: the page stops by itself, and the button
            // turns back to Play.
            playing_ = state.at(1).toBool();
            bar_.setPlaying(playing_);
            // Dragging or zooming the map turns following off within the page; the bar learns of
            // it here.
            bar_.setFollow(state.at(2).toBool());
            fps_ = state.at(3).toDouble();
            // The page's time has fractions of a millisecond; rounding down keeps the stamp from
            // running ahead of it.
            showTime(qint64(std::floor(state.at(0).toDouble())));
            // The quick pace ends with the last quick answer, the first change of time or a stop,
            // whichever comes first. The count goes down first in the test, so each answer at this
            // pace uses one up.
            if (quickPolls_ > 0 && (--quickPolls_ == 0 || time_ != playedFrom_ || !playing_)) {
                quickPolls_ = 0;
                poll_->setInterval(pollMs);
            }
            // Emitted last, so that a listener finds the time, the playing state and the frame
            // rate already updated.
            emit polled();
        });
}

void ReplayFlow::setUnits(geo::Units units)
{
    units_ = units;
    // Shows the same time again for the sake of the readout's text; the page is not told, as it
    // has no units.
    if (track_)
        showTime(time_);
}

// The one place that sets time_, for orders and for poll answers alike, so bar, readout and cursor
// agree. It tells the page nothing; callers that want the car moved send that themselves.
void ReplayFlow::showTime(qint64 stamp)
{
    time_ = stamp;
    if (!track_)
        return;
    // Asked for at each showing, so a changed time zone is used from the next one on.
    const QTimeZone zone = zone_();
    bar_.showTime(stamp, replay::clockText(stamp, zone), replay::dateText(stamp, zone, locale_),
                  replay::readoutText(*track_, stamp, zone, locale_, pointName_, units_));
    // Until the replay has been opened the chart stays without a cursor, although the bar already
    // shows the track's first moment.
    if (open_ || sent_)
        chart_.setTimeCursor(stamp);
}

} // namespace app
