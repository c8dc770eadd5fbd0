// The Travel Calendar tab: a day picked in the calendar or its lists, the
// month's days listed once a month, the day's trips, and the month names and
// figures in the user's language.

#include "nav/month.h"
#include "pass/historypass.h"
#include "places/places.h"
#include "store/database.h"
#include "store/stamp.h"
#include "trips/tripstext.h"

#include "messages.h"
#include "trackfile.h"
#include "window.h"
#include "windowtest.h"

#include <QAbstractItemView>
#include <QFile>
#include <QListWidget>
#include <QProgressBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QToolButton>
#include <QWebEngineView>

using testsupport::Window;
using testsupport::addDrive;
using testsupport::indexedRowsQuery;
using testsupport::noTrack;
using testsupport::TrackFile;
using testsupport::utcStamp;

class TestCalendar : public QObject, testsupport::WindowTestFiles {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(setUpFiles()); }

    void clickOnAnotherDay();
    void monthOfAnotherYear();
    void monthButtonKeepsTheDay();
    void clickDuringLongDrawing();

    void namesAndFiguresOfTheLocale_data();
    void namesAndFiguresOfTheLocale();
    void tripsOfTheDay();
};

// A real click on another day of the listed month: the handler runs twice
// (the date changed, the day was clicked), the day is read once, through the
// day index, and the month is not listed again.
void TestCalendar::clickOnAnotherDay()
{
    Window w;
    w.open(thisMonthFile());
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    const QStringList listed = w.dayEntries();

    // A day number that appears once on the page: 14 to 22 never belong to
    // the months shown beside this one.
    const int target = today_.day() == 18 ? 19 : 18;
    const QDate picked(today_.year(), today_.month(), target);
    auto* view =
        w.calendar()->findChild<QAbstractItemView*>(QStringLiteral("qt_calendar_calendarview"));
    QVERIFY(view);
    QModelIndex cell;
    for (int r = 0; r < view->model()->rowCount() && !cell.isValid(); ++r) {
        for (int c = 0; c < view->model()->columnCount(); ++c) {
            const QModelIndex index = view->model()->index(r, c);
            if (r > 0 && index.data().toInt() == target) {
                cell = index;
                break;
            }
        }
    }
    QVERIFY(cell.isValid());

    w.log.clear();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
    w.settle();
    QCOMPARE(w.calendar()->selectedDate(), picked);
    QCOMPARE(w.logCount(nav::selectedDateLogLine(picked, QLocale(QLocale::English))), 2);
    QCOMPARE(w.logCount(QStringLiteral("Scan current month")), 0);
    // No fix that day: the bounded query reads no row at all.
    QCOMPARE(w.logCountStartingWith(QStringLiteral("SELECT ")), 1);
    QCOMPARE(w.logCount(store::rangeRowsQuery(store::dayRange(picked), 1, 0)), 1);
    QCOMPARE(w.dayEntries(), listed);
    QCOMPARE(w.label("lblMapDate")->text(),
             QLocale(QLocale::English).toString(picked, QStringLiteral("dd MMMM yyyy")));
    // Nothing that day: no map, no export.
    QVERIFY(!w.button("btnExportKml")->isEnabled());
    QVERIFY(w.browser()->isHidden());
    QCOMPARE(w.label("lblStats")->text(), noTrack);
    QVERIFY(w.form->singleDay());

    // A click on the day already chosen runs the handler once.
    w.log.clear();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
    w.settle();
    QCOMPARE(w.logCountStartingWith(QStringLiteral("Selected month2: ")), 1);
}

