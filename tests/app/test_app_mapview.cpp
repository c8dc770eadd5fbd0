// The map: the page drawn for a day, its script library from the shipped
// copy, the tiles it asks for and where they are kept, and the notes beside
// the statistics on what the figures and the drawing leave out.

#include "app/mapprofile.h"
#include "app/offlineassets.h"
#include "app/pagescheme.h"
#include "app/tilepolicy.h"
#include "map/credentials.h"
#include "map/walk.h"
#include "store/database.h"
#include "store/fixes.h"
#include "store/stamp.h"
#include "trips/trips.h"

#include "fakeleaflet.h"
#include "heldrows.h"
#include "nextpage.h"
#include "tileserver.h"
#include "trackfile.h"
#include "window.h"
#include "windowtest.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>

#include <memory>

Q_DECLARE_METATYPE(testsupport::TileServer::Scheme)

using testsupport::Window;
using testsupport::addDrive;
using testsupport::TrackFile;
using testsupport::utcStamp;

namespace {

// What the page's own Leaflet map holds, as "polylines markers", once
// Leaflet has loaded; null before.
const QString drawnLayers = QStringLiteral(R"(
    (typeof L === 'undefined' || typeof mymap === 'undefined' || L.version !== '1.7.1') ? null
    : (function () {
        // Segments: a line of two points, or each segment of the runs of a
        // layer that holds several (the lines of one colour on the window's
        // canvas, joined where one starts at the end of the one before).
        var lines = 0, markers = 0;
        mymap.eachLayer(function (layer) {
            if (layer instanceof L.Polyline) {
                var points = layer.getLatLngs();
                var runs = points.length && Array.isArray(points[0]) ? points : [points];
                runs.forEach(function (run) { lines += Math.max(run.length - 1, 0); });
            } else if (layer instanceof L.CircleMarker) markers++;
        });
        return lines + ' ' + markers;
    })())");

// Answers the shipped-library scheme from a folder, noting what was asked.
class CountingAssets : public app::ShippedAssets {
public:
    using app::ShippedAssets::ShippedAssets;
    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        asked << job->requestUrl().toString();
        app::ShippedAssets::requestStarted(job);
    }
    QStringList asked;
};

