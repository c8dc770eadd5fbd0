#include "app/mappanel.h"

#include "app/chartlink.h"
#include "app/daybarschart.h"
#include "app/elidedlabel.h"
#include "app/mapview.h"
#include "app/pagescheme.h"
#include "app/replaybar.h"
#include "app/replayflow.h"
#include "app/speedchart.h"
#include "app/widgetnames.h"
#include "map/stats.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QEvent>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <limits>

namespace app {

namespace {

// Shown until the first track is drawn.
const QString welcomePage = QStringLiteral(
    "<h1>Drovanta GPS tracks viewer</h1> <h3>Drovanta 2.xx</h3> <ul> <li>All tracks stored in "
    "android device root folder: /Drovanta/<b>history</b>/</li> <li>Files with extension "
    "\"db\" and year, for example: \"2019.db\"</li> <li>Copy all such files to your computer "
    "and open with this program</li></ul>");

// The welcome page in the window's colours: dark beside a dark panel, light
// beside a light one.
QString welcomeIn(const QPalette& colours)
{
    return QStringLiteral("<style>html, body { background: %1; color: %2; } a { color: %3; }"
                          "</style>")
               .arg(colours.color(QPalette::Window).name(),
                    colours.color(QPalette::WindowText).name(),
                    colours.color(QPalette::Link).name())
           + welcomePage;
}

// A right click on the map asks the window for the visits there; the
// circle of the place asked about stays on the pages that follow.
const QByteArray placeScript = QByteArrayLiteral(R"(
<script>
var drovantaPlace = null;
if (typeof L !== 'undefined' && typeof mymap !== 'undefined') {
	mymap.on('contextmenu', function (e) {
		var at = e.latlng.wrap();
		// An image's request: the page scheme serves images (the density
		// tiles), and the address changes each time, so none is cached.
		(new Image()).src = 'drovanta://map/pick?lat=' + at.lat.toFixed(7) + '&lon=' +
			at.lng.toFixed(7) + '&n=' + Date.now();
	});
}
function showPlace(lat, lon, radius, note) {
	if (typeof L === 'undefined' || typeof mymap === 'undefined')
		return false;
	hidePlace();
	drovantaPlace = L.circle([lat, lon], {radius: radius, color: '#e8551c', weight: 3,
		fillColor: '#e8551c', fillOpacity: 0.12}).addTo(mymap);
	if (note)
		drovantaPlace.bindTooltip(note, {permanent: true, direction: 'top'}).openTooltip();
	return true;
}
function hidePlace() {
	if (drovantaPlace !== null)
		drovantaPlace.remove();
	drovantaPlace = null;
	return true;
}
function fitPlace() {
	if (drovantaPlace === null)
		return false;
	mymap.fitBounds(drovantaPlace.getBounds(), {padding: [60, 60], maxZoom: 17, animate: false});
	return true;
}
</script>
)");

} // namespace

MapPanel::MapPanel(const QLocale& locale, QWidget* window,
                   std::function<void(QEvent*)> forwardDrops, QWidget* parent)
    : QWidget(parent)
    , locale_(locale)
{
    setObjectName(QStringLiteral("MapSide"));
    setAttribute(Qt::WA_StyledBackground);
    auto* right = new QVBoxLayout(this);
    right->setContentsMargins(7, 8, 6, 2);
    right->setSpacing(5);
    lblMapDate = named(new QLabel(QStringLiteral("..."), this), "lblMapDate");
    setPixelSize(lblMapDate, 16);
    // The heading wraps rather than vanish when the window is narrow.
    lblMapDate->setWordWrap(true);
    lblMapDate->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    lblMapDate->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The figures never break inside a number or its unit: a line that does
    // not fit ends in "…", with the whole of it in the tooltip.
    lblStats = named(new ElidedLabel(QStringLiteral("..."), this), "lblStats");
    setPixelSize(lblStats, 16);
    lblNotes = named(new QLabel(this), "lblNotes");
    lblNotes->setWordWrap(true);
    lblNotes->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    lblNotes->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblNotes->hide();
    // "Summary" swaps the map for every year at a glance, and back.
    btnSummary = named(new QPushButton(QStringLiteral("Summary"), this), "btnSummary");
    btnSummary->setCheckable(true);
    btnSummary->setToolTip(QStringLiteral("Every year at a glance (Ctrl+Y)"));
    btnSummary->hide();
    // "Everywhere" shows every fix of the history on one map, and back.
    btnEverywhere = named(new QPushButton(QStringLiteral("Everywhere"), this), "btnEverywhere");
    btnEverywhere->setCheckable(true);
    btnEverywhere->setToolTip(
        QStringLiteral("Everywhere the car has been, on one map (Ctrl+H); right-click a place "
                       "on any map to see when the car was there"));
    btnEverywhere->hide();
    auto* heading = new QHBoxLayout;
    heading->setContentsMargins(0, 0, 0, 0);
    heading->addWidget(lblMapDate, 1);
    heading->addWidget(btnEverywhere, 0, Qt::AlignTop);
    heading->addWidget(btnSummary, 0, Qt::AlignTop);
    right->addLayout(heading);
    // The progress of long work goes at the end of the figures' line, which
    // gives way to it (the figures of a drawing on its way are greyed
    // meanwhile), so it covers neither the page nor the heading. Beside it,
    // Stop (or Escape) ends the work.
    ProgressBar1 = named(new QProgressBar(this), "ProgressBar1");
    ProgressBar1->setMinimumWidth(120);
    ProgressBar1->setMaximumWidth(320);
    ProgressBar1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ProgressBar1->setFormat(QStringLiteral("%v / %m fixes"));
    ProgressBar1->hide();
    btnStop = named(new QPushButton(QStringLiteral("Stop"), this), "btnStop");
    btnStop->setToolTip(QStringLiteral("Stop the reading (Esc)"));
    btnStop->hide();
    connect(btnStop, &QPushButton::clicked, this, &MapPanel::stopClicked);
    auto* figures = new QHBoxLayout;
    figures->setContentsMargins(0, 0, 0, 0);
    figures->addWidget(lblStats, 1);
    figures->addWidget(ProgressBar1, 0, Qt::AlignVCenter);
    figures->addWidget(btnStop, 0, Qt::AlignVCenter);
    right->addLayout(figures);
    right->addWidget(lblNotes);
    right->addSpacing(6);

    const MapView map = createMapView(this, window, std::move(forwardDrops));
    WebBrowser = map.view;
    pages_ = map.pages;
    // A page asked for while the one before still loads is now and then
    // dropped by the browser, on a busy machine: the one before finishes in
    // its place, and the map would stay on the day before while the figures
    // show the new one. Then the newest page is asked for once more.
    connect(WebBrowser->page(), &QWebEnginePage::loadingChanged, this,
            [this](const QWebEngineLoadingInfo& info) {
                if (asked_.isEmpty())
                    return;
                if (info.url() == asked_) {
                    askedStarted_ = true;
                    return;
                }
                if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus || askedStarted_
                    || askedAgain_)
                    return;
                askedAgain_ = true;
                WebBrowser->setUrl(asked_);
            });
    auto* mapArea = new QWidget(this);
    auto* mapGrid = new QGridLayout(mapArea);
    mapGrid->setContentsMargins(0, 0, 0, 0);
    mapGrid->addWidget(WebBrowser, 0, 0);
    // Work that takes longer than half a second shows how far it got.
    busyTimer_ = new QTimer(this);
    busyTimer_->setSingleShot(true);
    busyTimer_->setInterval(500);
    connect(busyTimer_, &QTimer::timeout, this, [this] {
        ProgressBar1->show();
        btnStop->show();
        // The heading names the range on its way already: the figures of
        // the one before are greyed until its own arrive.
        if (drawingPending_ && drawingPending_())
            lblStats->setEnabled(false);
    });
    chart_ = named(new SpeedChart(this), "SpeedChart");
    chart_->setLocale(locale_);
    new ChartLink(chart_, WebBrowser->page(), this);
    // The replay's controls below the map, above the chart.
    auto* replayBar = new ReplayBar(locale_, mapArea);
    mapGrid->addWidget(replayBar, 1, 0);
    replay_ = new ReplayFlow(*replayBar, *WebBrowser, *chart_, locale_, this);
    // The chart's height is the user's: the map takes the rest.
    chartSplitter_ = named(new QSplitter(Qt::Vertical, this), "chartSplitter");
    chartSplitter_->setChildrenCollapsible(false);
    chartSplitter_->addWidget(mapArea);
    chartSplitter_->addWidget(chart_);
    dayBars_ = new DayBarsChart(this);
    dayBars_->hide();
    chartSplitter_->addWidget(dayBars_);
    chartSplitter_->setStretchFactor(0, 1);
    chartSplitter_->setStretchFactor(1, 0);
    chartSplitter_->setStretchFactor(2, 0);
    views_ = new QStackedWidget(this);
    views_->addWidget(chartSplitter_);
    right->addWidget(views_, 1);
    connect(btnSummary, &QPushButton::toggled, this, [this](bool on) {
        views_->setCurrentIndex(on && views_->count() > 1 ? 1 : 0);
        if (on)
            btnEverywhere->setChecked(false);
        emit summaryToggled(on);
    });
    connect(btnEverywhere, &QPushButton::toggled, this, [this](bool on) {
        if (on)
            btnSummary->setChecked(false);
        emit everywhereToggled(on);
    });
    connect(pages_, &PageSchemeHandler::placePicked, this, &MapPanel::placePicked);
    // What the last export did, with a link to its folder.
    lblStatus = named(new QLabel(this), "lblStatus");
    lblStatus->setTextFormat(Qt::RichText);
    lblStatus->setWordWrap(true);
    lblStatus->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse
                                       | Qt::LinksAccessibleByKeyboard);
    lblStatus->hide();
    right->addWidget(lblStatus);
    connect(lblStatus, &QLabel::linkActivated, this, [this](const QString& link) {
        emit folderLinkActivated(QUrl(link).toLocalFile());
    });
}

