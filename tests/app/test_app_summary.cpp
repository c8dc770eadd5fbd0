// The views of the whole history: Summary with its years, months and days
// and its calendar of the year, Everywhere, and When was I here.

#include "app/dayheatmap.h"
#include "app/pagescheme.h"
#include "app/speedchart.h"
#include "app/summarypanel.h"
#include "places/places.h"

#include "nextpage.h"
#include "trackfile.h"
#include "window.h"
#include "windowtest.h"

#include <QAction>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <optional>

using testsupport::Window;
using testsupport::addDrive;
using testsupport::TrackFile;

namespace {

// Made-up days, a line each: "2025-03-02 40 AT:10 DE:30" is a day of 40 km
// with fixes, 10 of them driven in Austria and 30 in Germany; a code
// without distance has the whole day's, no code is a day in no country.
std::vector<summary::Day> madeUpDays(const QStringList& lines)
{
    std::vector<summary::Day> days;
    for (const QString& line : lines) {
        const QStringList fields = line.split(QLatin1Char(' '));
        summary::Day day;
        day.day = QDate::fromString(fields[0], Qt::ISODate);
        day.distanceM = fields[1].toDouble() * 1000;
        day.fixes = 100;
        day.trips = 1;
        day.drivingMs = 3600000;
        day.topSpeedMS = 25;
        for (const QString& country : fields.mid(2)) {
            const QStringList parts = country.split(QLatin1Char(':'));
            day.countries.push_back(
                {parts[0], 3600000, parts.size() > 1 ? parts[1].toDouble() * 1000 : day.distanceM});
        }
        days.push_back(day);
    }
    return days;
}

QStringList rowsOf(const QTreeWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QStringList row;
        for (int column = 0; column < list->columnCount(); ++column)
            row << list->topLevelItem(i)->text(column);
        texts << row.join(QLatin1Char('|'));
    }
    return texts;
}

} // namespace

class TestSummaryWindow : public QObject, testsupport::WindowTestFiles {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(setUpFiles()); }

    void summaryView();
    void clickShowsWhatItNames_data();
    void clickShowsWhatItNames();
    void everywhereAndWhenWasIHere();
    void placesByPeriod();
    void countriesOfTheYear_data();
    void countriesOfTheYear();
    void keyOfManyCountries();
    void nameAPlace_data();
    void nameAPlace();

private:
    // Drives on 1 and 2 May and 6 June 2019, the last one from latitude.
    QString threeDrives(const QString& name, double latitude = 52.37)
    {
        const QString file = path(name);
        if (!QFileInfo::exists(file)) {
            TrackFile track(file);
            qint64 id = 1;
            addDrive(track, id, QDate(2019, 5, 1), 8, 90);
            addDrive(track, id, QDate(2019, 5, 2), 10, 60);
            addDrive(track, id, QDate(2019, 6, 6), 12, 60, latitude);
        }
        return file;
    }
};