void TestCalendar::monthOfAnotherYear()
{
    const QString file = path(QStringLiteral("years.db"));
    {
        TrackFile track(file);
        qint64 id = 1;
        addDrive(track, id, QDate(2020, 12, 5), 10, 4);
        addDrive(track, id, QDate(2019, 12, 5), 10, 6);
        addDrive(track, id, QDate(2019, 12, 24), 10, 1);
    }
    Window w(QLocale(QLocale::English, QLocale::UnitedKingdom));
    w.open(file);
    w.calendar()->setSelectedDate(QDate(2020, 12, 5));
    w.settle();
    QCOMPARE(w.dayEntries(),
             (QStringList{"5 December, points: 4", "Total: 4 points in December 2020"}));
    w.log.clear();
    w.calendar()->setSelectedDate(QDate(2019, 12, 5));
    w.settle();
    QCOMPARE(w.logCount(QStringLiteral("Scan current month")), 1);
    QCOMPARE(w.log.first(), QStringLiteral("Selected month2: 2019, December 05"));
    QCOMPARE(w.dayEntries(), (QStringList{"5 December, points: 6", "24 December, points: 1",
                                                 "Total: 7 points in December 2019"}));
    QCOMPARE(w.label("lblMapDate")->text(), QStringLiteral("05 December 2019"));
    QCOMPARE(w.form->lastScanYear(), 2019);
    w.calendar()->setSelectedDate(QDate(2018, 12, 5));
    w.settle();
    QCOMPARE(w.dayEntries(), QStringList{"No points in: December 2018"});
    QVERIFY(w.messages.isEmpty());
}

// The calendar's month button turns the page and takes the day along, cut to
// the new month's length: one run of the handler.
void TestCalendar::monthButtonKeepsTheDay()
{
    Window w;
    w.open(thisMonthFile());
    w.form->show();
    w.calendar()->setSelectedDate(QDate(2024, 1, 31));
    w.settle();
    w.log.clear();
    auto* next = w.calendar()->findChild<QToolButton*>(QStringLiteral("qt_calendar_nextmonth"));
    QVERIFY(next);
    QTest::mouseClick(next, Qt::LeftButton);
    w.settle();
    QCOMPARE(w.calendar()->selectedDate(), QDate(2024, 2, 29));
    QCOMPARE(w.logCountStartingWith(QStringLiteral("Selected month2: ")), 1);
    QCOMPARE(w.logCount(QStringLiteral("Scan current month")), 1);
    QCOMPARE(w.label("lblMapDate")->text(), QStringLiteral("29 February 2024"));
}

// A day picked while a long drawing runs is answered at once; the drawing
// stops, and its page, figures and counts never reach the screen.
void TestCalendar::clickDuringLongDrawing()
{
    const QString file = path(QStringLiteral("long-day.db"));
    constexpr int longRows = 600000;
    {
        TrackFile track(file);
        qint64 id = 1;
        addDrive(track, id, today_, 10, 3);
        const qint64 start = utcStamp(otherDay_.year(), otherDay_.month(), otherDay_.day(), 1);
        track.exec(QStringLiteral(
                       "WITH RECURSIVE n(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM n WHERE k < %1) "
                       "INSERT INTO points SELECT k + 10, 80, %2 + k * 100, 10.0, "
                       "52.0 + k * 0.000001, 4.89, 150.0, 5.0 FROM n")
                       .arg(longRows - 1)
                       .arg(start));
    }
    Window w;
    w.form->show();
    w.open(file);
    QVERIFY2(w.messages.isEmpty(), qPrintable(w.messages.join('\n')));
    const QString todaysStats = w.label("lblStats")->text();
    QVERIFY(todaysStats.startsWith(QStringLiteral("Total distance: ")));

    // The first report of rows read comes while the long day is being read:
    // then today is picked again.
    auto* bar = w.get<QProgressBar>("ProgressBar1");
    bool clicked = false, busyAtClick = false;
    QString labelAtClick;
    Qt::CursorShape cursorAtClick = Qt::ArrowCursor;
    QMetaObject::Connection progress = connect(bar, &QProgressBar::valueChanged, this, [&](int rows) {
        if (clicked || rows <= 0)
            return;
        clicked = true;
        w.calendar()->setSelectedDate(today_);
        busyAtClick = w.form->busy();
        cursorAtClick = w.form->cursor().shape();
        labelAtClick = w.label("lblMapDate")->text();
    });
    // Each published page has an address of its own; the browser may still
    // report the opening's page, or the welcome page before it, late.
    const QUrl openingPage = w.browser()->url();
    QStringList pages;
    connect(w.browser(), &QWebEngineView::urlChanged, this, [&](const QUrl& url) {
        if (url != openingPage && url.scheme() != QLatin1String("data"))
            pages << url.toString();
    });
    w.log.clear();
    w.calendar()->setSelectedDate(otherDay_);
    w.settle();
    disconnect(progress);

    QVERIFY(clicked);
    QVERIFY(busyAtClick);
    QCOMPARE(cursorAtClick, Qt::BusyCursor);
    QCOMPARE(labelAtClick, nav::mapDateLabel(today_, QLocale(QLocale::English)));
    // The long drawing stopped before its end: it counted nothing, drew nothing.
    QCOMPARE(w.logCount(QStringLiteral("found: %1 records").arg(longRows)), 0);
    QVERIFY(!w.memo().contains(QStringLiteral("found: %1 points").arg(longRows)));
    QCOMPARE(w.logCount(QStringLiteral("found: 3 records")), 1);
    // Only today's page landed, with today's figures, and nothing is left
    // half done.
    QVERIFY2(pages.size() == 1, qPrintable(pages.join('\n')));
    QCOMPARE(w.browser()->url().toString(), pages.constFirst());
    QVERIFY(!w.browser()->isHidden());
    QCOMPARE(w.label("lblStats")->text(), todaysStats);
    QCOMPARE(w.label("lblMapDate")->text(), nav::mapDateLabel(today_, QLocale(QLocale::English)));
    QVERIFY(w.memo().endsWith(QStringLiteral("found: 3 points")));
    QVERIFY(w.button("btnExportKml")->isEnabled());
    QVERIFY(!w.form->busy());
    QVERIFY(bar->isHidden());
    QCOMPARE(w.form->cursor().shape(), Qt::ArrowCursor);
}