void MapPanel::setSummaryView(QWidget* view)
{
    views_->addWidget(view);
}

void MapPanel::setSummaryOffered(bool offered)
{
    btnSummary->setVisible(offered);
    if (!offered)
        showSummary(false);
}

void MapPanel::setEverywhereOffered(bool offered)
{
    btnEverywhere->setVisible(offered);
    if (!offered)
        showEverywhere(false);
}

bool MapPanel::everywhereShown() const
{
    return btnEverywhere->isChecked();
}

void MapPanel::showEverywhere(bool on)
{
    btnEverywhere->setChecked(on);
}

void MapPanel::leaveEverywhere()
{
    const QSignalBlocker quiet(btnEverywhere);
    btnEverywhere->setChecked(false);
}

void MapPanel::showDensity(std::shared_ptr<const historymap::Grid> grid,
                           const std::function<QByteArray(const QString& tileUrl)>& page)
{
    const QString tiles = pages_->publishDensity(std::move(grid));
    WebBrowser->setVisible(true);
    views_->setCurrentIndex(0);
    loadPage(page(tiles));
}

void MapPanel::markPlace(double latitude, double longitude, double radiusM, const QString& note,
                         bool fit)
{
    QString quoted = note;
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
    placeCall_ = QStringLiteral("showPlace(%1, %2, %3, '%4')")
                     .arg(latitude, 0, 'f', 7)
                     .arg(longitude, 0, 'f', 7)
                     .arg(radiusM, 0, 'f', 1)
                     .arg(quoted)
                     .toUtf8();
    fitPlace_ = fit;
    if (WebBrowser->url().scheme() == QLatin1String(pageScheme))
        WebBrowser->page()->runJavaScript(
            QStringLiteral("typeof showPlace === 'function' && ") + QString::fromUtf8(placeCall_)
            + (fit ? QStringLiteral(" && fitPlace()") : QString()));
}

