// The replay of a drawing: the car driven again on the map on the track's
// own clock, its bar below the map, the speed chart's cursor and the keys.

#include "app/replayflow.h"
#include "app/speedchart.h"
#include "store/stamp.h"

#include "nextpage.h"
#include "trackfile.h"
#include "window.h"
#include "windowtest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <cmath>

using testsupport::addDrive;
using testsupport::TrackFile;
using testsupport::utcStamp;
using testsupport::Window;

class TestReplayWindow : public QObject, testsupport::WindowTestFiles {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(setUpFiles()); }

    void playPauseAndSeek();
};

namespace {

// What the page says of the replay: its time and the car's position.
struct PageState {
    qint64 time = 0;
    bool playing = false;
    double latitude = 0;
    double longitude = 0;
    double heading = 0; // degrees clockwise from north
};

PageState pageState(const Window& w)
{
    const QVariantList state = w.evaluate(QStringLiteral("replayState()")).toList();
    if (state.size() < 7)
        return {};
    return {qint64(std::floor(state.at(0).toDouble())), state.at(1).toBool(),
            state.at(4).toDouble(), state.at(5).toDouble(), state.value(6).toDouble()};
}

// What differs between the track the page unpacked and track: the number of
// points, the sums of their times and positions (in millionths of a degree,
// as the page keeps them), or the stops; empty when none.
QString pageTrackDiffers(const Window& w, const replay::Track& track)
{
    const QVariantList page =
        w.evaluate(QStringLiteral(
                       "(function () { var k = replayTrack(), t = 0, la = 0, lo = 0;"
                       " for (var i = 0; i < k.t.length; ++i) { t += k.t[i]; la += k.la[i];"
                       " lo += k.lo[i]; } return [k.t.length, t, la, lo, [].concat.apply([], "
                       "k.stops)]; })()"))
            .toList();
    double t = 0, la = 0, lo = 0;
    for (const replay::Point& p : track.points) {
        t += double(p.stamp);
        la += double(std::llround(p.latitude * 1e6));
        lo += double(std::llround(p.longitude * 1e6));
    }
    QVariantList stops;
    for (const replay::Span& stop : track.stops())
        stops << double(stop.from) << double(stop.to);
    const QVariantList expected{double(track.points.size()), t, la, lo, stops};
    if (page.size() != expected.size())
        return QStringLiteral("the page has no track");
    const char* names[] = {"points", "sum of times", "sum of latitudes", "sum of longitudes"};
    for (int i = 0; i < 4; ++i) {
        if (page.at(i).toDouble() != expected.at(i).toDouble())
            return QStringLiteral("%1: page %2, track %3")
                .arg(QLatin1String(names[i]))
                .arg(page.at(i).toDouble(), 0, 'f', 0)
                .arg(expected.at(i).toDouble(), 0, 'f', 0);
    }
    QVariantList pageStops;
    for (const QVariant& v : page.at(4).toList())
        pageStops << v.toDouble();
    if (pageStops != stops)
        return QStringLiteral("the stops differ");
    return {};
}

// The page has the drawing's track, handed over ahead of any Play.
bool pageHasTrack(const Window& w)
{
    return w.evaluate(QStringLiteral("drovantaReplayTrack !== null")).toBool();
}

} // namespace