// Counts in window.tilesLoaded the map tiles that reached the page: the
// load event of each tile image, heard on its way to the image.
QWebEngineScript tileLoadsCounted()
{
    QWebEngineScript script;
    script.setName(QStringLiteral("tile-loads"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setSourceCode(QStringLiteral(R"(
        window.tilesLoaded = 0;
        document.addEventListener('load', function (event) {
            // Not the blank image a tile given up gets in its place.
            if (event.target instanceof HTMLImageElement
                && event.target.classList.contains('leaflet-tile')
                && /^https?:/.test(event.target.src))
                window.tilesLoaded++;
        }, true);
    )"));
    return script;
}

// Puts handler in place of the window's shipped library.
void replaceAssets(QWebEngineProfile* profile, QWebEngineUrlSchemeHandler* handler)
{
    profile->removeUrlScheme(app::assetScheme);
    profile->installUrlSchemeHandler(app::assetScheme, handler);
}

// A copy of the shipped library in folder, leaflet.js changed when tampered.
bool copyShippedLibrary(const QString& folder, bool tampered)
{
    QDirIterator files(QStringLiteral(":/drovanta/leaflet"), QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString from = files.next();
        const QString to = folder + from.mid(QStringLiteral(":/drovanta/leaflet").size());
        QDir().mkpath(QFileInfo(to).path());
        QFile in(from), out(to);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
            return false;
        QByteArray bytes = in.readAll();
        // One character of a comment: the script would still run.
        if (tampered && from.endsWith(QLatin1String("/leaflet.js")))
            bytes.replace("/* @preserve", "/* @Preserve");
        out.write(bytes);
    }
    return true;
}

} // namespace

class TestMapView : public QObject, testsupport::WindowTestFiles {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(setUpFiles()); }

    void drawingFailsOnBadRow();
    void largePageDrawsEverySegment();
    void notesBesideStatistics();
    void noteSaysWhatWasDriven();

    void unreachableMapLibraryIsExplained();
    void mapDrawsOffline();
    void tamperedLibraryIsRefused();

    void tileRequestsSayWhoAsks_data();
    void tileRequestsSayWhoAsks();
    void oneCacheFolderPerProcess();
};

void TestMapView::drawingFailsOnBadRow()
{
    const QString file = path(QStringLiteral("badrow.db"));
    {
        TrackFile track(file);
        qint64 id = 1;
        addDrive(track, id, QDate(2020, 6, 1), 10, 3);
        addDrive(track, id, QDate(2020, 6, 2), 10, 3);
        track.insert(QStringLiteral("id, stamp, speedMS, latitude, longitude"),
                     {42, utcStamp(2020, 6, 2, 12), 3.0, 52.3, QStringLiteral("east")});
    }
    Window w;
    w.open(file);
    // The file opens on its last day, whose bad row is reported.
    QCOMPARE(w.calendar()->selectedDate(), QDate(2020, 6, 2));
    QCOMPARE(w.messages.size(), 1);
    w.messages.clear();
    w.calendar()->setSelectedDate(QDate(2020, 6, 1));
    w.settle();
    QVERIFY(w.messages.isEmpty());
    const QString stats = w.label("lblStats")->text();
    const QUrl page = w.browser()->url();
    w.calendar()->setSelectedDate(QDate(2020, 6, 2));
    w.settle();
    QCOMPARE(w.messages.size(), 1);
    QVERIFY2(w.messages[0].contains(QStringLiteral("42")) && w.messages[0].contains("longitude"),
             qPrintable(w.messages[0]));
    // The map keeps the page before and the label its figures.
    QCOMPARE(w.label("lblStats")->text(), stats);
    QCOMPARE(w.browser()->url(), page);
    QVERIFY(w.button("btnExportKml")->isEnabled());
    QVERIFY(!w.browser()->isHidden());
}

// A page of several megabytes reaches the browser whole: every addLine call
// of it runs. Without a network the page's Leaflet cannot load, so a small
// stand-in counts the polylines.
void TestMapView::largePageDrawsEverySegment()
{
    const QString file = path(QStringLiteral("long.db"));
    {
        TrackFile track(file);
        track.exec(QStringLiteral("BEGIN"));
        qint64 id = 1;
        const qint64 start = utcStamp(today_.year(), today_.month(), today_.day(), 1);
        for (int k = 0; k < 30000; ++k, ++id)
            track.add(id, start + k * 1000, 5.0 + k % 20, 52.0 + k * 0.00005,
                      4.89 + (k % 7) * 0.00001);
        track.exec(QStringLiteral("COMMIT"));
    }
    // The page the window builds, for its size and segment count.
    map::Drawing drawing;
    try {
        const store::Database db = store::Database::open(file);
        const testsupport::FixRows rows =
            testsupport::fetchFixes(db, store::dayRange(today_), store::Need::PositionAndSpeed);
        drawing =
            testsupport::drawTrack(rows, {true, false}, map::Credentials::load(), [](const QString&) {});
    } catch (const std::exception& error) {
        QFAIL(error.what());
    }
    QVERIFY2(drawing.html.size() > 2 * 1024 * 1024, QByteArray::number(drawing.html.size()));
    QVERIFY(drawing.segments > 20000);

    Window w;
    w.get<QCheckBox>("cbOptimize")->setChecked(false);
    w.browser()->page()->scripts().insert(testsupport::countingLeaflet());
    w.form->show();
    const testsupport::NextPage page(w.browser());
    w.open(file);
    QVERIFY2(w.messages.isEmpty(), qPrintable(w.messages.join('\n')));
    QCOMPARE(w.logCount(QStringLiteral("total points on map: %1").arg(drawing.segments)), 1);
    QCOMPARE(w.browser()->url().scheme(), QString::fromLatin1(app::pageScheme));
    // The page's scripts have all run once it has loaded.
    QVERIFY(page.wait());
    QCOMPARE(w.evaluate(QStringLiteral("window.polylines === undefined ? -1 : window.polylines"))
                 .toInt(),
             drawing.segments);
}

// What the figures and the map leave out is said beside the statistics: GPS
// glitches, speeds no car reaches, and the rows the segment cap left undrawn.
void TestMapView::notesBesideStatistics()
{
    const QString file = path(QStringLiteral("notes.db"));
    {
        TrackFile track(file);
        track.exec(QStringLiteral("BEGIN"));
        // Today: 60,100 close fixes from 01:00, 1.1 m apart at 10 m/s, with
        // two fixes past the pole, one past the date line and one speed of
        // 1000 m/s.
        track.exec(QStringLiteral(
                       "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < "
                       "60099) INSERT INTO points (id, battery, stamp, speedMS, latitude, "
                       "longitude, altitude) SELECT i + 1, 90, %1 + i * 1000, "
                       "CASE i WHEN 500 THEN 1000 ELSE 10 END, "
                       "CASE i WHEN 7 THEN 91 WHEN 8 THEN 91.5 ELSE 52.0 + i * 0.00001 END, "
                       "CASE i WHEN 9 THEN 181 ELSE 4.89 END, 0 FROM n")
                       .arg(utcStamp(today_.year(), today_.month(), today_.day(), 1)));
        track.exec(QStringLiteral("COMMIT"));
    }
    const QString glitches =
        QStringLiteral("3 fixes left out as GPS glitches: 2 with a latitude outside -90 to 90, 1 "
                       "with a longitude outside -180 to 180");
    const QString speeds =
        QStringLiteral("1 speed above 500 km/h left out of the maximum and the average");
    const QString figures =
        QStringLiteral("Total distance: 67 km, Max speed: 36.00 km/h Avr speed: 36.00 km/h");
    Window w;
    w.form->show();
    QLabel* notes = w.label("lblNotes");
    QVERIFY(notes->isHidden());
    w.open(file);
    QVERIFY2(w.messages.isEmpty(), qPrintable(w.messages.join('\n')));
    QCOMPARE(notes->text(), glitches + QLatin1Char('\n') + speeds);
    QVERIFY(notes->isVisible());
    QCOMPARE(w.stats(), figures);
    QVERIFY(w.log.contains(QStringLiteral("GPS glitch left out: row with id 8 (latitude 91, "
                                          "longitude 4.89): a latitude outside -90 to 90")));

    // Unthinned, the drawing stops at the cap; the figures stay the same.
    w.get<QCheckBox>("cbOptimize")->setChecked(false);
    w.calendar()->setSelectedDate(otherDay_);
    w.settle();
    QVERIFY(notes->isHidden());
    w.calendar()->setSelectedDate(today_);
    w.settle();
    QCOMPARE(notes->text(),
             glitches + QLatin1Char('\n') + speeds + QLatin1Char('\n')
                 + QStringLiteral("Drawn: the first 60,000 segments; turn on \u201cOptimize long "
                                  "tracks\u201d to see all"));
    QCOMPARE(w.stats(), figures);
}

// A parked phone keeps recording, its positions scattered round the car:
// the line drawn holds that scatter, and where it is much longer than the
// drives, the notes say what was driven, for a day and for the days of a
// range; a day of a clean drive has no such note.
void TestMapView::noteSaysWhatWasDriven()
{
    const QDate parkedDay(2019, 5, 1);
    const QDate cleanDay(2019, 5, 3);
    const QString file = path(QStringLiteral("parked.db"));
    {
        TrackFile track(file);
        qint64 id = 1;
        track.exec(QStringLiteral("BEGIN"));
        // Two drives of 20 minutes, 15 m/s, a fix every 10 s, and between
        // them eight hours parked: a fix every 30 s some 10 m round the car.
        const auto drive = [&](qint64 start, double latitude) {
            for (int k = 0; k <= 120; ++k, ++id)
                track.add(id, start + k * 10000, 15.0, latitude + k * 150.0 / 111195.0, 13.0);
        };
        const double parkedAt = 52.0 + 120 * 150.0 / 111195.0;
        drive(utcStamp(2019, 5, 1, 7), 52.0);
        for (int k = 0; k < 8 * 120; ++k, ++id)
            track.add(id, utcStamp(2019, 5, 1, 7, 30) + k * 30000, 0.0,
                      parkedAt + (k % 3 - 1) * 8.0 / 111195.0,
                      13.0 + (k % 2 ? 10.0 : -10.0) / 68000.0);
        drive(utcStamp(2019, 5, 1, 16), parkedAt);
        track.exec(QStringLiteral("COMMIT"));
        addDrive(track, id, cleanDay, 10, 600);
    }
    // What the trips of the days drove, as their trip lists give them.
    const store::Database db = store::Database::open(file);
    const auto driven = [&](QDate day) {
        double metres = 0;
        const trips::RangeTrips found = trips::splitRange(db, store::dayRange(day), {});
        for (const trips::Trip& trip : found.trips)
            metres += trip.figures.distance();
        return std::make_pair(metres, int(found.trips.size()));
    };
    const auto note = [](double metres, int trips) {
        return QStringLiteral("driven %1 km in %2 trips; the rest is the scatter of a parked phone")
            .arg(QLocale(QLocale::English, QLocale::UnitedStates).toString(metres / 1000, 'f', 1))
            .arg(trips);
    };
    const auto [parkedM, parkedTrips] = driven(parkedDay);
    const auto [cleanM, cleanTrips] = driven(cleanDay);
    QCOMPARE(parkedTrips, 2);
    QCOMPARE(cleanTrips, 1);

    Window w;
    w.form->show();
    QLabel* notes = w.label("lblNotes");
    w.open(file);
    w.calendar()->setSelectedDate(parkedDay);
    w.settle();
    QCOMPARE(notes->text(), note(parkedM, parkedTrips));
    QVERIFY(notes->isVisible());
    w.calendar()->setSelectedDate(cleanDay);
    w.settle();
    QVERIFY2(notes->isHidden(), qPrintable(notes->text()));

    // A week: the drives of its day bars.
    w.get<QDateEdit>("dateTo")->setDate(QDate(2019, 5, 7));
    w.get<QDateEdit>("dateFrom")->setDate(QDate(2019, 5, 1));
    w.button("btnViewDates")->click();
    w.settle();
    QCOMPARE(notes->text(), note(parkedM + cleanM, parkedTrips + cleanTrips));
    QVERIFY(notes->isVisible());
}

// Without the script library (no network here, and every outside request
// refused) the page would stay an empty white area: the window says why.
void TestMapView::unreachableMapLibraryIsExplained()
{
    struct RefuseOutside : QWebEngineUrlRequestInterceptor {
        void interceptRequest(QWebEngineUrlRequestInfo& info) override
        {
            if (info.requestUrl().scheme() != QLatin1String(app::pageScheme))
                info.block(true);
        }
    } refuseOutside;
    Window w;
    w.browser()->page()->profile()->setUrlRequestInterceptor(&refuseOutside);
    w.form->show();
    const testsupport::NextPage page(w.browser());
    w.open(thisMonthFile());
    QVERIFY2(w.messages.isEmpty(), qPrintable(w.messages.join('\n')));
    // The window adds the note once the page has loaded, before a script
    // of the test can reach the page.
    QVERIFY(page.wait());
    QCOMPARE(w.evaluate(QStringLiteral("document.getElementById('map-unavailable') !== null")),
             QVariant(true));
    w.browser()->page()->profile()->setUrlRequestInterceptor(nullptr);
}

// With every network request refused the map still draws: the page's own
// Leaflet, from the shipped copy that passed the page's integrity check,
// holds every segment and both end markers, and no note covers it.
void TestMapView::mapDrawsOffline()
{
    Window w;
    auto* assets = new CountingAssets(w.form.get());
    replaceAssets(w.browser()->page()->profile(), assets);
    w.form->show();
    const testsupport::NextPage page(w.browser());
    w.open(thisMonthFile());
    QVERIFY2(w.messages.isEmpty(), qPrintable(w.messages.join('\n')));
    QCOMPARE(w.logCount(QStringLiteral("total points on map: 2")), 1);
    QVERIFY(page.wait());
    QCOMPARE(w.evaluate(drawnLayers).toString(), QStringLiteral("2 2"));
    // The drive's two lines of one colour are one run on the canvas.
    QCOMPARE(w.evaluate(QStringLiteral("(function () { var runs = 0; mymap.eachLayer(function (l) {"
                                       " if (l instanceof L.Polyline) runs += l.getLatLngs().length; });"
                                       " return runs; })()"))
                 .toInt(),
             1);
    QVERIFY(assets->asked.contains(
        QStringLiteral("drovanta-assets://unpkg.com/leaflet@1.7.1/dist/leaflet.js")));
    QVERIFY(assets->asked.contains(
        QStringLiteral("drovanta-assets://unpkg.com/leaflet@1.7.1/dist/leaflet.css")));
    // The stylesheet passed its check too: the map's panes are laid out by it.
    QCOMPARE(w.evaluate(QStringLiteral("getComputedStyle(document.querySelector("
                                       "'.leaflet-pane')).position"))
                 .toString(),
             QStringLiteral("absolute"));
    // The view is fitted to the track (the option is on by default).
    const QVariant fitted = w.evaluate(QStringLiteral(R"(
        (function () {
            var drawn = L.latLngBounds([]);
            mymap.eachLayer(function (l) { if (l instanceof L.Polyline) drawn.extend(l.getBounds()); });
            return mymap.getBounds().contains(drawn) && mymap.getZoom() > 13;
        })())"));
    QVERIFY2(fitted.toBool(), qPrintable(w.evaluate(QStringLiteral("JSON.stringify([mymap.getBounds(), mymap.getZoom(), mymap.getSize()])")).toString()));
    QCOMPARE(w.evaluate(QStringLiteral("document.getElementById('map-unavailable') === null")),
             QVariant(true));
}

// The integrity check runs on the shipped bytes: a copy changed by one
// character is refused by the browser, and the page says its library could
// not be had.
void TestMapView::tamperedLibraryIsRefused()
{
    QTemporaryDir copy;
    QVERIFY(copyShippedLibrary(copy.path(), true));
    Window w;
    auto* assets = new CountingAssets(w.form.get(), copy.path());
    replaceAssets(w.browser()->page()->profile(), assets);
    w.form->show();
    const testsupport::NextPage page(w.browser());
    w.open(thisMonthFile());
    QVERIFY2(w.messages.isEmpty(), qPrintable(w.messages.join('\n')));
    QVERIFY(page.wait());
    QCOMPARE(w.evaluate(QStringLiteral("document.getElementById('map-unavailable') !== null")),
             QVariant(true));
    QVERIFY(assets->asked.contains(
        QStringLiteral("drovanta-assets://unpkg.com/leaflet@1.7.1/dist/leaflet.js")));
    QCOMPARE(w.evaluate(QStringLiteral("typeof L")).toString(), QStringLiteral("undefined"));

    // The same copy untampered draws.
    QTemporaryDir good;
    QVERIFY(copyShippedLibrary(good.path(), false));
    auto* goodAssets = new CountingAssets(w.form.get(), good.path());
    replaceAssets(w.browser()->page()->profile(), goodAssets);
    const testsupport::NextPage next(w.browser());
    w.calendar()->setSelectedDate(otherDay_);
    w.settle();
    QVERIFY(next.wait());
    QCOMPARE(w.evaluate(drawnLayers).toString(), QStringLiteral("1 2"));
}

void TestMapView::tileRequestsSayWhoAsks_data()
{
    QTest::addColumn<testsupport::TileServer::Scheme>("scheme");
    QTest::newRow("https: the home page, if any, as Referer") << testsupport::TileServer::Scheme::Https;
    QTest::newRow("http: no Referer, tiles cached") << testsupport::TileServer::Scheme::Http;
}

// Tile requests name the program and its version, over https with its home
// page as Referer; tiles are kept in the cache folder, the pages never are.
void TestMapView::tileRequestsSayWhoAsks()
{
    QFETCH(testsupport::TileServer::Scheme, scheme);
    const bool https = scheme == testsupport::TileServer::Scheme::Https;
    testsupport::TileServer tiles(scheme);
    QVERIFY(tiles.listening());
    qputenv("DROVANTA_TILE_URL", tiles.urlTemplate().toUtf8());
    QString cachePath;
    {
        Window w;
        qunsetenv("DROVANTA_TILE_URL");
        w.browser()->page()->scripts().insert(tileLoadsCounted());
        w.form->show();
        const testsupport::NextPage page(w.browser());
        w.open(thisMonthFile());
        QVERIFY2(w.messages.isEmpty(), qPrintable(w.messages.join('\n')));
        QVERIFY(page.wait());
        // Once the page has its tiles, they are in the cache. The browser
        // fetches them on its own, some after the page's load (as the map
        // settles into its size): what is waited for is the page's hearing
        // of each tile's arrival, the bound only against a hang.
        QTRY_VERIFY_WITH_TIMEOUT(w.evaluate(QStringLiteral("window.tilesLoaded")).toInt() >= 4,
                                 120000);
        QVERIFY(tiles.requests().size() >= 4);
        for (const testsupport::TileServer::Request& request : tiles.requests()) {
            QVERIFY2(request.path.endsWith(".png"), request.path.constData());
            QCOMPARE(request.headers.value("user-agent"), app::mapUserAgent().toUtf8());
            QCOMPARE(request.headers.value("referer"), https ? app::tileReferer() : QByteArray());
            QVERIFY(!request.headers.contains("pragma"));
            QVERIFY(!request.headers.value("cache-control").contains("no-cache"));
        }
        QVERIFY(app::mapUserAgent().startsWith(QStringLiteral("drovanta-viewer/1.1 ")));
        cachePath = w.browser()->page()->profile()->cachePath();
    }
    QVERIFY2(cachePath.startsWith(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)),
             qPrintable(cachePath));
    // No file of the profile holds a page; the tiles from plain http are on
    // disk (the browser keeps nothing that came with a certificate error).
    int cachedTiles = 0;
    for (QDirIterator file(testsupport::offlineBrowser().path(), QDir::Files | QDir::Hidden,
                           QDirIterator::Subdirectories);
         file.hasNext();) {
        QFile f(file.next());
        // The browser may still tidy its cache away while the folder is read.
        if (!f.open(QIODevice::ReadOnly) && !f.exists())
            continue;
        QVERIFY2(f.isOpen(), qPrintable(f.fileName()));
        const QByteArray bytes = f.readAll();
        QVERIFY2(!bytes.contains("addLine(") && !bytes.contains("moveToLocation("),
                 qPrintable(f.fileName()));
        if (f.fileName().startsWith(cachePath))
            cachedTiles += int(bytes.count("\x89PNG\r\n"));
    }
    if (!https)
        QVERIFY2(cachedTiles >= 4, QByteArray::number(cachedTiles));
}

// The tile cache folder is never shared: a second window while one runs
// (as a second viewer would) keeps its tiles in memory; once the first is
// gone the folder is free again.
void TestMapView::oneCacheFolderPerProcess()
{
    auto first = std::make_unique<Window>();
    QVERIFY(!first->browser()->page()->profile()->isOffTheRecord());
    {
        Window second;
        QVERIFY(second.browser()->page()->profile()->isOffTheRecord());
        QCOMPARE(second.browser()->page()->profile()->httpUserAgent(), app::mapUserAgent());
    }
    first.reset();
    Window third;
    QVERIFY(!third.browser()->page()->profile()->isOffTheRecord());
    QCOMPARE(third.browser()->page()->profile()->httpCacheType(), QWebEngineProfile::DiskHttpCache);
    QCOMPARE(third.browser()->page()->profile()->httpCacheMaximumSize(), int(app::tileCacheBytes));
}

DROVANTA_WINDOW_TEST_MAIN(TestMapView)

#include "test_app_mapview.moc"
