// drovanta-viewer-screenshot TRACK OUT.png: the window after opening TRACK,
// as the README shows it. The map's tiles come from the test suite's own
// tile server on the loopback address, and nothing reaches the internet.
// SHOT_UNITS=mi: distances and speeds in miles and mph.
// SHOT_SIZE=1280x800: another window size. SHOT_TAB=TabItem2: another tab.
// SHOT_FROM=2021-06-01 SHOT_TO=2021-06-03: that range on the Advanced tab,
// with speed colours (and so the legend). SHOT_SUMMARY=1: the summary view;
// with SHOT_COUNTRIES=1, its days coloured by country and its countries.
// SHOT_EVERYWHERE=1: the map of every fix of the history. SHOT_REPORT=1:
// on standard output, the seconds from the click on "View selected dates"
// (or "Everywhere") to the page loaded with its tiles, and the resident
// memory of the viewer and of its web processes, peak and at the end.
// SHOT_ZOOM=3: the map zoomed in by three levels before the picture (and
// the replay). SHOT_REPLAY=5: the picture taken after 5 s of the replay
// playing (at SHOT_REPLAY_SPEED, 1000 by default; SHOT_REPLAY_FOLLOW=0 with
// Follow off); with SHOT_REPORT=1, how soon the car moved after Play and the
// frames a second the page drew meanwhile. SHOT_LEARNING=1 with a range:
// the range asked half a second into the work in the background after the
// first page (the one walk that learns the history, with an empty cache),
// and with SHOT_REPORT=1 whether that work still ran at the click.
#include "app/debuglog.h"
#include "app/form1.h"
#include "app/pagescheme.h"
#include "app/replayflow.h"
#include "app/softwarequick.h"
#include "app/theme.h"
#include "store/indexcache.h"

#include "offlinebrowser.h"
#include "tileserver.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QTabBar>
#include <QDateEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

// A line of /proc/PID/status in kB ("VmRSS", "VmHWM"); 0 when there is none.
qint64 statusKb(const QString& pid, const char* field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field)) + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// The processes this one started, and theirs (the web engine's).
QStringList descendants(const QString& of)
{
    QStringList found;
    const QStringList all = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& pid : all) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        if (close < 0)
            continue;
        if (text.mid(close + 2).split(' ').value(1) == of.toLatin1())
            found << pid << descendants(pid);
    }
    return found;
}

