// The speed chart below the map, tied to the map's marks, and the day bars
// that take its place for a long range.

#include "app/daybarschart.h"
#include "app/speedchart.h"
#include "app/worker.h"
#include "store/stamp.h"

#include "fakeleaflet.h"
#include "nextpage.h"
#include "trackfile.h"
#include "window.h"
#include "windowtest.h"

#include <QDateEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScriptCollection>

#include <memory>

using testsupport::Window;
using testsupport::addDrive;
using testsupport::TrackFile;
using testsupport::utcStamp;

namespace {

// What the pointer shows, moved across the chart's plot from left to right:
// the first and the last x where it shows a fix (its time and speed in the
// chart's note, its mark on the map), and the times of the fixes shown.
struct Swept {
    int first = -1;
    int last = -1;
    QList<qint64> stamps;
};

Swept sweep(app::SpeedChart* chart)
{
    QEvent leave(QEvent::Leave); // no fix shown to begin with
    QCoreApplication::sendEvent(chart, &leave);
    Swept swept;
    bool shown = false;
    const QMetaObject::Connection hovered = QObject::connect(
        chart, &app::SpeedChart::fixHovered, chart, [&](const chart::ProfileFix& fix) {
            shown = true;
            swept.stamps << fix.stamp;
        });
    const QMetaObject::Connection ended =
        QObject::connect(chart, &app::SpeedChart::hoverEnded, chart, [&] { shown = false; });
    const QRect plot = chart->plotArea();
    for (int x = plot.left(); x <= plot.right(); ++x) {
        QTest::mouseMove(chart, QPoint(x, plot.center().y()));
        if (shown) {
            if (swept.first < 0)
                swept.first = x;
            swept.last = x;
        }
    }
    QObject::disconnect(hovered);
    QObject::disconnect(ended);
    return swept;
}

} // namespace

class TestChart : public QObject, testsupport::WindowTestFiles {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(setUpFiles()); }

    void speedChartFollowsTheMap();
    void chartFitsWhatIsShown();
};