void MapPanel::showMap()
{
    showSummary(false);
    leaveEverywhere();
}

void MapPanel::showSummary(bool on)
{
    btnSummary->setChecked(on);
}

bool MapPanel::summaryShown() const
{
    return btnSummary->isChecked();
}

void MapPanel::showWelcome()
{
    welcome_ = welcomeIn(palette());
    asked_.clear();
    WebBrowser->setHtml(welcome_, QUrl());
}

void MapPanel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The welcome page shown follows a new palette (the desktop turned dark
    // or light); loaded again only when its colours change.
    if ((event->type() == QEvent::PaletteChange
         || event->type() == QEvent::ApplicationPaletteChange)
        && !welcome_.isEmpty() && WebBrowser && welcomeIn(palette()) != welcome_)
        showWelcome();
}

void MapPanel::setHeading(const QString& text)
{
    lblMapDate->setText(text);
}

void MapPanel::clearHeadings()
{
    lblMapDate->clear();
    lblStats->clear();
}

void MapPanel::setFigures(const QString& text)
{
    lblStats->setText(text);
    lblStats->setEnabled(true);
}

void MapPanel::drawingStopped()
{
    lblStats->setEnabled(true);
}

QString MapPanel::heading() const
{
    return lblMapDate->text();
}

void MapPanel::drawingLanded()
{
    lblStats->setEnabled(true);
    chart_->clear();
    dayBars_->clear();
}