// "Summary" swaps the map for every year at a glance: the years, their
// months and days with what was driven; a click on a day draws it.
void TestSummaryWindow::summaryView()
{
    const QString file = threeDrives(QStringLiteral("summary.db"));
    Window w;
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    QPushButton* summary = w.button("btnSummary");
    QVERIFY(summary->isHidden());
    w.open(file);
    QVERIFY(summary->isVisible());
    summary->click();
    w.settle();
    auto* tree = w.get<QTreeWidget>("summaryTree");
    QCOMPARE(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* year = tree->topLevelItem(0);
    QCOMPARE(year->text(0), QStringLiteral("2019"));
    QCOMPARE(year->text(4), QStringLiteral("3")); // trips
    QCOMPARE(year->text(3), QStringLiteral("3")); // days driven
    QCOMPARE(year->childCount(), 2);               // May and June
    QTreeWidgetItem* may = year->child(0);
    QCOMPARE(may->childCount(), 2);
    QVERIFY(w.get<QWidget>("SummaryPanel")->isVisible());
    QVERIFY(!w.browser()->isVisible());

    // When was the car at the start of the 1 May drive? Once, that day.
    auto* history = w.get<QTabWidget>("historyTabs");
    history->setCurrentWidget(w.get<QWidget>("VisitsPanel"));
    w.get<QLineEdit>("visitLatitude")->setText(QStringLiteral("52.37"));
    w.get<QLineEdit>("visitLongitude")->setText(QStringLiteral("4.89"));
    w.button("btnFindVisits")->click();
    w.settle();
    auto* visits = w.get<QListWidget>("visitsList");
    QVERIFY(visits->count() >= 3);
    QVERIFY2(visits->item(0)->text().contains(QStringLiteral("2019")),
             qPrintable(visits->item(0)->text()));
    // The same by the town's name, picked from the towns offered as it is
    // typed (in any case, the biggest first): the circle on the town, as
    // wide as the town, holds every drive.
    auto* town = w.get<QLineEdit>("visitTown");
    QTest::keyClicks(town, QStringLiteral("AMST"));
    auto* completer = w.get<QWidget>("VisitsPanel")->findChild<QCompleter*>();
    QVERIFY(completer);
    QTRY_VERIFY(completer->popup()->isVisible());
    const QModelIndex first = completer->popup()->model()->index(0, 0);
    QCOMPARE(first.data().toString(), QStringLiteral("Amsterdam, NL"));
    completer->popup()->setCurrentIndex(first);
    QTest::keyClick(completer->popup(), Qt::Key_Return);
    w.settle();
    QCOMPARE(town->text(), QStringLiteral("Amsterdam, NL"));
    QCOMPARE(w.get<QLineEdit>("visitLatitude")->text(), QStringLiteral("52.37403"));
    QCOMPARE(w.get<QLineEdit>("visitLongitude")->text(), QStringLiteral("4.88969"));
    QCOMPARE(w.get<QSpinBox>("visitRadius")->value(), 10900);
    QCOMPARE(visits->count(), 1);
    QVERIFY2(visits->item(0)->text().contains(QStringLiteral("2019")),
             qPrintable(visits->item(0)->text()));
    // A name that several towns have asks for one of them.
    town->clear();
    QTest::keyClicks(town, QStringLiteral("Potsdam"));
    QTest::keyClick(completer->popup(), Qt::Key_Escape);
    w.button("btnFindVisits")->click();
    QCOMPARE(w.label("lblVisits")->text(),
             QStringLiteral("2 towns are called \u201cPotsdam\u201d: pick one from the list."));
    QCOMPARE(w.get<QLineEdit>("visitLatitude")->text(), QStringLiteral("52.37403"));
    history->setCurrentWidget(w.get<QWidget>("SummaryPanel"));

    // A day of the table drawn: the map comes back with that day.
    tree->itemClicked(may->child(1), 0);
    w.settle();
    QCOMPARE(w.calendar()->selectedDate(), QDate(2019, 5, 2));
    QVERIFY(!summary->isChecked());
    QVERIFY(w.browser()->isVisible());
    QCOMPARE(w.label("lblMapDate")->text(), QStringLiteral("02 May 2019"));

    // The calendar of the year: a square a day, darker for more distance;
    // a click on one draws that day.
    summary->click();
    w.settle();
    auto* heat = w.get<app::DayHeatMap>("dayHeatMap");
    QVERIFY(heat->isVisible());
    QCOMPARE(heat->year(), 2019);
    QCOMPARE(w.get<QComboBox>("cmbHeatYear")->currentText(), QStringLiteral("2019"));
    QCOMPARE(heat->level(QDate(2019, 5, 3)), 0);
    QVERIFY(heat->level(QDate(2019, 5, 2)) > 0);
    QVERIFY(heat->level(QDate(2019, 5, 1)) > heat->level(QDate(2019, 5, 2)));
    QTest::mouseClick(heat, Qt::LeftButton, {}, heat->cellRect(QDate(2019, 6, 6)).center());
    w.settle();
    QCOMPARE(w.calendar()->selectedDate(), QDate(2019, 6, 6));
    QVERIFY(w.browser()->isVisible());
    QCOMPARE(w.label("lblMapDate")->text(), QStringLiteral("06 June 2019"));
}

void TestSummaryWindow::clickShowsWhatItNames_data()
{
    QTest::addColumn<QString>("click");
    QTest::addColumn<QString>("heading");
    QTest::newRow("a month row draws the month") << "month" << "1 May 2019 \u2013 31 May 2019";
    QTest::newRow("a year row draws the year") << "year" << "1 January 2019 \u2013 31 December 2019";
    QTest::newRow("a range drawn while the summary is up") << "range" << "1 May 2019 \u2013 2 May 2019";
    QTest::newRow("a place draws its last day, When was I here filled") << "place" << "02 May 2019";
}

// Whatever a click draws comes to the front, and is what the click named.
void TestSummaryWindow::clickShowsWhatItNames()
{
    QFETCH(QString, click);
    QFETCH(QString, heading);
    const QString file = threeDrives(QStringLiteral("named.db"));
    Window w;
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    w.open(file);
    QPushButton* summary = w.button("btnSummary");
    summary->click();
    w.settle();
    auto* tree = w.get<QTreeWidget>("summaryTree");
    QCOMPARE(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* year = tree->topLevelItem(0);
    if (click == "month") {
        tree->itemClicked(year->child(0), 0);
    } else if (click == "year") {
        tree->itemClicked(year, 0);
    } else if (click == "range") {
        w.get<QDateEdit>("dateTo")->setDate(QDate(2019, 5, 2));
        w.get<QDateEdit>("dateFrom")->setDate(QDate(2019, 5, 1));
        w.tabs()->setCurrentWidget(w.get<QWidget>("TabItem2"));
        w.button("btnViewDates")->click();
    } else {
        auto* places = w.get<QTreeWidget>("placesList");
        QVERIFY(places->topLevelItemCount() > 0);
        // The place of the most time: where the car stood after the May
        // drives, last on 2 May.
        places->itemClicked(places->topLevelItem(0), 0);
    }
    w.settle();
    QVERIFY(!summary->isChecked());
    QVERIFY(w.browser()->isVisible());
    QCOMPARE(w.label("lblMapDate")->text(), heading);
    // "When was I here?" holds the place (its circle on the map is checked
    // with a visit drawn, below).
    if (click == "place")
        QVERIFY(!w.get<QLineEdit>("visitLatitude")->text().isEmpty());
}

// "Everywhere" draws every fix of the history as density tiles over the
// map; a right click on it asks when the car was there, and a visit drawn
// shows the place's circle, the map zoomed to it.
void TestSummaryWindow::everywhereAndWhenWasIHere()
{
    const QString file = threeDrives(QStringLiteral("everywhere.db"), 52.5);
    Window w;
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    QPushButton* everywhere = w.button("btnEverywhere");
    QVERIFY(everywhere->isHidden());
    w.open(file);
    QVERIFY(everywhere->isVisible());
    const testsupport::NextPage everywherePage(w.browser());
    everywhere->click();
    w.settle();
    QCOMPARE(w.label("lblMapDate")->text(), QStringLiteral("Everywhere: 210 fixes"));
    QVERIFY(!w.get<QWidget>("SpeedChart")->isVisible());
    // The density tiles come from the window and hold the drives: those of
    // the view the page's script fitted were asked for before its load, so
    // the page has them once it has loaded.
    QVERIFY(everywherePage.wait());
    QCOMPARE(w.evaluate(QStringLiteral(
                 "Array.from(document.querySelectorAll('img.leaflet-tile')).some(function (i) {"
                 " return i.src.indexOf('/density-') > 0 && i.complete && i.naturalWidth === 256; })")),
             QVariant(true));

    // A right click at the start of the 1 May drive: its visit, and the
    // circle on the map. The page asks the window through a request of its
    // own, and the window's search starts as it hears it.
    auto* pages = w.form->findChild<app::PageSchemeHandler*>();
    QVERIFY(pages);
    QSignalSpy picked(pages, &app::PageSchemeHandler::placePicked);
    QCOMPARE(w.evaluate(QStringLiteral(
                 "mymap.fire('contextmenu', {latlng: L.latLng(52.37, 4.89)}) && true")),
             QVariant(true));
    QVERIFY(picked.size() == 1 || picked.wait(120000));
    w.settle();
    auto* visits = w.get<QListWidget>("visitsList");
    QVERIFY(visits->count() >= 1);
    QCOMPARE(w.get<QTabWidget>("historyTabs")->currentWidget(), w.get<QWidget>("VisitsPanel"));
    QVERIFY(w.button("btnSummary")->isChecked());
    QCOMPARE(w.get<QLineEdit>("visitLatitude")->text(), QStringLiteral("52.370000"));
    QVERIFY2(visits->item(visits->count() - 1)->text().contains(QStringLiteral("2019")),
             qPrintable(visits->item(visits->count() - 1)->text()));

    // The oldest visit drawn: its day, the circle, zoomed to it.
    const testsupport::NextPage dayPage(w.browser());
    visits->itemClicked(visits->item(visits->count() - 1));
    w.settle();
    QCOMPARE(w.label("lblMapDate")->text(), QStringLiteral("01 May 2019"));
    QVERIFY(!everywhere->isChecked());
    QVERIFY(dayPage.wait());
    QCOMPARE(w.evaluate(QStringLiteral(
                 "typeof drovantaPlace !== 'undefined' && drovantaPlace !== null"
                 " && mymap.getZoom() >= 15")),
             QVariant(true));

    // On the Options' choice, a range of more than two days is drawn as its
    // density, with the figures of its drawing.
    w.get<QCheckBox>("cbRangeDensity")->setChecked(true);
    w.get<QDateEdit>("dateTo")->setDate(QDate(2019, 6, 6));
    w.get<QDateEdit>("dateFrom")->setDate(QDate(2019, 5, 1));
    w.tabs()->setCurrentWidget(w.get<QWidget>("TabItem2"));
    const testsupport::NextPage rangePage(w.browser());
    w.button("btnViewDates")->click();
    w.settle();
    QCOMPARE(w.label("lblMapDate")->text(), QStringLiteral("1 May 2019 \u2013 6 June 2019"));
    QVERIFY2(w.stats().startsWith(QStringLiteral("Total distance")), qPrintable(w.stats()));
    QVERIFY(rangePage.wait());
    QCOMPARE(w.evaluate(QStringLiteral(
                 "document.location.href.indexOf('track-') > 0 && Array.from("
                 "document.querySelectorAll('img.leaflet-tile')).some(function (i) {"
                 " return i.src.indexOf('/density-') > 0 && i.complete && i.naturalWidth === 256; })")),
             QVariant(true));
}

// The places table adds the time spent at each place up by week, month or
// year beside all time; the window remembers the choice, and what the
// calendar of days is coloured by.
void TestSummaryWindow::placesByPeriod()
{
    const QString file = threeDrives(QStringLiteral("periods.db"));
    const auto rows = rowsOf;
    const QString settings = path(QStringLiteral("periods.ini"));
    {
        Window w(QLocale(QLocale::English, QLocale::UnitedStates), settings);
        w.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
        w.open(file);
        w.button("btnSummary")->click();
        w.settle();
        auto* places = w.get<QTreeWidget>("placesList");
        QCOMPARE(places->topLevelItemCount(), 2);
        auto* period = w.get<QComboBox>("cmbPlacesPeriod");
        QCOMPARE(period->currentText(), QStringLiteral("All time"));
        const QStringList allTime = rows(places);
        // Work: from the end of 1 May's drive to the start of 2 May's
        // (UTC); home from the end of that to 6 June 12:00, split at each
        // Monday's midnight, and at 1 June's.
        QCOMPARE(allTime, (QStringList{"Home (Amsterdam)|1|841:59|2 May 2019 10:00",
                                       "Work (Amsterdam)|1|25:58|1 May 2019 08:01"}));
        const auto choose = [period](const char* text) {
            period->setCurrentIndex(period->findText(QLatin1String(text)));
            period->activated(period->currentIndex());
        };
        choose("Week");
        QCOMPARE(places->headerItem()->text(0), QStringLiteral("Period"));
        QCOMPARE(rows(places), (QStringList{"2019-W18|Home (Amsterdam)|1|85:59",
                                            "2019-W18|Work (Amsterdam)|1|25:58",
                                            "2019-W19|Home (Amsterdam)|1|168:00",
                                            "2019-W20|Home (Amsterdam)|1|168:00",
                                            "2019-W21|Home (Amsterdam)|1|168:00",
                                            "2019-W22|Home (Amsterdam)|1|168:00",
                                            "2019-W23|Home (Amsterdam)|1|84:00"}));
        choose("Month");
        QCOMPARE(rows(places), (QStringList{"May 2019|Home (Amsterdam)|1|709:59",
                                            "May 2019|Work (Amsterdam)|1|25:58",
                                            "June 2019|Home (Amsterdam)|1|132:00"}));
        choose("All time");
        QCOMPARE(places->headerItem()->text(0), QStringLiteral("Place"));
        QCOMPARE(rows(places), allTime);
        choose("Year");

        // The calendar of days by country.
        auto* colourBy = w.get<QComboBox>("cmbHeatColour");
        QCOMPARE(colourBy->currentData().toString(), QStringLiteral("distance"));
        colourBy->setCurrentIndex(colourBy->findData(QStringLiteral("country")));
        colourBy->activated(colourBy->currentIndex());
        QCOMPARE(w.get<app::DayHeatMap>("dayHeatMap")->colouring(),
                 app::DayHeatMap::Colouring::Country);
    }
    // The next window starts with the period and the colours chosen last.
    Window again(QLocale(QLocale::English, QLocale::UnitedStates), settings);
    QCOMPARE(again.get<QComboBox>("cmbPlacesPeriod")->currentText(), QStringLiteral("Year"));
    QCOMPARE(again.get<QTreeWidget>("placesList")->headerItem()->text(0), QStringLiteral("Period"));
    QCOMPARE(again.get<QComboBox>("cmbHeatColour")->currentText(), QStringLiteral("country"));
    QCOMPARE(again.get<app::DayHeatMap>("dayHeatMap")->colouring(),
             app::DayHeatMap::Colouring::Country);
}

void TestSummaryWindow::countriesOfTheYear_data()
{
    QTest::addColumn<QStringList>("days");    // madeUpDays()
    QTest::addColumn<int>("year");            // chosen in the combo; 0: the one shown first
    QTest::addColumn<QStringList>("rows");    // in kilometres
    QTest::addColumn<QStringList>("miles");   // the distances in miles
    QTest::addColumn<QStringList>("stripes"); // a day and the countries of its stripes
    QTest::newRow("one country") << QStringList{"2025-03-01 12 AT", "2025-03-02 40 AT"} << 0
                                 << QStringList{"Austria|2|52.0|1 Mar 2025|2 Mar 2025"}
                                 << QStringList{"32.3"}
                                 << QStringList{"2025-03-01 AT", "2025-03-02 AT"};
    // Germany first: as many days as Austria, but the longer distance.
    QTest::newRow("two countries on one day")
        << QStringList{"2025-03-01 12 AT", "2025-03-02 40 AT:10 DE:30", "2025-03-05 20 DE"} << 0
        << QStringList{"Germany|2|50.0|2 Mar 2025|5 Mar 2025",
                       "Austria|2|22.0|1 Mar 2025|2 Mar 2025"}
        << QStringList{"31.1", "13.7"}
        << QStringList{"2025-03-01 AT", "2025-03-02 AT DE", "2025-03-05 DE"};
    QTest::newRow("a day in no country")
        << QStringList{"2025-03-01 12 AT", "2025-03-02 8", "2025-03-03 30 AT"} << 0
        << QStringList{"Austria|2|42.0|1 Mar 2025|3 Mar 2025"} << QStringList{"26.1"}
        << QStringList{"2025-03-02", "2025-03-03 AT"};
    const QStringList twoYears{"2024-06-01 100 IT", "2025-03-01 12 AT",
                               "2025-03-02 40 AT:10 DE:30"};
    QTest::newRow("two years, the latest shown")
        << twoYears << 0
        << QStringList{"Austria|2|22.0|1 Mar 2025|2 Mar 2025",
                       "Germany|1|30.0|2 Mar 2025|2 Mar 2025"}
        << QStringList{"13.7", "18.6"} << QStringList{"2025-03-02 AT DE"};
    QTest::newRow("two years, the earlier chosen")
        << twoYears << 2024 << QStringList{"Italy|1|100.0|1 Jun 2024|1 Jun 2024"}
        << QStringList{"62.1"} << QStringList{"2024-06-01 IT"};
}

// The countries of the year the calendar of days shows, the most days
// first; the calendar coloured by country gives each its colour and a day
// in several a stripe of each, and by distance is drawn as if the days had
// no countries.
void TestSummaryWindow::countriesOfTheYear()
{
    QFETCH(QStringList, days);
    QFETCH(int, year);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, miles);
    QFETCH(QStringList, stripes);
    const std::vector<summary::Day> made = madeUpDays(days);
    app::SummaryPanel panel(QLocale(QLocale::English, QLocale::UnitedKingdom));
    panel.resize(1000, 800);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.setDays(made);
    auto* heat = panel.findChild<app::DayHeatMap*>(QStringLiteral("dayHeatMap"));
    auto* years = panel.findChild<QComboBox*>(QStringLiteral("cmbHeatYear"));
    auto* list = panel.findChild<QTreeWidget*>(QStringLiteral("countriesList"));
    auto* bar = panel.findChild<QTabBar*>(QStringLiteral("tablesBar"));
    QVERIFY(heat && years && list && bar);
    if (year != 0) {
        years->setCurrentIndex(years->findData(year));
        years->activated(years->currentIndex());
    }
    const int shown = heat->year();
    QCOMPARE(bar->tabText(1), QStringLiteral("Countries of %1").arg(shown));
    QCOMPARE(rowsOf(list), rows);

    // By distance the days' countries change no pixel.
    QCOMPARE(panel.heatColouring(), QStringLiteral("distance"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const auto picture = [](QWidget* widget) {
        return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    const QImage byDistance = picture(heat);
    std::vector<summary::Day> without = made;
    for (summary::Day& day : without)
        day.countries.clear();
    app::DayHeatMap plain(QLocale(QLocale::English, QLocale::UnitedKingdom));
    plain.setDays(without);
    plain.setYear(shown);
    plain.resize(heat->size());
    QCOMPARE(picture(&plain), byDistance);

    // By country: a colour each, distinct, a stripe each in the day's order;
    // a day without a country as a day without fixes.
    panel.setHeatColouring(QStringLiteral("country"));
    QCOMPARE(heat->colouring(), app::DayHeatMap::Colouring::Country);
    QCOMPARE(panel.findChild<QLabel*>(QStringLiteral("lblHeatCaption"))->text(),
             QStringLiteral("Countries in"));
    QSet<QRgb> colours;
    for (const summary::CountryDays& country : heat->countries())
        colours.insert(heat->countryColor(country.code).rgb());
    QCOMPARE(colours.size(), qsizetype(rows.size()));
    QVERIFY(!colours.contains(plain.cellColor(QDate(shown, 12, 31)).rgb()));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QImage byCountry = picture(heat);
    QVERIFY(byCountry != byDistance);
    for (const QString& stripe : stripes) {
        const QStringList fields = stripe.split(QLatin1Char(' '));
        const QDate day = QDate::fromString(fields[0], Qt::ISODate);
        QList<QColor> expected;
        for (const QString& code : fields.mid(1))
            expected << heat->countryColor(code);
        if (expected.isEmpty())
            expected << plain.cellColor(QDate(shown, 12, 31));
        QCOMPARE(heat->cellColors(day), expected);
        QCOMPARE(heat->cellColor(day), expected.front());
        const QRect cell = heat->cellRect(day);
        QCOMPARE(byCountry.pixel(cell.left(), cell.center().y()), expected.front().rgb());
        QCOMPARE(byCountry.pixel(cell.right(), cell.center().y()), expected.back().rgb());
    }
    // The table names the colours too.
    QCOMPARE(list->topLevelItem(0)->data(0, Qt::DecorationRole).value<QColor>(),
             heat->countryColor(heat->countries().front().code));

    // In miles: the year and its countries stay, their distances change.
    panel.setUnits(geo::Units::Miles);
    QCOMPARE(heat->year(), shown);
    QCOMPARE(list->headerItem()->text(2), QStringLiteral("Distance mi"));
    QStringList distances;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        distances << list->topLevelItem(i)->text(2);
    QCOMPARE(distances, miles);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCOMPARE(picture(heat), byCountry);

    // A double click on a first or last day draws it; elsewhere nothing.
    QSignalSpy chosen(&panel, &app::SummaryPanel::dayChosen);
    list->itemDoubleClicked(list->topLevelItem(0), 0);
    QVERIFY(chosen.isEmpty());
    list->itemDoubleClicked(list->topLevelItem(0), 4);
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(chosen.front().front().toDate(), heat->countries().front().last);

    // Back by distance, drawn as before; cleared, no country is left.
    panel.setHeatColouring(QStringLiteral("distance"));
    panel.setUnits(geo::Units::Kilometres);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCOMPARE(picture(heat), byDistance);
    panel.clear();
    QCOMPARE(list->topLevelItemCount(), 0);
    QCOMPARE(bar->tabText(1), QStringLiteral("Countries"));
}

// A year of many countries on a narrow panel: the key goes on as many lines
// as it needs, and the calendar grows to hold them, every colour in sight.
void TestSummaryWindow::keyOfManyCountries()
{
    const QStringList codes{"AT", "DE", "IT", "CH", "FR", "SI", "HR", "HU", "CZ", "SK"};
    QStringList lines;
    for (int i = 0; i < int(codes.size()); ++i)
        lines << QStringLiteral("2025-04-%1 %2 %3")
                     .arg(i + 1, 2, 10, QLatin1Char('0'))
                     .arg(100 - i)
                     .arg(codes[i]);
    app::SummaryPanel panel(QLocale(QLocale::English, QLocale::UnitedKingdom));
    panel.resize(380, 700);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.setDays(madeUpDays(lines));
    auto* heat = panel.findChild<app::DayHeatMap*>(QStringLiteral("dayHeatMap"));
    QVERIFY(heat);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const int oneLine = heat->minimumSizeHint().height();
    panel.setHeatColouring(QStringLiteral("country"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QVERIFY(heat->minimumSizeHint().height() > oneLine + heat->fontMetrics().height());
    QVERIFY(heat->height() >= heat->minimumSizeHint().height());
    // Below the squares, each country's colour.
    const QImage image = heat->grab().toImage();
    int below = 0;
    for (QDate day(2025, 1, 6); day < QDate(2025, 1, 13); day = day.addDays(1))
        below = std::max(below, heat->cellRect(day).bottom() + 3);
    QSet<QRgb> seen;
    for (int y = below; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            seen.insert(image.pixel(x, y));
    for (const QString& code : codes)
        QVERIFY2(seen.contains(heat->countryColor(code).rgb()), qPrintable(code));
}

void TestSummaryWindow::nameAPlace_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("proposed"); // what the dialog starts with
    QTest::newRow("a place of the list") << "list" << "Home";
    QTest::newRow("the end of a trip") << "trip" << "Home";
    QTest::newRow("the circle of a visit") << "visit" << "";
}

// "Name this place..." in the window names it in the file the command line
// writes, and the places list and the day's trips show it at once; an
// empty name forgets it, a cancelled dialog changes nothing.
void TestSummaryWindow::nameAPlace()
{
    QFETCH(QString, from);
    QFETCH(QString, proposed);
    const QString names = places::PlaceNames::userFileName();
    QFile::remove(names);
    const QString file = path(QStringLiteral("naming.db"));
    if (!QFileInfo::exists(file)) {
        TrackFile track(file);
        qint64 id = 1;
        addDrive(track, id, QDate(2019, 5, 1), 8, 90);
        addDrive(track, id, QDate(2019, 5, 2), 10, 60); // ends at home: 52.3759, 4.89
        addDrive(track, id, QDate(2019, 6, 6), 12, 60);
    }
    Window w;
    QStringList asked;
    std::optional<QString> answer;
    w.form->dialogs.askText = [&](QWidget*, const QString&, const QString& text) {
        asked << text;
        return answer;
    };
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    w.open(file);
    w.button("btnSummary")->click();
    w.settle();
    auto* places = w.get<QTreeWidget>("placesList");
    QCOMPARE(places->topLevelItemCount(), 2);
    QCOMPARE(places->topLevelItem(0)->text(0), QStringLiteral("Home (Amsterdam)"));
    auto* visits = w.get<QListWidget>("visitsList");
    if (from == "visit") {
        w.get<QLineEdit>("visitLatitude")->setText(QStringLiteral("52.3759"));
        w.get<QLineEdit>("visitLongitude")->setText(QStringLiteral("4.89"));
        w.button("btnFindVisits")->click();
        w.settle();
        QVERIFY(visits->count() >= 1);
    }
    // 2 May drawn: its trip ends at home.
    auto* tree = w.get<QTreeWidget>("summaryTree");
    QCOMPARE(tree->topLevelItemCount(), 1);
    tree->itemClicked(tree->topLevelItem(0)->child(0)->child(1), 0);
    w.settle();
    auto* trips = w.get<QListWidget>("tripsList");
    QCOMPARE(trips->count(), 1);
    QVERIFY2(trips->item(0)->text().endsWith(QStringLiteral("\u2192 Home")),
             qPrintable(trips->item(0)->text()));

    const auto name = [&](std::optional<QString> given) {
        answer = std::move(given);
        const char* action = "actNamePlace";
        if (from == "list") {
            places->setCurrentItem(places->topLevelItem(0));
        } else if (from == "trip") {
            trips->setCurrentRow(0);
            action = "actNameTripEnd";
        } else {
            visits->setCurrentRow(0);
            action = "actNameVisitPlace";
        }
        auto* act = w.form->findChild<QAction*>(QLatin1String(action));
        QVERIFY(act);
        act->trigger();
    };
    name(std::nullopt);
    QCOMPARE(asked, QStringList{proposed});
    QVERIFY(!QFile::exists(names));
    QCOMPARE(places->topLevelItem(0)->text(0), QStringLiteral("Home (Amsterdam)"));

    name(QStringLiteral("Garage"));
    QCOMPARE(places->topLevelItem(0)->text(0), QStringLiteral("Garage (Amsterdam)"));
    QVERIFY2(trips->item(0)->text().endsWith(QStringLiteral("\u2192 Garage")),
             qPrintable(trips->item(0)->text()));
    QCOMPARE(places::PlaceNames(names).nameAt(52.3759, 4.89), QStringLiteral("Garage"));

    // Named again, the dialog proposes the name given; none forgets it.
    name(QString());
    QCOMPARE(asked.last(), QStringLiteral("Garage"));
    QCOMPARE(places->topLevelItem(0)->text(0), QStringLiteral("Home (Amsterdam)"));
    QVERIFY2(trips->item(0)->text().endsWith(QStringLiteral("\u2192 Home")),
             qPrintable(trips->item(0)->text()));
    QCOMPARE(places::PlaceNames(names).nameAt(52.3759, 4.89), QString());
    QVERIFY(w.messages.isEmpty());
}

DROVANTA_WINDOW_TEST_MAIN(TestSummaryWindow)

#include "test_app_summary.moc"