// A day of two drives: Play at 1,000 times moves the car on the page and
// the time on the bar; Pause holds it; the slider, a click on the chart and
// the keys move it; drawing another day stops the replay.
void TestReplayWindow::playPauseAndSeek()
{
    const QString file = path(QStringLiteral("replay.db"));
    {
        TrackFile track(file);
        qint64 id = 1;
        addDrive(track, id, today_, 8, 300);
        addDrive(track, id, today_, 17, 300, 52.40);
        addDrive(track, id, otherDay_, 9, 60);
        // South-west, in steps that shrink the numbers the page unpacks.
        const qint64 noon = utcStamp(otherDay_.year(), otherDay_.month(), otherDay_.day(), 12);
        for (int k = 0; k < 60; ++k, ++id)
            track.add(id, noon + k * 1000, 8.0, 52.30 - k * 0.00007, 4.80 - k * 0.00011);
    }
    const qint64 first = utcStamp(today_.year(), today_.month(), today_.day(), 8);
    const qint64 last = utcStamp(today_.year(), today_.month(), today_.day(), 17) + 299 * 1000;

    Window w;
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    auto* replay = w.form->findChild<app::ReplayFlow*>(QStringLiteral("replayFlow"));
    QVERIFY(replay);
    auto* bar = w.get<QWidget>("replayBar");
    QVERIFY(bar->isHidden()); // nothing drawn yet
    const testsupport::NextPage page(w.browser());
    w.open(file);
    QVERIFY2(w.messages.isEmpty(), qPrintable(w.messages.join('\n')));
    QVERIFY(page.wait());

    // The day's track, stopped at its first fix: the page has it, unpacked
    // as it was packed, but no car yet.
    QVERIFY(bar->isVisible());
    QVERIFY(replay->track());
    QCOMPARE(replay->track()->first(), first);
    QCOMPARE(replay->track()->last(), last);
    QCOMPARE(int(replay->track()->trips.size()), 2);
    QCOMPARE(replay->time(), first);
    QVERIFY(!replay->isOpen());
    QTRY_VERIFY_WITH_TIMEOUT(pageHasTrack(w), 30000);
    QCOMPARE(pageTrackDiffers(w, *replay->track()), QString());
    QCOMPARE(w.evaluate(QStringLiteral("replayState()")), QVariant());
    auto* chart = w.get<app::SpeedChart>("SpeedChart");
    QVERIFY(!chart->timeCursor());

    // Play at 1,000 times: the page's clock runs, the car moves, the bar
    // follows the page.
    auto* speed = w.get<QComboBox>("replaySpeed");
    speed->setCurrentIndex(speed->findData(1000));
    w.button("btnReplayPlay")->click();
    QVERIFY(replay->isOpen());
    QVERIFY(replay->playing());
    QCOMPARE(w.button("btnReplayPlay")->text(), QStringLiteral("Pause"));
    // Until the page says its clock passed five seconds of the track, and the
    // bar until a poll has heard it; the car is where the track was then.
    PageState playing;
    QTRY_VERIFY_WITH_TIMEOUT((playing = pageState(w)).time > first + 5000, 60000);
    const replay::Position expected = replay->track()->positionAt(playing.time);
    QVERIFY2(std::abs(playing.latitude - expected.latitude) < 1e-5,
             qPrintable(QStringLiteral("%1 at %2, the track %3")
                            .arg(playing.latitude, 0, 'f', 7)
                            .arg(playing.time - first)
                            .arg(expected.latitude, 0, 'f', 7)));
    QVERIFY(playing.latitude > 52.37);
    QTRY_VERIFY_WITH_TIMEOUT(replay->time() > first + 5000, 60000);
    QCOMPARE(chart->timeCursor(), std::optional<qint64>(replay->time()));

    // Pause: the page's time stays, read twice with a page round-trip and a
    // poll between.
    w.button("btnReplayPlay")->click();
    QVERIFY(!replay->playing());
    QCOMPARE(w.button("btnReplayPlay")->text(), QStringLiteral("Play"));
    const PageState paused = pageState(w);
    QVERIFY(!paused.playing);
    QSignalSpy polled(replay, &app::ReplayFlow::polled);
    QVERIFY(polled.wait(30000));
    const PageState still = pageState(w);
    QCOMPARE(still.time, paused.time);
    QCOMPARE(still.latitude, paused.latitude);
    QCOMPARE(replay->time(), paused.time);

    // Zooming the map takes Follow off, on the bar too.
    auto* follow = w.get<QCheckBox>("chkFollow");
    QVERIFY(follow->isChecked());
    QCOMPARE(w.evaluate(QStringLiteral("mymap.setZoom(mymap.getZoom() - 1, {animate: false}); true")),
             QVariant(true));
    QTRY_VERIFY_WITH_TIMEOUT(!follow->isChecked(), 30000);

    // The slider seeks by time: 17:02:00, the second drive two minutes in.
    auto* slider = w.get<QSlider>("replaySlider");
    const qint64 seconds = (utcStamp(today_.year(), today_.month(), today_.day(), 17, 2) - first) / 1000;
    slider->setValue(int(seconds));
    const qint64 sought = first + seconds * 1000;
    QCOMPARE(replay->time(), sought);
    PageState there = pageState(w);
    QCOMPARE(there.time, sought);
    // 120 fixes of 0.0001 degrees north from 52.40.
    QVERIFY2(std::abs(there.latitude - 52.412) < 1e-5, qPrintable(QString::number(there.latitude, 'f', 7)));
    // It drives north, and points there.
    QVERIFY2(std::abs(there.heading) < 1, qPrintable(QString::number(there.heading)));
    const QString readout = w.label("lblReplayReadout")->text();
    QVERIFY2(readout.startsWith(QStringLiteral("36 km/h")) && readout.contains(QStringLiteral("17:00\u201317:04")),
             qPrintable(readout));
    QCOMPARE(w.label("lblReplayClock")->text().left(8), QStringLiteral("17:02:00"));

    // A click on the chart seeks there, at noon: the car stands.
    const qint64 noon = utcStamp(today_.year(), today_.month(), today_.day(), 12);
    const int x = chart->xOf(noon);
    QTest::mouseClick(chart, Qt::LeftButton, {}, QPoint(x, chart->plotArea().center().y()));
    const qint64 clicked = chart->stampAt(x);
    QVERIFY(std::abs(clicked - noon) < 5 * 60 * 1000);
    QCOMPARE(replay->time(), clicked);
    there = pageState(w);
    QCOMPARE(there.time, clicked);
    QVERIFY2(w.label("lblReplayReadout")->text().contains(QStringLiteral("standing")),
             qPrintable(w.label("lblReplayReadout")->text()));

    // The keys, with the bar's slider in focus: a minute on, ten back, the
    // end; Space plays from the start again.
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Right);
    QCOMPARE(replay->time(), clicked + 60000);
    QTest::keyClick(slider, Qt::Key_Left, Qt::ShiftModifier);
    QCOMPARE(replay->time(), clicked + 60000 - 600000);
    QTest::keyClick(slider, Qt::Key_Minus);
    QCOMPARE(speed->currentData().toInt(), 300);
    // The same keys with the map in focus.
    w.browser()->setFocus();
    QWidget* map = w.browser()->focusProxy() ? w.browser()->focusProxy() : w.browser();
    QTest::keyClick(map, Qt::Key_Home);
    QCOMPARE(replay->time(), first);
    QTest::keyClick(map, Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(replay->time(), first + 600000);
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_End);
    QCOMPARE(replay->time(), last);
    QTest::keyClick(slider, Qt::Key_Space);
    QVERIFY(replay->playing());
    QCOMPARE(replay->time(), first);

    // Another day drawn stops the replay and takes its track.
    const testsupport::NextPage other(w.browser());
    w.calendar()->setSelectedDate(otherDay_);
    w.settle();
    QVERIFY(other.wait());
    QVERIFY(!replay->playing());
    QVERIFY(!replay->isOpen());
    QVERIFY(!chart->timeCursor());
    QCOMPARE(replay->time(), utcStamp(otherDay_.year(), otherDay_.month(), otherDay_.day(), 9));
    QCOMPARE(w.evaluate(QStringLiteral("replayState()")), QVariant());
    QTRY_VERIFY_WITH_TIMEOUT(pageHasTrack(w), 30000);
    QCOMPARE(pageTrackDiffers(w, *replay->track()), QString());
}

DROVANTA_WINDOW_TEST_MAIN(TestReplayWindow)

#include "test_app_replay.moc"