// The month names and the decimal separators of the user's regional
// settings, in the lists, the heading and the figures; the window groups the
// thousands of a long distance (the command line keeps plain digits: the map
// tests hold that side).
void TestCalendar::namesAndFiguresOfTheLocale_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("selfTest");
    QTest::addColumn<QStringList>("days");
    QTest::addColumn<QString>("mapDate");
    QTest::addColumn<QString>("stats");
    QTest::addColumn<QString>("farStats"); // how the figures of a long day begin
    QTest::newRow("English")
        << QLocale(QLocale::English, QLocale::UnitedStates) << "2004.53"
        << QStringList{"5 December, points: 4", "Total: 4 points in December 2020"}
        << "05 December 2020"
        << "Total distance: 0 km, Max speed: 108.00 km/h Avr speed: 72.00 km/h"
        << "Total distance: 5,8";
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << "2004,53"
                            << QStringList{"5 Dezember, points: 4",
                                           "Total: 4 points in Dezember 2020"}
                            << "05 Dezember 2020"
                            << "Total distance: 0 km, Max speed: 108,00 km/h Avr speed: 72,00 km/h"
                            << "Total distance: 5.8";
    QTest::newRow("Russian")
        << QLocale(QLocale::Russian, QLocale::Russia) << "2004,53"
        << QStringList{"5 декабря, points: 4", "Total: 4 points in декабрь 2020"}
        << "05 декабря 2020"
        << "Total distance: 0 km, Max speed: 108,00 km/h Avr speed: 72,00 km/h"
        << "Total distance: 5\u00a08";
}

