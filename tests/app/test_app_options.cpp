// The Options tab, and what one run of the window leaves for the next.

#include "app/speedchart.h"
#include "store/stamp.h"

#include "trackfile.h"
#include "nextpage.h"
#include "window.h"
#include "windowtest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QToolButton>
#include <QTreeWidget>

using testsupport::Window;
using testsupport::indexedRowsQuery;
using testsupport::TrackFile;
using testsupport::utcStamp;

class TestOptions : public QObject, testsupport::WindowTestFiles {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(setUpFiles()); }

    void settingsRoundTrip();
    void timeZoneSetting();
    void speedChartCanBeHidden();
    void drawingOptionRedraws_data();
    void drawingOptionRedraws();
    void unitsFollowTheChoice();
};

// What one run leaves for the next: the options, the window's place, the
// open dialog's folder and the recent files; a start opens nothing by itself.
void TestOptions::settingsRoundTrip()
{
    QTemporaryDir settingsDir;
    const QString settingsFile = settingsDir.filePath(QStringLiteral("viewer.ini"));
    const QString first = thisMonthFile();
    QTemporaryDir other;
    const QString second = other.filePath(QStringLiteral("2019.db"));
    QVERIFY(QFile::copy(first, second));
    QRect placed;
    {
        Window w(QLocale(QLocale::English, QLocale::UnitedStates), settingsFile);
        QCOMPARE(w.lastOpenNames, QStringList{});
        w.open(QString());
        QCOMPARE(w.lastOpenNames, QStringList{QString()}); // nothing remembered yet
        w.get<QCheckBox>("cbOneColor")->setChecked(false);
        w.get<QCheckBox>("cbFitTrack")->setChecked(false);
        w.form->resize(1100, 700);
        w.form->move(40, 30);
        w.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
        placed = w.form->geometry();
        w.open(second);
        w.form->openFile(first); // from the command line or a drop: listed too
        w.settle();
        w.form->close();
    }
    QVERIFY(QFile::exists(settingsFile));

    Window w(QLocale(QLocale::English, QLocale::UnitedStates), settingsFile);
    QVERIFY(!w.get<QCheckBox>("cbOneColor")->isChecked());
    QVERIFY(!w.get<QCheckBox>("cbFitTrack")->isChecked());
    QVERIFY(w.get<QCheckBox>("cbOptimize")->isChecked());
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    QCOMPARE(w.form->size(), placed.size());
    // Nothing was opened by itself.
    QVERIFY(!w.form->databaseMode());
    QCOMPARE(w.form->windowTitle(), QStringLiteral("Drovanta GPS tracks viewer 1.1"));
    QVERIFY(w.log.filter(QStringLiteral("OpenFile")).isEmpty());
    // The open dialog starts in the folder of the file it gave last.
    w.open(QString());
    QCOMPARE(w.lastOpenNames, QStringList{other.path()});

    // The recent files, the latest first, on the drop-down beside "Open...".
    auto* menu = w.get<QMenu>("recentMenu");
    QCOMPARE(w.get<QToolButton>("btnRecent")->menu(), menu);
    emit menu->aboutToShow();
    QStringList entries;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator())
            entries << action->text();
    }
    QCOMPARE(entries, (QStringList{first, second, QStringLiteral("Clear list")}));
    menu->actions().at(1)->trigger();
    w.settle();
    QVERIFY(w.form->databaseMode());
    QCOMPARE(w.form->windowTitle(), second);
    emit menu->aboutToShow();
    QCOMPARE(menu->actions().at(0)->text(), second); // now the latest

    menu->actions().last()->trigger(); // "Clear list"
    emit menu->aboutToShow();
    QCOMPARE(menu->actions().size(), 1);
    QVERIFY(!menu->actions().at(0)->isEnabled());
}

