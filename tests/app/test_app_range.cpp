// The Advanced tab: a range of dates drawn, and its date fields: where they
// start, how "From:" follows "To:", typed years and arrow keys.

#include "nav/month.h"
#include "store/stamp.h"

#include "messages.h"
#include "trackfile.h"
#include "window.h"
#include "windowtest.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QTest>

using testsupport::Window;
using testsupport::addDrive;
using testsupport::indexedRowsQuery;
using testsupport::noTrack;
using testsupport::TrackFile;
using testsupport::utcStamp;

class TestRange : public QObject, testsupport::WindowTestFiles {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(setUpFiles()); }

    void viewSelectedDates_data();
    void viewSelectedDates();
    void toFollowsFrom();
    void fromAfterToKeepsTheMap();
    void rangeStartsAtTheFilesDays();
    void typedYearsAndArrowKeys();
};

void TestRange::viewSelectedDates_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<int>("found");
    QTest::newRow("1 to 3 May") << QDate(2019, 5, 1) << QDate(2019, 5, 3) << 2 + 3 + 4;
    QTest::newRow("equal dates") << QDate(2019, 5, 3) << QDate(2019, 5, 3) << 4;
    QTest::newRow("nothing in the range") << QDate(2019, 6, 1) << QDate(2019, 6, 30) << 0;
}

void TestRange::viewSelectedDates()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(int, found);
    const QString file = path(QStringLiteral("may.db"));
    if (!QFile::exists(file)) {
        TrackFile track(file);
        qint64 id = 1;
        track.add(id++, utcStamp(2019, 4, 30, 23, 59, 59, 999), 1, 52.3, 4.8);
        for (int day = 1; day <= 4; ++day)
            addDrive(track, id, QDate(2019, 5, day), 0, day + 1);
        track.add(id++, utcStamp(2019, 5, 3, 23, 59, 59, 999), 1, 52.3,
                  4.8); // last moment of "To:"
    }
    Window w;
    w.open(file);
    const Window::Seen before = w.seen();
    auto* dateFrom = w.get<QDateEdit>("dateFrom");
    auto* dateTo = w.get<QDateEdit>("dateTo");
    dateFrom->setDate(QDate(2019, 4, 1));
    dateTo->setDate(to);
    dateFrom->setDate(from);
    w.log.clear();
    w.button("btnViewDates")->click();
    w.settle();

    // The last fix of 3 May is part of every range that ends on that day.
    const int expected = found + (from <= QDate(2019, 5, 3) && to >= QDate(2019, 5, 3) ? 1 : 0);
    QCOMPARE(w.log.value(0), indexedRowsQuery(file, store::dateRange(from, to)));
    QCOMPARE(w.log.value(1), QStringLiteral("found: %1 records").arg(expected));
    QVERIFY(w.memo().endsWith(QStringLiteral("found: %1 points").arg(expected)));
    QVERIFY(!w.form->singleDay());
    // The heading names the range drawn, not the calendar's day.
    QCOMPARE(w.label("lblMapDate")->text(),
             nav::rangeDateLabel(from, to, QLocale(QLocale::English, QLocale::UnitedStates)));
    QVERIFY(w.label("lblMapDate")->text() != before.mapDate);
    QCOMPARE(w.dayEntries(), before.days);
    QCOMPARE(w.button("btnExportKml")->isEnabled(), expected > 0);
    QCOMPARE(w.browser()->isHidden(), expected == 0);
    if (expected == 0)
        QCOMPARE(w.label("lblStats")->text(), noTrack);
    else
        QVERIFY(w.label("lblStats")->text().startsWith(QStringLiteral("Total distance: ")));
}

void TestRange::toFollowsFrom()
{
    Window w;
    w.open(thisMonthFile());
    auto* dateFrom = w.get<QDateEdit>("dateFrom");
    auto* dateTo = w.get<QDateEdit>("dateTo");
    dateTo->setDate(QDate(2019, 5, 20));
    dateFrom->setDate(QDate(2019, 5, 10));
    w.log.clear();
    dateTo->setDate(QDate(2019, 5, 12)); // still after "From:"
    QVERIFY(w.log.isEmpty());
    dateTo->setDate(QDate(2019, 5, 1));
    QCOMPARE(w.log, QStringList{QStringLiteral("dateFromChange: UPDATE: 1557446400000")});
    QCOMPARE(dateFrom->date(), QDate(2019, 5, 1));
    // Moving "From:" past "To:" is not corrected.
    w.log.clear();
    dateFrom->setDate(QDate(2019, 6, 1));
    QVERIFY(w.log.isEmpty());
    QCOMPARE(dateTo->date(), QDate(2019, 5, 1));
}