bool MapPanel::showFound(const map::RangeFound& found)
{
    const bool track = found.positions > 0;
    // A range of glitches only says why it holds no track.
    showNotes(track || !found.glitches.count ? QStringList()
                                             : QStringList{found.glitches.note(units_)});
    WebBrowser->setVisible(track);
    if (!track) {
        welcome_.clear();
        asked_.clear();
        WebBrowser->setUrl(QUrl(QStringLiteral("about:blank")));
        // The figures of the range before would read as this range's.
        lblStats->setText(QString::fromLatin1(map::noTrack));
        // An empty chart beside no map says nothing; it comes back with the
        // next track.
        chart_->hide();
        dayBars_->hide();
    }
    return track;
}

void MapPanel::showDrawing(const map::Drawing& drawing, bool page)
{
    if (page)
        loadPage(drawing.html);
    lblStats->setText(map::statsLabel(drawing.stats, locale_, map::Thousands::Grouped, units_));
    showNotes(drawing.notes(units_));
}

void MapPanel::setUnits(geo::Units units)
{
    units_ = units;
    chart_->setUnits(units);
    dayBars_->setUnits(units);
    replay_->setUnits(units);
}

bool MapPanel::setChartVisible(bool visible, bool byDay)
{
    chart_->setVisible(visible && !byDay);
    dayBars_->setVisible(visible && byDay);
    if (!visible) {
        chart_->clear();
        dayBars_->clear();
        return false;
    }
    return byDay ? dayBars_->days().empty() : chart_->profile().rows == 0;
}

void MapPanel::showNotes(const QStringList& notes)
{
    lblNotes->setText(notes.join(QLatin1Char('\n')));
    lblNotes->setVisible(!notes.isEmpty());
}

void MapPanel::noteDriven(double drivenM, int trips, double lineM)
{
    if (lineM - drivenM <= lineM / 10)
        return;
    QString notes = lblNotes->text();
    if (!notes.isEmpty())
        notes += QLatin1Char('\n');
    notes += (QStringLiteral("driven %1 ") + geo::distanceSymbol(units_)
              + QStringLiteral(" in %2 %3; the rest is the scatter of a parked phone"))
                 .arg(locale_.toString(geo::distanceIn(drivenM, units_), 'f', 1))
                 .arg(trips)
                 .arg(trips == 1 ? QStringLiteral("trip") : QStringLiteral("trips"));
    lblNotes->setText(notes);
    lblNotes->show();
}

void MapPanel::loadPage(const QByteArray& html)
{
    // The functions that let the speed chart mark a fix go with the page,
    // and those of the place: its circle, and a right click that picks one;
    // then the replay's car.
    QByteArray page = html + ChartLink::pageScript() + placeScript + ReplayFlow::pageScript();
    if (!placeCall_.isEmpty()) {
        page += "<script>\r\n" + placeCall_ + (fitPlace_ ? " && fitPlace()" : "") + ";\r\n</script>\r\n";
        fitPlace_ = false;
    }
    welcome_.clear();
    asked_ = pages_->publish(page);
    askedStarted_ = false;
    askedAgain_ = false;
    WebBrowser->setUrl(asked_);
}

void MapPanel::setBusy(bool busy)
{
    // The whole window says it is at work.
    if (busy)
        window()->setCursor(Qt::BusyCursor);
    else
        window()->unsetCursor();
    if (busy) {
        ProgressBar1->setRange(0, 0);
        busyTimer_->start();
    } else {
        busyTimer_->stop();
        ProgressBar1->hide();
        btnStop->hide();
    }
}

void MapPanel::showProgress(qint64 rows, qint64 total)
{
    if (total > 0) {
        const int maximum = int(qMin<qint64>(total, std::numeric_limits<int>::max()));
        ProgressBar1->setRange(0, maximum);
        ProgressBar1->setValue(int(qMin<qint64>(rows, maximum)));
    } else {
        ProgressBar1->setRange(0, 0); // how much is left is not known
    }
}

void MapPanel::showSaved(const QString& fileName)
{
    const QFileInfo saved(fileName);
    lblStatus->setText(
        QStringLiteral("Exported to %1 &nbsp; <a href=\"%2\">Show in folder</a>")
            .arg(QDir::toNativeSeparators(saved.absoluteFilePath()).toHtmlEscaped(),
                 QUrl::fromLocalFile(saved.absolutePath()).toString().toHtmlEscaped()));
    lblStatus->show();
}

void MapPanel::hideSaved()
{
    lblStatus->hide();
}

void MapPanel::dropBrowser()
{
    delete WebBrowser;
    WebBrowser = nullptr;
}

} // namespace app