// The days of the calendar are those of the zone picked on the Options tab,
// remembered for the next run.
void TestOptions::timeZoneSetting()
{
    const QString file = path(QStringLiteral("zone.db"));
    {
        TrackFile track(file);
        qint64 id = 1;
        // 7 November 2021 in New York: 25 hours, 04:00 UTC to 05:00 UTC the next day.
        for (const qint64 stamp :
             {utcStamp(2021, 11, 7, 3, 59, 59, 999), utcStamp(2021, 11, 7, 4),
              utcStamp(2021, 11, 7, 5, 30), utcStamp(2021, 11, 7, 6, 30),
              utcStamp(2021, 11, 8, 4, 59, 59, 999), utcStamp(2021, 11, 8, 5)}) {
            track.add(id, stamp, 10, 40.7 + id * 0.0001, -74.0);
            ++id;
        }
    }
    const QStringList utcDays{"7 November, points: 4", "8 November, points: 2",
                              "Total: 6 points in November 2021"};
    const QStringList newYorkDays{"6 November, points: 1", "7 November, points: 4",
                                  "8 November, points: 1", "Total: 6 points in November 2021"};
    const QTimeZone newYork("America/New_York");
    QTemporaryDir settings;
    const QString settingsFile = settings.filePath(QStringLiteral("viewer.ini"));
    {
        Window w(QLocale(QLocale::English, QLocale::UnitedStates), settingsFile);
        auto* zones = w.get<QComboBox>("cbTimeZone");
        QCOMPARE(zones->currentText(), QStringLiteral("UTC"));
        QCOMPARE(w.form->timeZone(), QTimeZone::utc());
        QCOMPARE(zones->findData(QStringLiteral("local")), 1);
        QVERIFY(zones->findText(QStringLiteral("Asia/Kathmandu")) > 1);
        // Searchable: a part of a name offers the zones that hold it.
        QCOMPARE(zones->completer()->filterMode(), Qt::MatchContains);
        zones->completer()->setCompletionPrefix(QStringLiteral("new_y"));
        QCOMPARE(zones->completer()->currentCompletion(), QStringLiteral("America/New_York"));

        w.form->show();
        w.open(file);
        w.calendar()->setSelectedDate(QDate(2021, 11, 7));
        w.settle();
        QCOMPARE(w.dayEntries(), utcDays);

        // Typed as a user would, then Enter.
        zones->setFocus();
        zones->lineEdit()->selectAll();
        QTest::keyClicks(zones, QStringLiteral("America/New_York"));
        QTest::keyClick(zones, Qt::Key_Return);
        w.settle();
        QCOMPARE(w.form->timeZone().id(), QByteArray("America/New_York"));
        QCOMPARE(w.dayEntries(), newYorkDays);
        const store::StampRange day = store::dayRange(QDate(2021, 11, 7), newYork);
        QCOMPARE(day, (store::StampRange{utcStamp(2021, 11, 7, 4), utcStamp(2021, 11, 8, 5)}));
        QCOMPARE(w.log.count(indexedRowsQuery(file, day)), 1);
        QCOMPARE(w.label("lblMapDate")->text(), QStringLiteral("07 November 2021"));

        // A range of the Advanced tab follows the zone too.
        w.get<QDateEdit>("dateFrom")->setDate(QDate(2021, 11, 6));
        w.get<QDateEdit>("dateTo")->setDate(QDate(2021, 11, 6));
        w.button("btnViewDates")->click();
        w.settle();
        QCOMPARE(w.log.count(indexedRowsQuery(file, store::dayRange(QDate(2021, 11, 6), newYork))),
                 1);
        QCOMPARE(w.memo().split('\n').last(), QStringLiteral("found: 1 points"));

        // A name that is no zone changes nothing and gives way to the zone in use.
        zones->setFocus();
        zones->lineEdit()->selectAll();
        QTest::keyClicks(zones, QStringLiteral("Moon/Base"));
        QTest::keyClick(zones, Qt::Key_Return);
        w.settle();
        QCOMPARE(w.form->timeZone().id(), QByteArray("America/New_York"));
        QCOMPARE(zones->currentText(), QStringLiteral("America/New_York"));
    }
    {
        // Remembered: the next window starts in New York.
        Window w(QLocale(QLocale::English, QLocale::UnitedStates), settingsFile);
        QCOMPARE(w.form->timeZone().id(), QByteArray("America/New_York"));
        QCOMPARE(w.get<QComboBox>("cbTimeZone")->currentText(),
                 QStringLiteral("America/New_York"));
        w.open(file);
        w.calendar()->setSelectedDate(QDate(2021, 11, 8));
        w.settle();
        QCOMPARE(w.dayEntries(), newYorkDays);
        auto* zones = w.get<QComboBox>("cbTimeZone");
        zones->setCurrentIndex(0);
        emit zones->activated(0);
        w.settle();
        QCOMPARE(w.dayEntries(), utcDays);
        QCOMPARE(w.form->timeZone(), QTimeZone::utc());
    }
}