void reportMemory()
{
    const QString self = QString::number(::getpid());
    const QStringList web = descendants(self);
    qint64 webRss = 0, webPeak = 0;
    for (const QString& pid : web) {
        webRss += statusKb(pid, "VmRSS:");
        webPeak += statusKb(pid, "VmHWM:");
    }
    std::printf("memory: viewer %.0f MB (peak %.0f MB), %lld web processes %.0f MB (peaks %.0f "
                "MB), together %.0f MB\n",
                statusKb(self, "VmRSS:") / 1024.0, statusKb(self, "VmHWM:") / 1024.0,
                qint64(web.size()), webRss / 1024.0, webPeak / 1024.0,
                (statusKb(self, "VmRSS:") + webRss) / 1024.0);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    const testsupport::OfflineBrowser offline;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    app::registerPageScheme();
    QApplication application(argc, argv);
    // As the viewer draws its pages.
    app::preferSoftwareQuickWithoutGpu();
    const QStringList args = QApplication::arguments();
    if (args.size() != 3) {
        std::fputs("Usage: drovanta-viewer-screenshot TRACK OUT.png\n", stderr);
        return 2;
    }
    app::applyTheme(application);
    if (app::debugRequested(QApplication::arguments()))
        app::setLogSink(app::standardErrorSink());
    testsupport::TileServer tiles;
    qputenv("DROVANTA_TILE_URL", tiles.urlTemplate().toUtf8());
    qputenv("DROVANTA_TILE_ATTRIBUTION", "Map tiles drawn by the test suite");

    // A cache as the viewer keeps one: in SHOT_CACHE when given, so that a
    // second run finds it warm (the browser's own cache is a temporary one).
    store::IndexCache::setFolder(qEnvironmentVariableIsEmpty("SHOT_CACHE")
                                     ? store::IndexCache::defaultFolder()
                                     : qEnvironmentVariable("SHOT_CACHE"));
    // Settings of its own, so the picture never depends on the user's.
    QTemporaryDir settingsDir;
    TForm1 form(QLocale(QLocale::English, QLocale::UnitedKingdom),
                settingsDir.filePath(QStringLiteral("viewer.ini")));
    auto* browser = form.findChild<QWebEngineView*>(QStringLiteral("WebBrowser"));
    if (const QStringList size = qEnvironmentVariable("SHOT_SIZE").split(QLatin1Char('x'));
        size.size() == 2)
        form.resize(size[0].toInt(), size[1].toInt());
    form.show();
    if (qEnvironmentVariable("SHOT_COUNTRIES") == QLatin1String("1")) {
        auto* colourBy = form.findChild<QComboBox*>(QStringLiteral("cmbHeatColour"));
        colourBy->setCurrentIndex(colourBy->findData(QStringLiteral("country")));
        emit colourBy->activated(colourBy->currentIndex());
        form.findChild<QTabBar*>(QStringLiteral("tablesBar"))->setCurrentIndex(1);
    }
    if (const QString units = qEnvironmentVariable("SHOT_UNITS"); !units.isEmpty()) {
        auto* choice = form.findChild<QComboBox*>(QStringLiteral("cbUnits"));
        choice->setCurrentIndex(choice->findData(units));
    }

    const QDate from = QDate::fromString(qEnvironmentVariable("SHOT_FROM"), Qt::ISODate);
    const QDate to = QDate::fromString(qEnvironmentVariable("SHOT_TO"), Qt::ISODate);
    int status = 1;
    bool rangeAsked = false;
    bool rangeClicked = false;
    const bool learning = qEnvironmentVariable("SHOT_LEARNING") == QLatin1String("1");
    auto* progress = form.findChild<QWidget*>(QStringLiteral("ProgressBar1"));
    const bool report = qEnvironmentVariable("SHOT_REPORT") == QLatin1String("1");
    QElapsedTimer asked;
    bool everywhereAsked = false;
    const double replaySeconds = qEnvironmentVariable("SHOT_REPLAY").toDouble();
    int replayStage = 0; // 1: playing, 2: played
    QElapsedTimer played;
    const int zoomIn = qEnvironmentVariable("SHOT_ZOOM").toInt();
    bool zoomed = false;
    std::function<void()> waitForTiles;
    std::function<void()> shoot;
    shoot = [&] {
        if (zoomIn != 0 && !zoomed) {
            // Closer to the middle of the view, and then its tiles.
            zoomed = true;
            browser->page()->runJavaScript(
                QStringLiteral("mymap.setZoom(mymap.getZoom() + %1, {animate: false})").arg(zoomIn));
            waitForTiles();
            return;
        }
        if (replaySeconds > 0 && replayStage == 0) {
            replayStage = 1;
            auto* speed = form.findChild<QComboBox*>(QStringLiteral("replaySpeed"));
            const int factor = qEnvironmentVariableIsEmpty("SHOT_REPLAY_SPEED")
                                   ? 1000
                                   : qEnvironmentVariable("SHOT_REPLAY_SPEED").toInt();
            speed->setCurrentIndex(speed->findData(factor));
            if (qEnvironmentVariable("SHOT_REPLAY_FOLLOW") == QLatin1String("0"))
                form.findChild<QCheckBox*>(QStringLiteral("chkFollow"))->setChecked(false);
            auto* replay = form.findChild<app::ReplayFlow*>(QStringLiteral("replayFlow"));
            // From the click to the first answer of a page whose car moved:
            // the car put on the map and its first frames drawn.
            if (report && replay->track()) {
                played.start();
                const qint64 start = replay->time();
                const qsizetype points = qsizetype(replay->track()->points.size());
                auto moving = std::make_shared<QMetaObject::Connection>();
                *moving = QObject::connect(replay, &app::ReplayFlow::polled, &form,
                                           [&, replay, start, points, moving] {
                    if (replay->time() == start)
                        return;
                    std::printf("replay: moving %.2f s after Play (%lld points)\n",
                                played.elapsed() / 1000.0, qint64(points));
                    std::fflush(stdout);
                    QObject::disconnect(*moving);
                });
            }
            form.findChild<QPushButton*>(QStringLiteral("btnReplayPlay"))->click();
            QTimer::singleShot(int(replaySeconds * 1000), &form, [&, replay] {
                // The page's answer to the poll after now.
                QObject::connect(replay, &app::ReplayFlow::polled, &form, [&, replay] {
                    if (report)
                        std::printf("replay: %.1f frames a second over %.1f s at %dx\n",
                                    replay->framesPerSecond(), replaySeconds,
                                    form.findChild<QComboBox*>(QStringLiteral("replaySpeed"))
                                        ->currentData()
                                        .toInt());
                    std::fflush(stdout);
                    replayStage = 2;
                    shoot();
                }, Qt::SingleShotConnection);
            });
            return;
        }
        if (qEnvironmentVariable("SHOT_SUMMARY") == QLatin1String("1")) {
            auto* summary = form.findChild<QPushButton*>(QStringLiteral("btnSummary"));
            if (!summary->isChecked()) {
                summary->click();
                // Once the days are read.
                QTimer::singleShot(3000, &form, shoot);
                return;
            }
        }
        if (const QString tab = qEnvironmentVariable("SHOT_TAB"); !tab.isEmpty())
            form.findChild<QTabWidget*>(QStringLiteral("TabControl1"))
                ->setCurrentWidget(form.findChild<QWidget*>(tab));
        QApplication::processEvents();
        if (report)
            reportMemory();
        // The picture is taken from the screen, as the user sees it, with
        // any pop-up open.
        const auto fromScreen = [&] {
            const QRect area = form.frameGeometry();
            status = form.screen()
                             ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                             .save(args[2])
                         ? 0
                         : 1;
            application.quit();
        };
        // SHOT_POPUP=dateFrom and the like open that date field's calendar.
        // (An empty name would find any date field.)
        const QString popup = qEnvironmentVariable("SHOT_POPUP");
        auto* field = popup.isEmpty() ? nullptr : form.findChild<QDateEdit*>(popup);
        if (!field) {
            fromScreen();
            return;
        }
        const QPoint arrow(field->width() - 12, field->height() / 2);
        QMouseEvent press(QEvent::MouseButtonPress, arrow, field->mapToGlobal(arrow),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(field, &press);
        QTimer::singleShot(800, &form, fromScreen);
    };
    // Once every tile in view has come, and the map has settled.
    waitForTiles = [&] {
        browser->page()->runJavaScript(
            QStringLiteral("document.querySelectorAll('.leaflet-tile-loaded').length > 0 && "
                           "document.querySelectorAll('.leaflet-tile:not(.leaflet-tile-loaded)')"
                           ".length === 0"),
            [&](const QVariant& done) {
                if (done.toBool() && report && asked.isValid()) {
                    std::printf("drawn: %.2f s from the click to the page with its tiles\n",
                                asked.elapsed() / 1000.0);
                    std::fflush(stdout);
                    asked.invalidate();
                }
                QTimer::singleShot(done.toBool() ? 800 : (report ? 30 : 200), &form,
                                   done.toBool() ? std::function<void()>(shoot) : waitForTiles);
            });
    };
    QObject::connect(browser->page(), &QWebEnginePage::loadStarted, &form, [&] {
        if (report && asked.isValid())
            std::printf("page: asked for %.2f s after the click\n", asked.elapsed() / 1000.0);
    });
    QObject::connect(browser->page(), &QWebEnginePage::loadFinished, &form, [&](bool ok) {
        if (report && asked.isValid())
            std::printf("page: loaded %.2f s after the click\n", asked.elapsed() / 1000.0);
        if (!ok || browser->url().scheme() != QLatin1String(app::pageScheme))
            return;
        // The day drawn again in speed colours while the click waits: not
        // the page to take.
        if (rangeAsked && !rangeClicked)
            return;
        if (from.isValid() && to.isValid() && !rangeAsked) {
            // The range of the Advanced tab, coloured by speed.
            rangeAsked = true;
            form.findChild<QCheckBox*>(QStringLiteral("cbOneColor"))->setChecked(false);
            form.findChild<QDateEdit*>(QStringLiteral("dateTo"))->setDate(to);
            form.findChild<QDateEdit*>(QStringLiteral("dateFrom"))->setDate(from);
            form.findChild<QTabWidget*>(QStringLiteral("TabControl1"))
                ->setCurrentWidget(form.findChild<QWidget*>(QStringLiteral("TabItem2")));
            const auto click = [&] {
                // Whether work ran in the background at the click: the one
                // walk that learns the history, with an empty cache.
                if (learning)
                    std::printf("learning: %s\n", progress->isVisible() ? "yes" : "no");
                asked.start();
                rangeClicked = true;
                form.findChild<QPushButton*>(QStringLiteral("btnViewDates"))->click();
            };
            if (learning) {
                // Half a second into the background work after the page.
                auto* poll = new QTimer(&form);
                QObject::connect(poll, &QTimer::timeout, &form, [&, poll, click] {
                    if (!progress->isVisible())
                        return;
                    poll->stop();
                    QTimer::singleShot(500, &form, click);
                });
                poll->start(20);
                return;
            }
            // Timed, the click waits until the first page has settled, as a
            // user's would.
            QTimer::singleShot(report ? 3000 : 0, &form, click);
            return;
        }
        if (qEnvironmentVariable("SHOT_EVERYWHERE") == QLatin1String("1") && !everywhereAsked) {
            everywhereAsked = true;
            QTimer::singleShot(report ? 3000 : 0, &form, [&] {
                asked.start();
                form.findChild<QPushButton*>(QStringLiteral("btnEverywhere"))->click();
            });
            return;
        }
        QTimer::singleShot(report ? 20 : 500, &form, waitForTiles);
    });
    QTimer::singleShot(500, &form, [&] { form.openFile(args[1]); });
    QTimer::singleShot(60000, &application, [&] { application.exit(1); });
    application.exec();
    return status;
}