void TestCalendar::namesAndFiguresOfTheLocale()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, selfTest);
    QFETCH(QStringList, days);
    QFETCH(QString, mapDate);
    QFETCH(QString, stats);
    QFETCH(QString, farStats);
    const QString file = path(QStringLiteral("speeds.db"));
    if (!QFile::exists(file)) {
        // Speeds 10, 20, 30 m/s after the first fix: a maximum of 108 km/h
        // and a mean of 72 km/h, over a few metres.
        TrackFile track(file);
        const qint64 start = utcStamp(2020, 12, 5, 9);
        const double speeds[] = {5, 10, 20, 30};
        for (int k = 0; k < 4; ++k)
            track.add(k + 1, start + k * 1000, speeds[k], 52.37 + k * 0.00001, 4.89);
    }
    Window w(locale);
    QCOMPARE(w.log.value(1), QStringLiteral("Test diastance(2.03km): ") + selfTest);
    w.open(file);
    w.calendar()->setSelectedDate(QDate(2020, 12, 5));
    w.settle();
    QCOMPARE(w.dayEntries(), days);
    QCOMPARE(w.label("lblMapDate")->text(), mapDate);
    QCOMPARE(w.label("lblStats")->text(), stats);

    const QString far = path(QStringLiteral("far.db"));
    if (!QFile::exists(far)) {
        TrackFile track(far);
        const qint64 start = utcStamp(2022, 3, 1, 9);
        track.add(1, start, 10, 52.37, 4.89);         // Amsterdam
        track.add(2, start + 1000, 10, 40.71, -74.0); // New York
    }
    w.open(far);
    w.calendar()->setSelectedDate(QDate(2022, 3, 1));
    w.settle();
    QVERIFY2(w.stats().startsWith(farStats), qPrintable(w.stats()));
}