// The chart is hidden from the Options tab, and stays so in the next window.
void TestOptions::speedChartCanBeHidden()
{
    QTemporaryDir settingsDir;
    const QString settings = settingsDir.filePath(QStringLiteral("viewer.ini"));
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    {
        Window w(english, settings);
        w.open(thisMonthFile());
        auto* chart = w.get<app::SpeedChart>("SpeedChart");
        QCOMPARE(chart->profile().rows, 3);
        w.get<QCheckBox>("cbSpeedChart")->click();
        w.settle();
        QVERIFY(chart->isHidden());
        QCOMPARE(chart->profile().rows, 0);
        QCOMPARE(QSettings(settings, QSettings::IniFormat).value("chart/visible"), QVariant(false));
        // Another day: not worked out while hidden.
        w.calendar()->setSelectedDate(otherDay_);
        w.settle();
        QCOMPARE(chart->profile().rows, 0);
    }
    Window w(english, settings);
    auto* chart = w.get<app::SpeedChart>("SpeedChart");
    auto* option = w.get<QCheckBox>("cbSpeedChart");
    QVERIFY(chart->isHidden());
    QVERIFY(!option->isChecked());
    w.open(thisMonthFile());
    QCOMPARE(chart->profile().rows, 0);
    // Shown again: the chart of the day on the map.
    option->click();
    w.settle();
    QVERIFY(!chart->isHidden());
    QCOMPARE(chart->profile().rows, 3);
    QVERIFY(QSettings(settings, QSettings::IniFormat).value("chart/visible").toBool());
    QVERIFY(w.messages.isEmpty());
}

void TestOptions::drawingOptionRedraws_data()
{
    QTest::addColumn<QString>("option");
    QTest::newRow("one colour") << "cbOneColor";
    QTest::newRow("optimize long tracks") << "cbOptimize";
    QTest::newRow("fit the map") << "cbFitTrack";
}

// An option that changes how a track is drawn draws what is shown again.
void TestOptions::drawingOptionRedraws()
{
    QFETCH(QString, option);
    Window w;
    w.form->show();
    w.open(thisMonthFile());
    QVERIFY(w.browser()->url().toString().contains(QStringLiteral("track-")));
    const QString heading = w.label("lblMapDate")->text();
    testsupport::NextPage next(w.browser());
    auto* box = w.get<QCheckBox>(option.toLatin1().constData());
    box->setChecked(!box->isChecked());
    QVERIFY(next.wait());
    w.settle();
    QCOMPARE(w.label("lblMapDate")->text(), heading);
}