// From after To: said so, nothing drawn, the map and its headings as they
// were (an empty range would read as "no track" on days that have one).
void TestRange::fromAfterToKeepsTheMap()
{
    Window w;
    w.open(thisMonthFile());
    const Window::Seen before = w.seen();
    QVERIFY(w.button("btnExportKml")->isEnabled());
    auto* dateFrom = w.get<QDateEdit>("dateFrom");
    auto* dateTo = w.get<QDateEdit>("dateTo");
    dateTo->setDate(QDate(2019, 5, 3));
    dateFrom->setDate(QDate(2019, 5, 4));
    w.log.clear();
    w.button("btnViewDates")->click();
    QCOMPARE(w.messages.size(), 1);
    QVERIFY2(w.messages[0].contains(QStringLiteral("May 4, 2019"))
                 && w.messages[0].contains(QStringLiteral("is after the end date"))
                 && w.messages[0].contains(QStringLiteral("May 3, 2019")),
             qPrintable(w.messages[0]));
    QVERIFY(w.log.isEmpty()); // no query ran
    QVERIFY(w.seen() == before);
    QVERIFY(w.form->singleDay());
    QVERIFY(!w.browser()->isHidden());
    // The export still offers the day shown.
    w.button("btnExportKml")->click();
    QCOMPARE(w.proposedNames,
             QStringList{today_.toString(QStringLiteral("yyyy-MM-dd")) + "-drovanta.kml"});
}

// The range fields start at the file's first and last day, not at a fixed
// date of long ago.
void TestRange::rangeStartsAtTheFilesDays()
{
    const QString file = path(QStringLiteral("spread.db"));
    {
        TrackFile track(file);
        qint64 id = 1;
        addDrive(track, id, QDate(2023, 1, 1), 0, 2);
        addDrive(track, id, QDate(2023, 7, 14), 12, 2);
        addDrive(track, id, QDate(2023, 12, 31), 23, 2);
    }
    Window w;
    w.open(file);
    QCOMPARE(w.get<QDateEdit>("dateFrom")->date(), QDate(2023, 1, 1));
    QCOMPARE(w.get<QDateEdit>("dateTo")->date(), QDate(2023, 12, 31));
    QVERIFY(w.log.filter(QStringLiteral("dateFromChange")).isEmpty());
    // The whole year at one click, and its heading.
    w.button("btnViewDates")->click();
    w.settle();
    QCOMPARE(w.label("lblMapDate")->text(),
             QStringLiteral("1 January 2023 \u2013 31 December 2023"));
    QVERIFY(w.memo().endsWith(QStringLiteral("found: 6 points")));

    // An empty file leaves the fields as they were.
    const QString empty = path(QStringLiteral("nofixes.db"));
    TrackFile{empty};
    w.open(empty);
    QVERIFY(w.messages.isEmpty());
    QCOMPARE(w.get<QDateEdit>("dateFrom")->date(), QDate(2023, 1, 1));
}

// A year typed into a date field stays (with the weekday in the field, every
// digit made a date of another weekday and the year was refused), and the
// arrow keys step the day, each press counted.
void TestRange::typedYearsAndArrowKeys()
{
    Window w;
    w.open(thisMonthFile());
    w.form->show();
    w.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    w.tabs()->setCurrentWidget(w.get<QWidget>("TabItem2"));
    auto* dateTo = w.get<QDateEdit>("dateTo");
    auto* dateFrom = w.get<QDateEdit>("dateFrom");
    dateTo->setDate(QDate(2020, 11, 16));
    dateFrom->setDate(QDate(2020, 11, 10));
    dateTo->setFocus();
    QVERIFY(dateTo->hasFocus());
    auto* edit = dateTo->findChild<QLineEdit*>();
    QVERIFY(edit);
    edit->setSelection(int(edit->text().indexOf(QStringLiteral("2020"))), 4);
    QTest::keyClicks(dateTo, QStringLiteral("2019"));
    QCOMPARE(dateTo->date(), QDate(2019, 11, 16));
    QCOMPARE(edit->text(), QStringLiteral("November 16, 2019"));
    // "From:" followed "To:" back into 2019.
    QCOMPARE(dateFrom->date(), QDate(2019, 11, 16));

    dateTo->setCurrentSection(QDateTimeEdit::DaySection);
    for (int i = 0; i < 10; ++i)
        QTest::keyClick(dateTo, Qt::Key_Up);
    QCOMPARE(dateTo->date(), QDate(2019, 11, 26));
    dateTo->setCurrentSection(QDateTimeEdit::MonthSection);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(dateTo, Qt::Key_Down);
    QCOMPARE(dateTo->date(), QDate(2019, 8, 26));

    // The pop-up calendar picks a date too.
    QVERIFY(dateTo->calendarPopup());
    QCalendarWidget* popup = dateTo->calendarWidget();
    QVERIFY(popup);
    popup->setSelectedDate(QDate(2019, 9, 2));
    emit popup->clicked(QDate(2019, 9, 2));
    QCOMPARE(dateTo->date(), QDate(2019, 9, 2));
}

DROVANTA_WINDOW_TEST_MAIN(TestRange)

#include "test_app_range.moc"