// The drives of the day under the month list, in the zone of the Options
// tab: a click draws one alone with its figures, a click on the day draws
// the whole day again, and the trips go to a CSV file for a mileage log.
void TestCalendar::tripsOfTheDay()
{
    const QString file = path(QStringLiteral("trips.db"));
    {
        // 10 June 2021 in Moscow (+03:00): 20 minutes from 07:30 at 54 km/h,
        // and 10 minutes from 18:00; fixes on 12 June too.
        TrackFile track(file);
        track.exec(QStringLiteral("BEGIN"));
        qint64 id = 1;
        const auto drive = [&](qint64 start, int seconds, double latitude) {
            for (int k = 0; k <= seconds; ++k, ++id)
                track.add(id, start + k * 1000, 15, latitude + k * 15 / 111194.93, 37.6);
        };
        drive(utcStamp(2021, 6, 10, 4, 30), 1200, 55.70);
        drive(utcStamp(2021, 6, 10, 15), 600, 55.90);
        drive(utcStamp(2021, 6, 12, 6), 300, 55.70);
        track.exec(QStringLiteral("COMMIT"));
    }
    const QTimeZone moscow("Europe/Moscow");
    QTemporaryDir settings;
    const QString settingsFile = settings.filePath(QStringLiteral("viewer.ini"));
    QSettings(settingsFile, QSettings::IniFormat)
        .setValue(QStringLiteral("options/timeZone"), QStringLiteral("Europe/Moscow"));
    Window w(QLocale(QLocale::English, QLocale::UnitedStates), settingsFile);
    QCOMPARE(w.form->timeZone().id(), QByteArray("Europe/Moscow"));
    w.form->show();
    w.open(file);
    w.calendar()->setSelectedDate(QDate(2021, 6, 10));
    w.settle();
    auto* trips = w.get<QListWidget>("tripsList");
    const auto entries = [](const QListWidget* list) {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text();
        return texts;
    };
    // The places, gathered in the background once the file opened, name the
    // ends of the trips without the summary being asked for.
    const QStringList listed = entries(trips);
    QCOMPARE(listed.size(), 2);
    QVERIFY2(listed[0].startsWith(QStringLiteral("07:30\u201307:50, 18.0 km, 20 min")),
             qPrintable(listed[0]));
    QVERIFY2(listed[0].endsWith(QStringLiteral("\u2192 Work")), qPrintable(listed[0]));
    QVERIFY2(listed[1].startsWith(QStringLiteral("18:00\u201318:10, 9.0 km, 10 min")),
             qPrintable(listed[1]));
    QCOMPARE(trips->item(1)->toolTip(),
             QStringLiteral("moving 0:10:00 of 0:10:00, max 54.00 km/h, average 54.00 km/h"));

    // One trip alone: its rows, its figures, its clock times in Moscow.
    w.log.clear();
    QTest::mouseClick(trips->viewport(), Qt::LeftButton, {},
                      trips->visualItemRect(trips->item(1)).center());
    w.settle();
    QVERIFY2(w.messages.isEmpty(), qPrintable(w.messages.join('\n')));
    // Bounded by the quarter hours that hold the trip, not the whole table.
    const QString tripQuery = indexedRowsQuery(
        file, {utcStamp(2021, 6, 10, 15), utcStamp(2021, 6, 10, 15, 10) + 1});
    QVERIFY2(tripQuery.contains(QLatin1String("rowid BETWEEN")), qPrintable(tripQuery));
    QVERIFY(w.log.contains(tripQuery));
    QCOMPARE(w.label("lblMapDate")->text(), QStringLiteral("10 June 2021, 18:00\u201318:10"));
    QCOMPARE(w.stats(),
             QStringLiteral("Total distance: 9 km, Max speed: 54.00 km/h Avr speed: 54.00 km/h"));
    QCOMPARE(entries(trips).size(), 2);

    // The day again, from the month list: the whole day.
    QListWidget* days = w.days();
    QCOMPARE(w.dayEntries().first(), QStringLiteral("10 June, points: 1802"));
    w.log.clear();
    QTest::mouseClick(days->viewport(), Qt::LeftButton, {},
                      days->visualItemRect(days->item(0)).center());
    w.settle();
    QCOMPARE(w.label("lblMapDate")->text(), QStringLiteral("10 June 2021"));
    QCOMPARE(w.stats(),
             QStringLiteral("Total distance: 31 km, Max speed: 54.00 km/h Avr speed: 54.00 km/h"));
    QCOMPARE(w.log.count(indexedRowsQuery(file, store::dayRange(QDate(2021, 6, 10), moscow))), 1);
    QCOMPARE(entries(trips).size(), 2);
    // Another day of the month list is picked in the calendar.
    QTest::mouseClick(days->viewport(), Qt::LeftButton, {},
                      days->visualItemRect(days->item(1)).center());
    w.settle();
    QCOMPARE(w.calendar()->selectedDate(), QDate(2021, 6, 12));
    // Ends at no named place: their town.
    QCOMPARE(entries(trips),
             QStringList{"09:00\u201309:05, 4.5 km, 5 min  Moscow \u2192 Moscow"});
    // The total entry is no day.
    QTest::mouseClick(days->viewport(), Qt::LeftButton, {},
                      days->visualItemRect(days->item(2)).center());
    w.settle();
    QCOMPARE(w.calendar()->selectedDate(), QDate(2021, 6, 12));

    // The trips of the day shown, as a mileage log.
    w.calendar()->setSelectedDate(QDate(2021, 6, 10));
    w.settle();
    QTemporaryDir out;
    w.saveAnswer = out.filePath(QStringLiteral("trips.csv"));
    w.button("btnExportKml")->click();
    w.settle();
    QVERIFY2(w.messages.isEmpty(), qPrintable(w.messages.join('\n')));
    QFile saved(w.saveAnswer);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    {
        const store::Database db = store::Database::open(file);
        const trips::RangeTrips found =
            trips::splitRange(db, store::dayRange(QDate(2021, 6, 10), moscow), {});
        // The ends named as the list names them: the places of the history.
        std::vector<places::Place> gathered =
            places::placesOf(pass::learnHistory(store::Source(db), moscow), moscow);
        places::namePlaces(gathered, places::PlaceNames());
        QCOMPARE(bytes, trips::csvDocument(found.trips, moscow, places::placeNames(gathered),
                                           geo::Units::Kilometres, places::townNames(gathered)));
        QVERIFY(bytes.contains(",Work,Moscow,Moscow\r\n"));
    }
    const QList<QByteArray> lines = bytes.split('\n');
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines[0].startsWith("date,start time,end time,"));
    QVERIFY2(lines[1].startsWith("2021-06-10,07:30:00,07:50:00,0:20:00,18.000,54.00,54.00,"),
             lines[1]);
    QVERIFY2(lines[2].startsWith("2021-06-10,18:00:00,18:10:00,0:10:00,9.000,54.00,54.00,"),
             lines[2]);
}

DROVANTA_WINDOW_TEST_MAIN(TestCalendar)

#include "test_app_calendar.moc"