// Miles picked on the Options tab: the figures over the map, the trips of
// the day and the summary say miles and mph at once, the next window too;
// kilometres again give the texts of before.
void TestOptions::unitsFollowTheChoice()
{
    // 300 fixes at 10 m/s, 11.1 m apart: 3.32 km, 2.07 mi, at 36 km/h.
    const QString file = path(QStringLiteral("units.db"));
    {
        TrackFile track(file);
        qint64 id = 1;
        testsupport::addDrive(track, id, today_, 10, 300);
    }
    QTemporaryDir settingsDir;
    const QString settings = settingsDir.filePath(QStringLiteral("viewer.ini"));
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QString kmStats =
        QStringLiteral("Total distance: 3 km, Max speed: 36.00 km/h Avr speed: 36.00 km/h");
    const QString mileStats =
        QStringLiteral("Total distance: 2 mi, Max speed: 22.37 mph Avr speed: 22.37 mph");
    const auto trip = [](const Window& w) {
        const QListWidgetItem* first = w.get<QListWidget>("tripsList")->item(0);
        return first ? first->text() : QString();
    };
    // The summary's table: its head, and the year's distance, longest trip
    // and top speed.
    const auto table = [](const Window& w) {
        auto* tree = w.get<QTreeWidget>("summaryTree");
        const QTreeWidgetItem* year = tree->topLevelItem(0);
        QStringList texts;
        for (const int column : {1, 5, 6})
            texts << tree->headerItem()->text(column) << year->text(column);
        return texts;
    };
    const QStringList kmTable{"km", "3.3", "Longest km", "3.3", "Top km/h", "36.0"};
    // The replay's readout at the first fix: its speed and the odometer.
    const auto readout = [](const Window& w) {
        return w.label("lblReplayReadout")->text().section(QStringLiteral(" \u00b7 "), 0, 1);
    };
    const QStringList mileTable{"mi", "2.1", "Longest mi", "2.1", "Top mph", "22.4"};
    {
        Window w(english, settings);
        w.form->show();
        w.open(file);
        QCOMPARE(w.stats(), kmStats);
        QCOMPARE(trip(w), QStringLiteral("10:00\u201310:04, 3.3 km, 5 min  Amsterdam \u2192 Amsterdam"));
        QCOMPARE(readout(w), QStringLiteral("36 km/h \u00b7 0.0 km"));
        const QString kmTrip = trip(w);
        w.button("btnSummary")->click();
        w.settle();
        QCOMPARE(table(w), kmTable);
        const QString kmSummary = w.label("lblSummary")->text();
        QVERIFY2(kmSummary.startsWith(QStringLiteral("3 km in 1 days driven")), qPrintable(kmSummary));

        auto* units = w.get<QComboBox>("cbUnits");
        QCOMPARE(units->currentData().toString(), QStringLiteral("km"));
        units->setCurrentIndex(units->findData(QStringLiteral("mi")));
        // The summary in front says miles at once; the map behind it is
        // drawn again with its figures and its trips.
        QCOMPARE(table(w), mileTable);
        QVERIFY2(w.label("lblSummary")->text().startsWith(QStringLiteral("2 mi in 1 days driven")),
                 qPrintable(w.label("lblSummary")->text()));
        w.settle();
        QVERIFY(w.button("btnSummary")->isChecked());
        QCOMPARE(w.stats(), mileStats);
        QCOMPARE(trip(w), QStringLiteral("10:00\u201310:04, 2.1 mi, 5 min  Amsterdam \u2192 Amsterdam"));
        QCOMPARE(w.get<QListWidget>("tripsList")->item(0)->toolTip(),
                 QStringLiteral("moving 0:04:59 of 0:04:59, max 22.37 mph, average 22.37 mph"));
        QCOMPARE(readout(w), QStringLiteral("22 mph \u00b7 0.0 mi"));
        QCOMPARE(QSettings(settings, QSettings::IniFormat).value("options/units").toString(),
                 QStringLiteral("mi"));

        // Back to kilometres: every text as it was.
        units->setCurrentIndex(units->findData(QStringLiteral("km")));
        w.settle();
        QCOMPARE(table(w), kmTable);
        QCOMPARE(w.label("lblSummary")->text(), kmSummary);
        QCOMPARE(trip(w), kmTrip);
        QCOMPARE(w.stats(), kmStats);
        QCOMPARE(readout(w), QStringLiteral("36 km/h \u00b7 0.0 km"));
        units->setCurrentIndex(units->findData(QStringLiteral("mi")));
        w.settle();
        QVERIFY(w.messages.isEmpty());
    }
    // The next window starts in miles.
    Window w(english, settings);
    QCOMPARE(w.get<QComboBox>("cbUnits")->currentData().toString(), QStringLiteral("mi"));
    w.form->show();
    w.open(file);
    QCOMPARE(w.stats(), mileStats);
    QCOMPARE(trip(w), QStringLiteral("10:00\u201310:04, 2.1 mi, 5 min  Amsterdam \u2192 Amsterdam"));
    w.button("btnSummary")->click();
    w.settle();
    QCOMPARE(table(w), mileTable);
}

DROVANTA_WINDOW_TEST_MAIN(TestOptions)

#include "test_app_options.moc"