// Drawing a day fills the chart below the map; the pointer over a fix marks
// it on the map, a click centres the map on it, leaving the chart takes the
// mark away. A stand-in for Leaflet answers the page's calls; the page
// functions are watched by wrapping them.
void TestChart::speedChartFollowsTheMap()
{
    Window w;
    w.browser()->page()->scripts().insert(testsupport::countingLeaflet());
    w.form->show();
    auto* chart = w.get<app::SpeedChart>("SpeedChart");
    QVERIFY(chart->isVisible());
    QCOMPARE(chart->profile().rows, 0);
    const testsupport::NextPage page(w.browser());
    w.open(thisMonthFile());
    QVERIFY2(w.messages.isEmpty(), qPrintable(w.messages.join('\n')));
    QVERIFY(page.wait());

    // Today's three fixes at 10:00, 36 km/h.
    const chart::SpeedProfile& profile = chart->profile();
    QCOMPARE(profile.rows, 3);
    // Its columns go to the quarter hour that holds them.
    const qint64 first = utcStamp(today_.year(), today_.month(), today_.day(), 10);
    QCOMPARE(profile.range, (store::StampRange{first, first + 15 * 60 * 1000}));
    QCOMPARE(profile.maxSpeedMS, 10.0);
    qsizetype charted = 0;
    for (const chart::ProfileColumn& column : profile.columns)
        charted += column.fixes;
    QCOMPARE(charted, 3);
    QCOMPARE(profile.columns[size_t(profile.columnOf(first))].fixes, 1);

    // The page's functions wrapped: each call the chart makes is noted. The
    // chart's calls and the test's scripts reach the page in the order they
    // were made, so a script run after a pointer event sees its calls.
    QCOMPARE(w.evaluate(QStringLiteral(R"(
        window.calls = [];
        for (const name of ['showFix', 'hideFix', 'centreOnFix']) {
            const original = window[name];
            window[name] = function (...args) {
                window.calls.push(name + '(' + args.join(', ') + ')');
                return original(...args);
            };
        }
        true)")),
             QVariant(true));
    const auto calls = [&] { return w.evaluate(QStringLiteral("window.calls.join('; ')")).toString(); };

    const int y = chart->plotArea().center().y();
    const int x = chart->xOf(first);
    QTest::mouseMove(chart, QPoint(x, y));
    QCOMPARE(calls(), QStringLiteral("showFix(52.37, 4.89)"));
    // Nothing was recorded at 03:00, far from the fixes: the mark goes.
    QTest::mouseMove(chart, QPoint(chart->xOf(first - 7 * 3600 * 1000), y));
    QCOMPARE(calls(), QStringLiteral("showFix(52.37, 4.89); hideFix()"));
    QTest::mouseClick(chart, Qt::LeftButton, {}, QPoint(x + 2, y));
    // centreOnFix marks the fix through showFix.
    QCOMPARE(calls(), QStringLiteral("showFix(52.37, 4.89); hideFix(); "
                                     "centreOnFix(52.37, 4.89); showFix(52.37, 4.89)"));
}

// The chart's time axis spans the fixes of the day or the trip drawn; a
// range of more than two days gets a bar per day instead, empty days
// included, and a click on a bar draws that day.
void TestChart::chartFitsWhatIsShown()
{
    const QString file = path(QStringLiteral("chart.db"));
    {
        TrackFile track(file);
        qint64 id = 1;
        addDrive(track, id, QDate(2019, 5, 1), 8, 90);
        addDrive(track, id, QDate(2019, 5, 1), 17, 90);
        addDrive(track, id, QDate(2019, 5, 2), 10, 60);
        addDrive(track, id, QDate(2019, 5, 6), 12, 60);
    }
    Window w;
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    w.open(file);
    w.calendar()->setSelectedDate(QDate(2019, 5, 1));
    w.settle();
    auto* chart = w.get<app::SpeedChart>("SpeedChart");
    auto* bars = w.get<app::DayBarsChart>("DayBars");
    const qint64 first = utcStamp(2019, 5, 1, 8);
    const qint64 last = utcStamp(2019, 5, 1, 17) + 89 * 1000;
    QCOMPARE(chart->profile().rows, 180);
    QVERIFY(chart->isVisible());
    QVERIFY(bars->isHidden());
    // From a little before 08:00 to a little after 17:01, not the whole day:
    // the pointer meets the morning's first fixes within a twentieth of the
    // width from the left end (half an hour of the day's span), the evening's
    // last as near the right end, and nothing at either end.
    const QRect plot = chart->plotArea();
    Swept swept = sweep(chart);
    QVERIFY(!swept.stamps.isEmpty());
    QVERIFY(swept.stamps.first() >= first && swept.stamps.first() < first + 90 * 1000);
    QVERIFY(swept.stamps.last() >= utcStamp(2019, 5, 1, 17) && swept.stamps.last() <= last);
    QVERIFY2(swept.first > plot.left() && swept.first - plot.left() < plot.width() / 20,
             qPrintable(QStringLiteral("%1 of %2").arg(swept.first - plot.left()).arg(plot.width())));
    QVERIFY2(swept.last < plot.right() && plot.right() - swept.last < plot.width() / 20,
             qPrintable(QStringLiteral("%1 of %2").arg(plot.right() - swept.last).arg(plot.width())));

    // The evening's trip alone: its minute and a half fills the chart. The
    // pointer meets its fixes alone, after some room, over more than a third
    // of the width (less than five minutes shown).
    auto* trips = w.get<QListWidget>("tripsList");
    QCOMPARE(trips->count(), 2);
    trips->itemClicked(trips->item(1));
    w.settle();
    QCOMPARE(chart->profile().rows, 90);
    swept = sweep(chart);
    QVERIFY(!swept.stamps.isEmpty());
    for (const qint64 stamp : std::as_const(swept.stamps))
        QVERIFY(stamp >= utcStamp(2019, 5, 1, 17) && stamp <= last);
    QVERIFY(swept.first > plot.left());
    QVERIFY2(swept.last - swept.first > plot.width() / 3,
             qPrintable(QStringLiteral("%1 of %2").arg(swept.last - swept.first).arg(plot.width())));

    // A week: a bar per day, the empty days too.
    w.get<QDateEdit>("dateTo")->setDate(QDate(2019, 5, 7));
    w.get<QDateEdit>("dateFrom")->setDate(QDate(2019, 5, 1));
    // The reports of rows read that the progress bar shows: the bar shows
    // the same count again without a sign, so they are counted at the worker.
    auto* worker = w.form->findChild<app::Worker*>();
    QVERIFY(worker);
    QSignalSpy progress(worker, &app::Worker::progress);
    w.button("btnViewDates")->click();
    w.settle();
    QVERIFY(bars->isVisible());
    QVERIFY(chart->isHidden());
    // The drawing and its bars take one pass over the week's rows: no speed
    // profile is read beside them for the hidden chart.
    QVERIFY(!w.form->busy());
    int wholeReads = 0;
    for (const QList<QVariant>& told : progress)
        wholeReads += told.at(0).toLongLong() == 300 && told.at(1).toLongLong() == 300;
    QCOMPARE(wholeReads, 1);
    QCOMPARE(int(bars->days().size()), 7);
    QList<qint64> fixes;
    for (const chart::DayFigures& day : bars->days())
        fixes << day.fixes;
    QCOMPARE(fixes, (QList<qint64>{180, 60, 0, 0, 0, 60, 0}));
    // Each bar is what the trips of its day drove: here the day's one drive.
    QCOMPARE(bars->days()[1].trips, 1);
    QVERIFY(qAbs(bars->days()[1].drivenM - 59 * 11.1195) < 0.01);
    QCOMPARE(bars->dayAt(bars->xOf(QDate(2019, 5, 6))), QDate(2019, 5, 6));

    // A click on a bar draws its day, as a pick in the calendar does.
    QTest::mouseClick(bars, Qt::LeftButton, {}, QPoint(bars->xOf(QDate(2019, 5, 2)), 40));
    w.settle();
    QCOMPARE(w.calendar()->selectedDate(), QDate(2019, 5, 2));
    QVERIFY(w.form->singleDay());
    QCOMPARE(w.tabs()->currentWidget(), w.get<QWidget>("TabItem1"));
    QVERIFY(chart->isVisible());
    QCOMPARE(w.label("lblMapDate")->text(), QStringLiteral("02 May 2019"));
}

DROVANTA_WINDOW_TEST_MAIN(TestChart)

#include "test_app_chart.moc"
