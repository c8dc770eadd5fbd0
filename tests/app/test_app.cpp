// The main window driven as a user would: its controls by name, real clicks,
// and dialogs answered by the test instead of a person.
#include "app/aboutpage.h"
#include "app/daybarschart.h"
#include "app/dayheatmap.h"
#include "app/debuglog.h"
#include "app/form1.h"
#include "app/mapprofile.h"
#include "app/offlineassets.h"
#include "app/openhistory.h"
#include "app/pagescheme.h"
#include "app/speedchart.h"
#include "app/theme.h"
#include "app/tilepolicy.h"
#include "app/worker.h"
#include "export/gpx.h"
#include "map/credentials.h"
#include "map/walk.h"
#include "nav/month.h"
#include "store/database.h"
#include "store/dayindex.h"
#include "store/fixes.h"
#include "store/session.h"
#include "store/stamp.h"
#include "trips/tripstext.h"

#include "fakeleaflet.h"
#include "heldrows.h"
#include "digest.h"
#include "messages.h"
#include "offlinebrowser.h"
#include "tileserver.h"
#include "trackfile.h"
#include "window.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QCryptographicHash>
#include <QDateEdit>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStyle>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineView>

#include <csignal>
#include <memory>
#include <optional>
#include <sys/resource.h>

using testsupport::digest;
using testsupport::TrackFile;
using testsupport::utcStamp;

Q_DECLARE_METATYPE(testsupport::TileServer::Scheme)

namespace {

using testsupport::noTrack;

// Set up before the application: no test reaches the internet.
std::unique_ptr<testsupport::OfflineBrowser> offline;

// n fixes from hh:00 of a UTC day, one a second, about 11 m apart, at speeds
// of 10 m/s.
void addDrive(TrackFile& file, qint64& id, QDate day, int hour, int n, double lat = 52.37)
{
    const qint64 start = utcStamp(day.year(), day.month(), day.day(), hour);
    for (int k = 0; k < n; ++k, ++id)
        file.add(id, start + k * 1000, 10.0, lat + k * 0.0001, 4.89);
}

// The rows query of a range as the window runs it: bounded by the rowids of
// the file's day index.
QString indexedRowsQuery(const QString& file, store::StampRange range)
{
    store::Session session;
    session.open(file);
    return store::rowsQuery(session.database(), range);
}

// The shared window with what these tests look at besides.
struct Window : testsupport::Window {
    using testsupport::Window::Window;

    bool tabEnabled(const char* name) const
    {
        return tabs()->isTabEnabled(tabs()->indexOf(get<QWidget>(name)));
    }

    // What a script gives on the page shown, once it gives something other
    // than null (or the time is up: null).
    QVariant evaluate(const QString& script, int timeout = 30000) const
    {
        QVariant result;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeout) {
            bool answered = false;
            browser()->page()->runJavaScript(script, [&](const QVariant& v) {
                result = v;
                answered = true;
            });
            while (!answered && timer.elapsed() < timeout + 10000)
                QTest::qWait(20);
            if (!result.isNull())
                break;
            QTest::qWait(100);
        }
        return result;
    }
    int logCount(const QString& line) const { return int(log.count(line)); }
    int logCountStartingWith(const QString& prefix) const
    {
        int n = 0;
        for (const QString& line : log)
            n += line.startsWith(prefix);
        return n;
    }

    // What a user sees of the window, to show that something changed nothing.
    struct Seen {
        QString caption, memo, mapDate, stats;
        QStringList days;
        int month, year;
        bool databaseMode, exportEnabled;
        QWidget* tab;
        QUrl page;
        QDate calendar;
        bool operator==(const Seen&) const = default;
    };
    Seen seen() const
    {
        return {form->windowTitle(),
                memo(),
                label("lblMapDate")->text(),
                label("lblStats")->text(),
                dayEntries(),
                form->lastScanMonth(),
                form->lastScanYear(),
                form->databaseMode(),
                button("btnExportKml")->isEnabled(),
                tabs()->currentWidget(),
                browser()->url(),
                calendar()->selectedDate()};
    }

};

} // namespace

class TestApp : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void startState();
    void controlsByName_data();
    void controlsByName();
    void shutDownLeavesPageFile();
    void standardDialogs();

    void openingSucceeds();
    void openingFails_data();
    void openingFails();
    void cancelledOpenChangesNothing();
    void openedFileButTodayFails_data();
    void openedFileButTodayFails();
    void droppedFileOpens_data();
    void droppedFileOpens();

    void clickOnAnotherDay();
    void monthOfAnotherYear();
    void monthButtonKeepsTheDay();
    void opensOnTheData();
    void clickDuringLongDrawing();
    void viewSelectedDates_data();
    void viewSelectedDates();
    void toFollowsFrom();
    void regionalSettings_data();
    void regionalSettings();

    void drawingFailsOnBadRow();
    void exportCancelledWritesNothing();
    void exportWritesTheRange();
    void exportWritesGpx();
    void exportEmptyRange();
    void exportUnwritableTarget_data();
    void exportUnwritableTarget();
    void largePageDrawsEverySegment();
    void unreachableMapLibraryIsExplained();
    void mapDrawsOffline();
    void tamperedLibraryIsRefused();
    void tileRequestsSayWhoAsks_data();
    void tileRequestsSayWhoAsks();
    void oneCacheFolderPerProcess();
    void speedChartFollowsTheMap();
    void speedChartCanBeHidden();

    void fromAfterToKeepsTheMap();
    void exportAddsTheExtension_data();
    void exportAddsTheExtension();
    void rangeStartsAtTheFilesDays();
    void typedYearsAndArrowKeys();
    void settingsRoundTrip();
    void shortcuts();
    void badFileAtStart_data();
    void badFileAtStart();
    void thousandsGrouped();
    void aboutTab();
    void debugLogTab();
    void listsShowTheirRows_data();
    void listsShowTheirRows();
    void chartFitsWhatIsShown();
    void summaryView();
    void everywhereAndWhenWasIHere();
    void checkBoxesVisibleOnSlate();
    void notesBesideStatistics();
    void timeZoneSetting();
    void tripsOfTheDay();

    void commandLine_data();
    void commandLine();

private:
    QString path(const QString& name) const { return dir_.filePath(name); }
    // Fixes today (3 at 10:00) and on another day of this month (2 at 08:00).
    QString thisMonthFile();

    QTemporaryDir dir_;
    QDate today_;
    QDate otherDay_;
};

void TestApp::initTestCase()
{
    QVERIFY(dir_.isValid());
    // The window's remembered choices go to a folder of the test's own.
    QVERIFY(QDir(dir_.path()).mkdir(QStringLiteral("config")));
    qputenv("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral("config")).toLocal8Bit());
    today_ = QDate::currentDate();
    otherDay_ = QDate(today_.year(), today_.month(), today_.day() == 1 ? 2 : 1);
}

QString TestApp::thisMonthFile()
{
    const QString file = path(QStringLiteral("month.db"));
    if (!QFile::exists(file)) {
        TrackFile track(file);
        qint64 id = 1;
        addDrive(track, id, today_, 10, 3);
        addDrive(track, id, otherDay_, 8, 2);
    }
    return file;
}

void TestApp::startState()
{
    // Declared before the window: a script's answer may still arrive while
    // the page is being destroyed.
    QString text;
    Window w;
    TForm1& form = *w.form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QCOMPARE(form.windowTitle(), QStringLiteral("Drovanta GPS tracks viewer 1.1"));
    QCOMPARE(form.size(), QSize(959, 647));
    QCOMPARE(w.log, (QStringList{QStringLiteral("APP FormCreate"),
                                 QStringLiteral("Test diastance(2.03km): 2004.53")}));
    QVERIFY(!form.databaseMode());
    QVERIFY(form.singleDay());
    QCOMPARE(form.lastScanMonth(), 0);

    // Tabs: "About" chosen, the two date tabs shown but disabled, no "Log".
    QTabWidget* tabs = w.tabs();
    QCOMPARE(tabs->currentWidget(), w.get<QWidget>("TabItem3"));
    QStringList headers;
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->isTabVisible(i))
            headers << tabs->tabText(i);
    }
    QCOMPARE(headers, (QStringList{"Travel Calendar", "Advanced", "About", "Options"}));
    QVERIFY(!w.tabEnabled("TabItem1"));
    QVERIFY(!w.tabEnabled("TabItem2"));
    QVERIFY(w.tabEnabled("TabItem3"));
    QVERIFY(w.tabEnabled("TabItem7"));

    // Only "Open..." among the file buttons.
    QVERIFY(w.button("btnOpen")->isVisible());
    QVERIFY(w.button("btnOpen")->isEnabled());
    QVERIFY(w.button("btnExportKml")->isHidden());
    QVERIFY(!w.button("btnExportKml")->isEnabled());
    QVERIFY(w.calendar()->isHidden());
    QVERIFY(w.get<QGroupBox>("GroupBox5")->isHidden());
    QVERIFY(w.get<QGroupBox>("GroupBox3")->isHidden());
    QCOMPARE(w.calendar()->selectedDate(), QDate(2020, 11, 16));
    QCOMPARE(w.get<QDateEdit>("dateFrom")->date(), QDate(2020, 11, 16));
    QCOMPARE(w.get<QDateEdit>("dateTo")->date(), QDate(2020, 11, 16));
    QCOMPARE(w.get<QDateEdit>("dateTo")->displayFormat(), QStringLiteral("MMMM d, yyyy"));
    QVERIFY(w.get<QDateEdit>("dateTo")->calendarPopup());
    QVERIFY(w.get<QCheckBox>("cbOneColor")->isChecked());
    QVERIFY(w.get<QCheckBox>("cbOptimize")->isChecked());
    QVERIFY(w.get<QCheckBox>("cbFitTrack")->isChecked());
    QCOMPARE(w.label("lblMapDate")->text(), QStringLiteral("..."));
    QCOMPARE(w.label("lblStats")->text(), QStringLiteral("..."));
    QCOMPARE(w.label("lblMapDate")->font().pixelSize(), 16);

    // The welcome page, loaded from a string.
    QVERIFY(w.browser()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(
        (w.browser()->page()->toPlainText([&](const QString& t) { text = t; }),
         text.contains(QStringLiteral("Copy all such files to your computer"))),
        15000);
    QVERIFY(text.startsWith(QStringLiteral("Drovanta GPS tracks viewer")));
}

void TestApp::controlsByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("text");
    const auto row = [](const char* name, const char* cls, const char* text) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(cls)
                            << QString::fromLatin1(text);
    };
    row("btnOpen", "QPushButton", "Open...");
    row("btnExportKml", "QPushButton", "Export Track to KML");
    row("btnViewDates", "QPushButton", "View selected dates");
    row("GroupBoxFile", "QGroupBox", "DRX History file (*.db)");
    row("GroupBox3", "QGroupBox", "Statistics");
    row("GroupBox5", "QGroupBox", "Month trips");
    row("GroupBox2", "QGroupBox", "Choose dates");
    row("Label1", "QLabel", "From:");
    row("Label2", "QLabel", "To:");
    row("cbOneColor", "QCheckBox", "Use one track color (Red)");
    row("cbOptimize", "QCheckBox", "Optimize long tracks (Save resources)");
    row("cbFitTrack", "QCheckBox", "Fit the map to the track");
    row("lblMapDate", "QLabel", "...");
    row("lblStats", "QLabel", "...");
    row("lblAbout", "QLabel", "");
    row("lblStatus", "QLabel", "");
    row("btnRecent", "QToolButton", "");
    row("LeftSide", "QFrame", "");
    row("TabControl1", "QTabWidget", "");
    row("Calendar1", "QCalendarWidget", "");
    row("daysList", "QListWidget", "");
    row("dateFrom", "QDateEdit", "");
    row("dateTo", "QDateEdit", "");
    row("MemoStats", "QPlainTextEdit", "");
    row("MemoLog", "QPlainTextEdit", "");
    row("WebBrowser", "QWebEngineView", "");
}

void TestApp::controlsByName()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, text);
    Window w;
    QWidget* widget = w.form->findChild<QWidget*>(name);
    QVERIFY(widget);
    QVERIFY(widget->inherits(className.toLatin1()));
    if (text.isEmpty())
        return;
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        QCOMPARE(button->text(), text);
    else if (auto* group = qobject_cast<QGroupBox*>(widget))
        QCOMPARE(group->title(), text);
    else
        QCOMPARE(qobject_cast<QLabel*>(widget)->text(), text);
}

void TestApp::shutDownLeavesPageFile()
{
    QTemporaryDir temp;
    const QByteArray before = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    const QString pageFile = temp.filePath(QStringLiteral("drx.hml"));
    {
        Window w;
        QCOMPARE(w.form->getHtmlFilename(), pageFile);
        QFile file(pageFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("old page");
    }
    // Another program's file of that name survives the window.
    QFile kept(pageFile);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("old page"));
    {
        Window w; // and no file there: nothing to say
    }
    qputenv("TMPDIR", before);
}

// The dialogs a user meets, answered from a timer while they run.
void TestApp::standardDialogs()
{
    const TForm1Dialogs dialogs = TForm1Dialogs::standard();
    QStringList seen;
    const auto answer = [&](std::function<void(QWidget*)> look) {
        QTimer::singleShot(0, [&seen, look] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) {
                seen << QStringLiteral("no dialog");
                return;
            }
            look(modal);
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
        });
    };
    const QString last = path(QStringLiteral("2019.db"));
    answer([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        seen << modal->objectName() << dialog->nameFilters().join(';')
             << QString::number(dialog->fileMode() == QFileDialog::ExistingFile)
             << dialog->selectedFiles().value(0);
    });
    QCOMPARE(dialogs.askOpenFileName(nullptr, last), QString());
    QCOMPARE(seen, (QStringList{"OpenDialog1", "Drovanta 2.xx (*.db)", "1", last}));

    // Given a folder (the one remembered from the last run), it starts there.
    seen.clear();
    answer([&](QWidget* modal) {
        seen << qobject_cast<QFileDialog*>(modal)->directory().absolutePath();
    });
    QCOMPARE(dialogs.askOpenFileName(nullptr, dir_.path()), QString());
    QCOMPARE(seen, QStringList{QDir(dir_.path()).absolutePath()});

    seen.clear();
    answer([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        seen << modal->objectName() << dialog->defaultSuffix()
             << QString::number(dialog->acceptMode() == QFileDialog::AcceptSave)
             << QFileInfo(dialog->selectedFiles().value(0)).fileName()
             << dialog->nameFilters().join(';');
    });
    QCOMPARE(dialogs.askSaveFileName(nullptr, QStringLiteral("2019-05-07-drovanta.kml")),
             QString());
    QCOMPARE(seen, (QStringList{"ExportKMLDialog", "kml", "1", "2019-05-07-drovanta.kml",
                                "KML files (*.kml);GPX files (*.gpx);Trips (CSV) (*.csv)"}));

    // Choosing GPX in the dialog's filter list changes the name's extension,
    // and a name typed without one gets it.
    seen.clear();
    answer([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        seen << dialog->nameFilters().join(';');
        auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        types->setFocus();
        QTest::keyClick(types, Qt::Key_Down);
        seen << dialog->selectedNameFilter() << dialog->defaultSuffix()
             << QFileInfo(dialog->selectedFiles().value(0)).fileName();
        dialog->selectFile(QStringLiteral("trip"));
        seen << QFileInfo(dialog->selectedFiles().value(0)).fileName();
    });
    QCOMPARE(dialogs.askSaveFileName(nullptr, QStringLiteral("2019-05-07-drovanta.kml")),
             QString());
    QCOMPARE(seen, (QStringList{"KML files (*.kml);GPX files (*.gpx);Trips (CSV) (*.csv)",
                                "GPX files (*.gpx)", "gpx",
                                "2019-05-07-drovanta.gpx", "trip.gpx"}));

    seen.clear();
    answer([&](QWidget* modal) { seen << qobject_cast<QMessageBox*>(modal)->text(); });
    dialogs.showMessage(nullptr, QMessageBox::Information, noTrack);
    QCOMPARE(seen, QStringList{noTrack});
}

void TestApp::openingSucceeds()
{
    const QString file = thisMonthFile();
    Window w;
    w.open(file);

    QVERIFY2(w.messages.isEmpty(), qPrintable(w.messages.join('\n')));
    QCOMPARE(w.form->windowTitle(), file);
    QVERIFY(w.memo().startsWith(QStringLiteral("Total: 5 points\n")));
    QVERIFY(w.form->databaseMode());
    QCOMPARE(w.tabs()->currentWidget(), w.get<QWidget>("TabItem1"));
    QVERIFY(w.tabEnabled("TabItem1"));
    QVERIFY(w.tabEnabled("TabItem2"));
    QVERIFY(!w.calendar()->isHidden());
    QVERIFY(!w.button("btnExportKml")->isHidden());
    QVERIFY(w.button("btnExportKml")->isEnabled());

    // The calendar moved to today: its handler ran once inside the opening,
    // then the opening's own scan found the month listed and today's
    // drawing already on its way: today is read once.
    QCOMPARE(w.calendar()->selectedDate(), today_);
    QCOMPARE(w.logCount(QStringLiteral("OpenFile: ") + file), 1);
    QCOMPARE(w.logCountStartingWith(QStringLiteral("Selected month2: ")), 1);
    QCOMPARE(w.logCount(QStringLiteral("Scan current month")), 1);
    QCOMPARE(w.logCount(QStringLiteral("found: 3 records")), 1);
    QCOMPARE(w.form->lastScanMonth(), today_.month());
    QCOMPARE(w.form->lastScanYear(), today_.year());

    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const auto entry = [&](QDate day, int n) {
        return QStringLiteral("%1 %2, points: %3")
            .arg(day.day())
            .arg(english.monthName(day.month()))
            .arg(n);
    };
    QStringList expected = otherDay_ < today_ ? QStringList{entry(otherDay_, 2), entry(today_, 3)}
                                              : QStringList{entry(today_, 3), entry(otherDay_, 2)};
    expected << QStringLiteral("Total: 5 points in %1 %2")
                    .arg(english.standaloneMonthName(today_.month()))
                    .arg(today_.year());
    QCOMPARE(w.dayEntries(), expected);
    // The calendar marks the days with fixes.
    const QDate quietDay(today_.year(), today_.month(), today_.day() == 18 ? 19 : 18);
    QCOMPARE(w.calendar()->dateTextFormat(today_).fontWeight(), int(QFont::Bold));
    QCOMPARE(w.calendar()->dateTextFormat(otherDay_).fontWeight(), int(QFont::Bold));
    QVERIFY(w.calendar()->dateTextFormat(quietDay).fontWeight() != int(QFont::Bold));
    QCOMPARE(w.label("lblMapDate")->text(), QStringLiteral("%1 %2 %3")
                                                .arg(today_.day(), 2, 10, QLatin1Char('0'))
                                                .arg(english.monthName(today_.month()))
                                                .arg(today_.year()));
    QVERIFY2(w.label("lblStats")->text().startsWith(QStringLiteral("Total distance: ")),
             qPrintable(w.label("lblStats")->text()));
    QCOMPARE(w.browser()->url().scheme(), QString::fromLatin1(app::pageScheme));

    // The open dialog offers the file chosen last time.
    w.open(QString());
    QCOMPARE(w.lastOpenNames.last(), file);

    // Opening the same file again lists its month again, from an empty memo.
    // The calendar already shows today, so only the opening's own scan runs
    // and the range view asked for last stays the export's range.
    w.button("btnViewDates")->click();
    w.settle();
    QVERIFY(!w.form->singleDay());
    w.log.clear();
    w.open(file);
    QCOMPARE(w.logCount(QStringLiteral("Scan current month")), 1);
    QCOMPARE(w.logCountStartingWith(QStringLiteral("Selected month2: ")), 0);
    QVERIFY(!w.form->singleDay());
    QVERIFY(w.memo().startsWith(QStringLiteral("Total: 5 points\n")));
    QCOMPARE(w.memo().count(QStringLiteral("Total:")), 1);
}

void TestApp::openingFails_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "missing.db"
                             << "no such file";
    QTest::newRow("folder") << "folder.db"
                            << "folder";
    QTest::newRow("not a database") << "text.db"
                                    << "not a database";
    QTest::newRow("no points table") << "other.db"
                                     << "no such table: points";
}

void TestApp::openingFails()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QDir(dir_.path()).mkpath(QStringLiteral("folder.db"));
    {
        QFile text(path(QStringLiteral("text.db")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("2019-05-01;52.37;4.89\n");
        TrackFile other(path(QStringLiteral("other.db")), QStringLiteral("CREATE TABLE fixes (x)"));
    }
    const QString bad = path(name);
    const QByteArray badBefore = digest(bad);

    // First, with no file open: the window stays in its no-file state.
    Window w;
    const Window::Seen fresh = w.seen();
    w.open(bad);
    QCOMPARE(w.messages.size(), 1);
    QVERIFY2(w.messages[0].contains(bad) && w.messages[0].contains(reason),
             qPrintable(w.messages[0]));
    QVERIFY(w.seen() == fresh);
    QVERIFY(!w.tabEnabled("TabItem1"));
    QCOMPARE(digest(bad), badBefore);
    QCOMPARE(QFile::exists(bad), name != QLatin1String("missing.db"));

    // Then after a good file: everything stays as it was, and the good file
    // is still the one that answers.
    const QString good = thisMonthFile();
    w.open(good);
    QVERIFY(w.messages.size() == 1);
    const Window::Seen opened = w.seen();
    w.open(bad);
    QCOMPARE(w.messages.size(), 2);
    QVERIFY(w.messages[1].contains(bad));
    QVERIFY(w.seen() == opened);

    w.log.clear();
    w.calendar()->setSelectedDate(otherDay_);
    w.settle();
    QCOMPARE(w.messages.size(), 2);
    QCOMPARE(w.logCount(QStringLiteral("found: 2 records")), 1);
    QVERIFY(w.memo().endsWith(QStringLiteral("found: 2 points")));
    QVERIFY(w.button("btnExportKml")->isEnabled());
}

void TestApp::cancelledOpenChangesNothing()
{
    Window w;
    w.open(thisMonthFile());
    const Window::Seen opened = w.seen();
    w.log.clear();
    w.open(QString());
    QVERIFY(w.seen() == opened);
    QVERIFY(w.log.isEmpty());
    QVERIFY(w.messages.isEmpty());
}

void TestApp::openedFileButTodayFails_data()
{
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no stamp column")
        << "CREATE TABLE points (id INTEGER PRIMARY KEY, speedMS REAL, latitude REAL, "
           "longitude REAL)"
        << "stamp";
    QTest::newRow("NULL latitude today")
        << QString::fromLatin1(testsupport::pointsSchema) << "latitude";
}

// The file opens and can be browsed even when today cannot be listed or drawn.
void TestApp::openedFileButTodayFails()
{
    QFETCH(QString, schema);
    QFETCH(QString, reason);
    const QString file = path(QStringLiteral("broken-%1.db").arg(QTest::currentDataTag()));
    {
        TrackFile track(file, schema);
        if (schema.contains(QLatin1String("stamp"))) {
            qint64 id = 1;
            addDrive(track, id, today_, 9, 2);
            track.insert(QStringLiteral("id, stamp, speedMS, latitude, longitude"),
                         {77, utcStamp(today_.year(), today_.month(), today_.day(), 11), 1.0,
                          QVariant(), 4.89});
        } else {
            track.exec(QStringLiteral("INSERT INTO points VALUES (1, 1, 52.3, 4.8)"));
        }
    }
    Window w;
    w.open(file);
    QCOMPARE(w.messages.size(), 1); // one failure, one message
    QVERIFY2(w.messages[0].contains(reason), qPrintable(w.messages[0]));
    QVERIFY(w.form->databaseMode());
    QCOMPARE(w.tabs()->currentWidget(), w.get<QWidget>("TabItem1"));
    QCOMPARE(w.form->windowTitle(), file);
    QVERIFY(w.memo().startsWith(QStringLiteral("Total: ")));
    if (reason == QLatin1String("latitude")) {
        QVERIFY(w.messages[0].contains(QStringLiteral("77")));
        QCOMPARE(w.dayEntries().size(), 2); // the listing itself worked
        QVERIFY(w.button("btnExportKml")->isEnabled());
    } else {
        // A month that could not be listed is tried again at the next pick.
        QCOMPARE(w.form->lastScanMonth(), -1);
        w.log.clear();
        w.calendar()->setSelectedDate(otherDay_);
        w.settle();
        QCOMPARE(w.logCount(QStringLiteral("Scan current month")), 1);
        QCOMPARE(w.messages.size(), 2);
    }
}

void TestApp::droppedFileOpens_data()
{
    QTest::addColumn<bool>("onMap");
    QTest::newRow("on the left panel") << false;
    QTest::newRow("on the map") << true; // not opened by the browser as a page
}

void TestApp::droppedFileOpens()
{
    QFETCH(bool, onMap);
    const QString file = thisMonthFile();
    Window w;
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    QWidget* target = w.get<QWidget>("LeftSide");
    if (onMap) {
        QTRY_VERIFY(w.browser()->focusProxy());
        target = w.browser()->focusProxy();
    }
    const auto drop = [&](const QString& dropped) {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(dropped)});
        const QPoint at(20, 20);
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(target, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent dropEvent(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(target, &dropEvent);
        return dropEvent.isAccepted();
    };
    QVERIFY(!drop(path(QStringLiteral("notes.txt"))));
    QVERIFY(drop(file));
    QTRY_VERIFY(w.form->databaseMode());
    w.settle();
    QCOMPARE(w.form->windowTitle(), file);
    QVERIFY(w.memo().startsWith(QStringLiteral("Total: 5 points")));
    QCOMPARE(w.browser()->url().scheme(), QString::fromLatin1(app::pageScheme));
}

// A real click on another day of the listed month: the handler runs twice
// (the date changed, the day was clicked), the day is read once, through the
// day index, and the month is not listed again.
void TestApp::clickOnAnotherDay()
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

void TestApp::monthOfAnotherYear()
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
void TestApp::monthButtonKeepsTheDay()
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

// A file without fixes this month opens on its last day with fixes, and
// offers its whole span on the "Advanced" tab.
void TestApp::opensOnTheData()
{
    const QString file = path(QStringLiteral("older-year.db"));
    {
        TrackFile track(file);
        qint64 id = 1;
        addDrive(track, id, QDate(2023, 3, 10), 9, 2);
        addDrive(track, id, QDate(2023, 11, 29), 23, 3);
    }
    Window w;
    w.open(file);
    QVERIFY2(w.messages.isEmpty(), qPrintable(w.messages.join('\n')));
    QCOMPARE(w.calendar()->selectedDate(), QDate(2023, 11, 29));
    QCOMPARE(w.get<QDateEdit>("dateFrom")->date(), QDate(2023, 3, 10));
    QCOMPARE(w.get<QDateEdit>("dateTo")->date(), QDate(2023, 11, 29));
    QCOMPARE(w.dayEntries(), (QStringList{"29 November, points: 3",
                                                 "Total: 3 points in November 2023"}));
    QCOMPARE(w.label("lblMapDate")->text(), QStringLiteral("29 November 2023"));
    QCOMPARE(w.logCount(QStringLiteral("found: 3 records")), 1);
    QVERIFY(w.button("btnExportKml")->isEnabled());
    // The range offered holds every fix of the file.
    w.button("btnViewDates")->click();
    w.settle();
    QVERIFY(w.memo().endsWith(QStringLiteral("found: 5 points")));
}

// A day picked while a long drawing runs is answered at once; the drawing
// stops, and its page, figures and counts never reach the screen.
void TestApp::clickDuringLongDrawing()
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

void TestApp::viewSelectedDates_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<int>("found");
    QTest::newRow("1 to 3 May") << QDate(2019, 5, 1) << QDate(2019, 5, 3) << 2 + 3 + 4;
    QTest::newRow("equal dates") << QDate(2019, 5, 3) << QDate(2019, 5, 3) << 4;
    QTest::newRow("nothing in the range") << QDate(2019, 6, 1) << QDate(2019, 6, 30) << 0;
}

void TestApp::viewSelectedDates()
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

void TestApp::toFollowsFrom()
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

void TestApp::regionalSettings_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("selfTest");
    QTest::addColumn<QStringList>("days");
    QTest::addColumn<QString>("mapDate");
    QTest::addColumn<QString>("stats");
    QTest::newRow("English")
        << QLocale(QLocale::English, QLocale::UnitedStates) << "2004.53"
        << QStringList{"5 December, points: 4", "Total: 4 points in December 2020"}
        << "05 December 2020"
        << "Total distance: 0 km, Max speed: 108.00 km/h Avr speed: 72.00 km/h";
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << "2004,53"
                            << QStringList{"5 Dezember, points: 4",
                                           "Total: 4 points in Dezember 2020"}
                            << "05 Dezember 2020"
                            << "Total distance: 0 km, Max speed: 108,00 km/h Avr speed: 72,00 km/h";
    QTest::newRow("Russian")
        << QLocale(QLocale::Russian, QLocale::Russia) << "2004,53"
        << QStringList{"5 декабря, points: 4", "Total: 4 points in декабрь 2020"}
        << "05 декабря 2020"
        << "Total distance: 0 km, Max speed: 108,00 km/h Avr speed: 72,00 km/h";
}

void TestApp::regionalSettings()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, selfTest);
    QFETCH(QStringList, days);
    QFETCH(QString, mapDate);
    QFETCH(QString, stats);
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
}

void TestApp::drawingFailsOnBadRow()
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

void TestApp::exportCancelledWritesNothing()
{
    Window w;
    w.open(thisMonthFile());
    const auto kmlFiles = [&] {
        return QDir(dir_.path()).entryList({"*.kml"}) + QDir::current().entryList({"*.kml"});
    };
    w.log.clear();
    w.saveAnswer.clear();
    w.button("btnExportKml")->click();
    w.settle();
    QCOMPARE(w.proposedNames,
             QStringList{today_.toString(QStringLiteral("yyyy-MM-dd")) + "-drovanta.kml"});
    // The day index knows the day has fixes: the dialog came at once, and
    // with no name chosen nothing was read.
    QCOMPARE(w.log, (QStringList{QStringLiteral("export day to KML"),
                                 QStringLiteral("export to KML")}));
    QVERIFY(w.messages.isEmpty());
    QVERIFY(kmlFiles().isEmpty());
    // A second export after a cancelled one works the same way.
    w.button("btnExportKml")->click();
    w.settle();
    QCOMPARE(w.proposedNames.size(), 2);
    QVERIFY(kmlFiles().isEmpty());
}

void TestApp::exportWritesTheRange()
{
    const QString file = path(QStringLiteral("export.db"));
    {
        TrackFile track(file);
        qint64 id = 1;
        addDrive(track, id, QDate(2019, 5, 1), 10, 3);
        addDrive(track, id, QDate(2019, 5, 2), 10, 4);
        addDrive(track, id, QDate(2019, 5, 7), 10, 2);
    }
    QTemporaryDir out;
    Window w;
    w.open(file);
    w.calendar()->setSelectedDate(QDate(2019, 5, 7));
    w.settle();
    w.get<QDateEdit>("dateTo")->setDate(QDate(2019, 5, 2));
    w.get<QDateEdit>("dateFrom")->setDate(QDate(2019, 5, 1));
    w.button("btnViewDates")->click();
    w.settle();
    w.log.clear();
    w.saveAnswer = out.filePath(QStringLiteral("range.kml"));
    w.button("btnExportKml")->click();
    w.settle();
    QVERIFY2(w.messages.isEmpty(), qPrintable(w.messages.join('\n')));
    // The range of the date edits, both days included, and named after them
    // rather than after the calendar's day.
    QCOMPARE(w.log.value(2),
             indexedRowsQuery(file, store::dateRange(QDate(2019, 5, 1), QDate(2019, 5, 2))));
    QCOMPARE(w.log.value(3), QStringLiteral("found: 7 records"));
    QCOMPARE(w.proposedNames, QStringList{QStringLiteral("2019-05-01_2019-05-02-drovanta.kml")});
    // The dialog came before anything was read.
    QCOMPARE(w.logAtSaveDialog, 2);
    QFile saved(w.saveAnswer);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    QVERIFY(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    QVERIFY(bytes.endsWith("</kml>\r\n"));
    QCOMPARE(bytes.count(",52.37"), 7); // every fix, the first included
    QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{QStringLiteral("range.kml")});

    // The status says where the file went, and its link shows the folder.
    QLabel* status = w.label("lblStatus");
    QVERIFY(!status->isHidden());
    QVERIFY2(status->text().contains(w.saveAnswer.toHtmlEscaped()), qPrintable(status->text()));
    QVERIFY(status->text().contains(QStringLiteral(">Show in folder</a>")));
    const QRegularExpression href(QStringLiteral("href=\"([^\"]+)\""));
    emit status->linkActivated(href.match(status->text()).captured(1));
    QCOMPARE(w.shownFolders, QStringList{out.path()});

    // Fields edited since the drawing change neither what is exported nor
    // what F5 draws again: both take the range on the map.
    w.get<QDateEdit>("dateTo")->setDate(QDate(2019, 5, 7));
    w.saveAnswer.clear();
    w.button("btnExportKml")->click();
    w.settle();
    QCOMPARE(w.proposedNames.last(), QStringLiteral("2019-05-01_2019-05-02-drovanta.kml"));
    w.log.clear();
    w.form->drawAgain();
    w.settle();
    QVERIFY2(w.log.contains(indexedRowsQuery(
                 file, store::dateRange(QDate(2019, 5, 1), QDate(2019, 5, 2)))),
             qPrintable(w.log.join('\n')));

    // A day picked in the calendar is named after that day again.
    w.calendar()->setSelectedDate(QDate(2019, 5, 1));
    w.saveAnswer.clear();
    w.button("btnExportKml")->click();
    QCOMPARE(w.proposedNames.last(), QStringLiteral("2019-05-01-drovanta.kml"));
    // The first proposal is in the user's documents, the next one in the
    // folder of the last export.
    QCOMPARE(w.proposedFolders.first(),
             QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    QCOMPARE(w.proposedFolders.last(), out.path());
}

void TestApp::exportWritesGpx()
{
    const QString file = path(QStringLiteral("gpx.db"));
    {
        TrackFile track(file);
        qint64 id = 1;
        addDrive(track, id, QDate(2019, 5, 1), 10, 3);
        addDrive(track, id, QDate(2019, 5, 1), 14, 2, 52.5); // after a gap
        addDrive(track, id, QDate(2019, 5, 2), 10, 4);
    }
    QTemporaryDir out;
    Window w;
    w.open(file);
    w.calendar()->setSelectedDate(QDate(2019, 5, 1));
    w.settle();
    w.log.clear();
    w.saveAnswer = out.filePath(QStringLiteral("day.GPX"));
    w.button("btnExportKml")->click();
    w.settle();
    QVERIFY2(w.messages.isEmpty(), qPrintable(w.messages.join('\n')));
    // The day index knows the day has fixes: the dialog came first, then
    // the rows were read once, for the GPX document.
    QCOMPARE(w.logAtSaveDialog, 2);
    const QString query = indexedRowsQuery(file, store::dayRange(QDate(2019, 5, 1)));
    QCOMPARE(w.log.mid(2), (QStringList{QStringLiteral("export to GPX"), query,
                                        QStringLiteral("found: 5 records")}));
    // The bytes of the command-line tool, nothing else in the folder.
    QByteArray expected;
    {
        const store::Database db = store::Database::open(file);
        gpx::writeDocument(db, store::dayRange(QDate(2019, 5, 1)),
                           [&](const char* data, qsizetype size) { expected.append(data, size); },
                           {});
    }
    QFile saved(w.saveAnswer);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    QCOMPARE(bytes, expected);
    QCOMPARE(bytes.count("<trkpt "), 5);
    QCOMPARE(bytes.count("<trkseg>"), 2);
    QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{QStringLiteral("day.GPX")});
}

void TestApp::exportEmptyRange()
{
    Window w;
    w.open(thisMonthFile());
    QVERIFY(w.button("btnExportKml")->isEnabled());
    // The range of the date edits holds nothing.
    w.get<QDateEdit>("dateTo")->setDate(QDate(2001, 1, 1));
    w.get<QDateEdit>("dateFrom")->setDate(QDate(2001, 1, 1));
    w.button("btnViewDates")->click();
    w.settle();
    QVERIFY(!w.button("btnExportKml")->isEnabled());
    w.log.clear();
    w.form->btnExportKmlClick(); // the button is disabled; the handler alone
    w.settle();
    QCOMPARE(w.messages, QStringList{noTrack});
    QVERIFY(w.proposedNames.isEmpty());
    QCOMPARE(w.log.last(), QStringLiteral("found: 0 records"));
    QVERIFY(!w.button("btnExportKml")->isEnabled());
}

void TestApp::exportUnwritableTarget_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("existing");
    QTest::newRow("missing folder") << "no/such/folder/day.kml" << false;
    QTest::newRow("a folder") << "folder.kml" << true;
    QTest::newRow("read-only folder") << "locked/day.kml" << true;
    QTest::newRow("the open track file") << "track.db" << true;
    QTest::newRow("no room left while writing") << "full/day.kml" << true;
    QTest::newRow("no room left while writing GPX") << "full/day.gpx" << true;
}

void TestApp::exportUnwritableTarget()
{
    QFETCH(QString, target);
    QFETCH(bool, existing);
    QTemporaryDir out;
    QDir(out.path()).mkpath(QStringLiteral("folder.kml"));
    QDir(out.path()).mkpath(QStringLiteral("locked"));
    const QString full = out.filePath(target);
    if (target.startsWith(QLatin1String("locked"))) {
        QFile old(full);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an older export");
        old.close();
        QFile::setPermissions(out.filePath(QStringLiteral("locked")),
                              QFile::ReadOwner | QFile::ExeOwner);
        if (QFileInfo(out.filePath(QStringLiteral("locked"))).isWritable())
            QSKIP("running as a user who may write into read-only folders");
    }
    // An earlier export in place, for the cases that must not replace it.
    if (target.startsWith(QLatin1String("full/"))) {
        QDir(out.path()).mkpath(QStringLiteral("full"));
        QFile old(full);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an older export");
    }
    const bool ontoTrack = target.endsWith(QLatin1String(".db"));
    if (ontoTrack)
        QVERIFY(QFile::copy(thisMonthFile(), full));
    const auto listing = [&] {
        QStringList files;
        for (const QString& name : {QStringLiteral("."), QStringLiteral("locked"),
                                    QStringLiteral("folder.kml"), QStringLiteral("full")})
            files << QDir(out.filePath(name))
                         .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        return files;
    };
    const QStringList before = listing();
    const QByteArray contentBefore = digest(full);

    Window w;
    w.open(ontoTrack ? full : thisMonthFile());
    QVERIFY(w.form->databaseMode());
    w.saveAnswer = full;
    if (target.startsWith(QLatin1String("full/"))) {
        // Files of this process may grow to 512 bytes while the button runs:
        // the document is larger, so writing it fails part-way.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit before{};
        getrlimit(RLIMIT_FSIZE, &before);
        rlimit small = before;
        small.rlim_cur = 512;
        setrlimit(RLIMIT_FSIZE, &small);
        w.button("btnExportKml")->click();
        w.settle();
        setrlimit(RLIMIT_FSIZE, &before);
    } else {
        w.button("btnExportKml")->click();
        w.settle();
    }
    QCOMPARE(w.messages.size(), 1);
    QVERIFY2(w.messages[0].contains(full), qPrintable(w.messages[0]));
    QCOMPARE(listing(), before);
    QCOMPARE(QFileInfo::exists(full), existing);
    QCOMPARE(digest(full), contentBefore);
    QFile::setPermissions(out.filePath(QStringLiteral("locked")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A page of several megabytes reaches the browser whole: every addLine call
// of it runs. Without a network the page's Leaflet cannot load, so a small
// stand-in counts the polylines.
void TestApp::largePageDrawsEverySegment()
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

    int polylines = -1; // before the window, which may answer while it goes
    Window w;
    w.get<QCheckBox>("cbOptimize")->setChecked(false);
    w.browser()->page()->scripts().insert(testsupport::countingLeaflet());
    w.form->show();
    QSignalSpy loaded(w.browser()->page(), &QWebEnginePage::loadFinished);
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 20000); // the welcome page
    w.open(file);
    QVERIFY2(w.messages.isEmpty(), qPrintable(w.messages.join('\n')));
    QCOMPARE(w.logCount(QStringLiteral("total points on map: %1").arg(drawing.segments)), 1);
    QCOMPARE(w.browser()->url().scheme(), QString::fromLatin1(app::pageScheme));

    QTRY_COMPARE_WITH_TIMEOUT(
        (w.browser()->page()->runJavaScript(
             QStringLiteral("window.polylines === undefined ? -1 : window.polylines"),
             [&](const QVariant& v) { polylines = v.toInt(); }),
         polylines),
        drawing.segments, 60000);
}

// Without the script library (no network here, and every outside request
// refused) the page would stay an empty white area: the window says why.
void TestApp::unreachableMapLibraryIsExplained()
{
    struct RefuseOutside : QWebEngineUrlRequestInterceptor {
        void interceptRequest(QWebEngineUrlRequestInfo& info) override
        {
            if (info.requestUrl().scheme() != QLatin1String(app::pageScheme))
                info.block(true);
        }
    } refuseOutside;
    bool shown = false; // before the window, which may answer while it goes
    Window w;
    w.browser()->page()->profile()->setUrlRequestInterceptor(&refuseOutside);
    w.form->show();
    w.open(thisMonthFile());
    QVERIFY2(w.messages.isEmpty(), qPrintable(w.messages.join('\n')));
    QTRY_VERIFY_WITH_TIMEOUT(
        (w.browser()->page()->runJavaScript(
             QStringLiteral("document.getElementById('map-unavailable') !== null"),
             [&](const QVariant& v) { shown = v.toBool(); }),
         shown),
        30000);
    w.browser()->page()->profile()->setUrlRequestInterceptor(nullptr);
}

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

// With every network request refused the map still draws: the page's own
// Leaflet, from the shipped copy that passed the page's integrity check,
// holds every segment and both end markers, and no note covers it.
void TestApp::mapDrawsOffline()
{
    QVariant layers, note, fitted; // before the window, which may answer while it goes
    Window w;
    auto* assets = new CountingAssets(w.form.get());
    replaceAssets(w.browser()->page()->profile(), assets);
    w.form->show();
    w.open(thisMonthFile());
    QVERIFY2(w.messages.isEmpty(), qPrintable(w.messages.join('\n')));
    QCOMPARE(w.logCount(QStringLiteral("total points on map: 2")), 1);
    layers = w.evaluate(drawnLayers);
    QCOMPARE(layers.toString(), QStringLiteral("2 2"));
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
    fitted = w.evaluate(QStringLiteral(R"(
        (function () {
            var drawn = L.latLngBounds([]);
            mymap.eachLayer(function (l) { if (l instanceof L.Polyline) drawn.extend(l.getBounds()); });
            return mymap.getBounds().contains(drawn) && mymap.getZoom() > 13;
        })())"));
    QVERIFY2(fitted.toBool(), qPrintable(w.evaluate(QStringLiteral("JSON.stringify([mymap.getBounds(), mymap.getZoom(), mymap.getSize()])")).toString()));
    note = w.evaluate(QStringLiteral("document.getElementById('map-unavailable') === null"));
    QVERIFY(note.toBool());
}

// The integrity check runs on the shipped bytes: a copy changed by one
// character is refused by the browser, and the page says its library could
// not be had.
void TestApp::tamperedLibraryIsRefused()
{
    QTemporaryDir copy;
    QVERIFY(copyShippedLibrary(copy.path(), true));
    QVariant shown, leaflet;
    Window w;
    auto* assets = new CountingAssets(w.form.get(), copy.path());
    replaceAssets(w.browser()->page()->profile(), assets);
    w.form->show();
    w.open(thisMonthFile());
    QVERIFY2(w.messages.isEmpty(), qPrintable(w.messages.join('\n')));
    shown = w.evaluate(
        QStringLiteral("document.getElementById('map-unavailable') !== null || null"));
    QVERIFY(shown.toBool());
    QVERIFY(assets->asked.contains(
        QStringLiteral("drovanta-assets://unpkg.com/leaflet@1.7.1/dist/leaflet.js")));
    leaflet = w.evaluate(QStringLiteral("typeof L"));
    QCOMPARE(leaflet.toString(), QStringLiteral("undefined"));

    // The same copy untampered draws.
    QTemporaryDir good;
    QVERIFY(copyShippedLibrary(good.path(), false));
    auto* goodAssets = new CountingAssets(w.form.get(), good.path());
    replaceAssets(w.browser()->page()->profile(), goodAssets);
    w.calendar()->setSelectedDate(otherDay_);
    w.settle();
    QCOMPARE(w.evaluate(drawnLayers).toString(), QStringLiteral("1 2"));
}

void TestApp::tileRequestsSayWhoAsks_data()
{
    QTest::addColumn<testsupport::TileServer::Scheme>("scheme");
    QTest::newRow("https: the home page, if any, as Referer") << testsupport::TileServer::Scheme::Https;
    QTest::newRow("http: no Referer, tiles cached") << testsupport::TileServer::Scheme::Http;
}

// Tile requests name the program and its version, over https with its home
// page as Referer; tiles are kept in the cache folder, the pages never are.
void TestApp::tileRequestsSayWhoAsks()
{
    QFETCH(testsupport::TileServer::Scheme, scheme);
    const bool https = scheme == testsupport::TileServer::Scheme::Https;
    testsupport::TileServer tiles(scheme);
    QVERIFY(tiles.listening());
    qputenv("DROVANTA_TILE_URL", tiles.urlTemplate().toUtf8());
    QVariant loaded;
    QString cachePath;
    {
        Window w;
        qunsetenv("DROVANTA_TILE_URL");
        w.form->show();
        w.open(thisMonthFile());
        QVERIFY2(w.messages.isEmpty(), qPrintable(w.messages.join('\n')));
        // Once the tiles are shown, they are in the cache.
        loaded = w.evaluate(QStringLiteral(R"(
            (function () {
                var shown = document.querySelectorAll('.leaflet-tile-loaded');
                return shown.length >= 4 ? shown.length : null;
            })())"));
        QVERIFY(loaded.toInt() >= 4);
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
    for (QDirIterator file(offline->path(), QDir::Files | QDir::Hidden,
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
void TestApp::oneCacheFolderPerProcess()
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

// Drawing a day fills the chart below the map; the pointer over a fix marks
// it on the map, a click centres the map on it, leaving the chart takes the
// mark away. A stand-in for Leaflet answers the page's calls; the page
// functions are watched by wrapping them.
void TestApp::speedChartFollowsTheMap()
{
    Window w;
    w.browser()->page()->scripts().insert(testsupport::countingLeaflet());
    w.form->show();
    auto* chart = w.get<app::SpeedChart>("SpeedChart");
    QVERIFY(chart->isVisible());
    QCOMPARE(chart->profile().rows, 0);
    QSignalSpy loaded(w.browser()->page(), &QWebEnginePage::loadFinished);
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 20000); // the welcome page
    loaded.clear();
    w.open(thisMonthFile());
    QVERIFY2(w.messages.isEmpty(), qPrintable(w.messages.join('\n')));
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 20000);

    // Today's three fixes at 10:00, 36 km/h.
    const map::SpeedProfile& profile = chart->profile();
    QCOMPARE(profile.rows, 3);
    // Its columns go to the quarter hour that holds them.
    const qint64 first = utcStamp(today_.year(), today_.month(), today_.day(), 10);
    QCOMPARE(profile.range, (store::StampRange{first, first + 15 * 60 * 1000}));
    QCOMPARE(profile.maxSpeedMS, 10.0);
    qsizetype charted = 0;
    for (const map::ProfileColumn& column : profile.columns)
        charted += column.fixes;
    QCOMPARE(charted, 3);
    QCOMPARE(profile.columns[size_t(profile.columnOf(first))].fixes, 1);

    // The page's answer to script (invalid when it gives none in time).
    const auto inPage = [&](const QString& script) {
        const auto answer = std::make_shared<QVariant>();
        w.browser()->page()->runJavaScript(script, [answer](const QVariant& v) { *answer = v; });
        return QTest::qWaitFor([&] { return answer->isValid(); }, 10000) ? *answer : QVariant();
    };
    QCOMPARE(inPage(QStringLiteral(R"(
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
    const auto calls = [&] { return inPage(QStringLiteral("window.calls.join('; ')")).toString(); };

    const int y = chart->plotArea().center().y();
    const int x = chart->xOf(first);
    QTest::mouseMove(chart, QPoint(x, y));
    QTRY_COMPARE(calls(), QStringLiteral("showFix(52.37, 4.89)"));
    // Nothing was recorded at 03:00, far from the fixes: the mark goes.
    QTest::mouseMove(chart, QPoint(chart->xOf(first - 7 * 3600 * 1000), y));
    QTRY_COMPARE(calls(), QStringLiteral("showFix(52.37, 4.89); hideFix()"));
    QTest::mouseClick(chart, Qt::LeftButton, {}, QPoint(x + 2, y));
    // centreOnFix marks the fix through showFix.
    QTRY_COMPARE(calls(), QStringLiteral("showFix(52.37, 4.89); hideFix(); "
                                         "centreOnFix(52.37, 4.89); showFix(52.37, 4.89)"));
}

// The chart is hidden from the Options tab, and stays so in the next window.
void TestApp::speedChartCanBeHidden()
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

// From after To: said so, nothing drawn, the map and its headings as they
// were (an empty range would read as "no track" on days that have one).
void TestApp::fromAfterToKeepsTheMap()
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

void TestApp::exportAddsTheExtension_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");
    QTest::newRow("no extension") << "trip"
                                  << "trip.kml";
    QTest::newRow("with .kml") << "trip.kml"
                               << "trip.kml";
    QTest::newRow("a trailing dot") << "trip."
                                    << "trip.kml";
    QTest::newRow("another extension") << "trip.xml"
                                       << "trip.xml";
    QTest::newRow("GPX") << "trip.gpx"
                         << "trip.gpx";
}

// A name typed in the save dialog without an extension gets ".kml", also
// where the desktop's own dialog does not add it.
void TestApp::exportAddsTheExtension()
{
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    QTemporaryDir out;
    Window w;
    w.open(thisMonthFile());
    w.saveAnswer = out.filePath(typed);
    w.button("btnExportKml")->click();
    w.settle();
    QVERIFY2(w.messages.isEmpty(), qPrintable(w.messages.join('\n')));
    QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{saved});
    QVERIFY(w.label("lblStatus")->text().contains(out.filePath(saved)));
}

// The range fields start at the file's first and last day, not at a fixed
// date of long ago.
void TestApp::rangeStartsAtTheFilesDays()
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
void TestApp::typedYearsAndArrowKeys()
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
    QTRY_VERIFY(dateTo->hasFocus());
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

// What one run leaves for the next: the options, the window's place, the
// open dialog's folder and the recent files; a start opens nothing by itself.
void TestApp::settingsRoundTrip()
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

// The keys of the window's habits, and the calendar's own keys beside them.
void TestApp::shortcuts()
{
    Window w;
    w.form->show();
    w.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    // Before a file is open only Ctrl+O does anything.
    QTest::keyClick(w.form.get(), Qt::Key_E, Qt::ControlModifier);
    QTest::keyClick(w.form.get(), Qt::Key_F5);
    QVERIFY(w.proposedNames.isEmpty());
    QVERIFY(w.log.filter(QStringLiteral("SELECT")).isEmpty());
    w.openAnswer = thisMonthFile();
    QTest::keyClick(w.form.get(), Qt::Key_O, Qt::ControlModifier);
    w.settle();
    QCOMPARE(w.lastOpenNames.size(), 1);
    QVERIFY(w.form->databaseMode());

    QTest::keyClick(w.form.get(), Qt::Key_E, Qt::ControlModifier);
    w.settle();
    QCOMPARE(w.proposedNames.size(), 1);

    // F5 reads the day again from the file, its month too.
    w.log.clear();
    QTest::keyClick(w.form.get(), Qt::Key_F5);
    w.settle();
    QCOMPARE(w.logCount(QStringLiteral("Scan current month")), 1);
    QCOMPARE(w.logCount(indexedRowsQuery(thisMonthFile(), store::dayRange(today_))), 1);
    // and the range, after a range was viewed.
    w.button("btnViewDates")->click();
    w.settle();
    w.log.clear();
    QTest::keyClick(w.form.get(), Qt::Key_F5);
    w.settle();
    QCOMPARE(w.log.filter(QStringLiteral("SELECT")).value(0),
             indexedRowsQuery(thisMonthFile(),
                              store::dateRange(w.get<QDateEdit>("dateFrom")->date(),
                                               w.get<QDateEdit>("dateTo")->date())));

    // The calendar's keys still move days and months.
    w.tabs()->setCurrentWidget(w.get<QWidget>("TabItem1"));
    w.calendar()->setSelectedDate(QDate(2024, 1, 31));
    auto* view =
        w.calendar()->findChild<QAbstractItemView*>(QStringLiteral("qt_calendar_calendarview"));
    view->setFocus();
    QTRY_VERIFY(view->hasFocus());
    QTest::keyClick(view, Qt::Key_Left);
    QCOMPARE(w.calendar()->selectedDate(), QDate(2024, 1, 30));
    QTest::keyClick(view, Qt::Key_PageDown);
    w.settle();
    QCOMPARE(w.calendar()->selectedDate(), QDate(2024, 2, 29));
    QCOMPARE(w.label("lblMapDate")->text(), QStringLiteral("29 February 2024"));

    QTest::keyClick(w.form.get(), Qt::Key_Q, Qt::ControlModifier);
    QTRY_VERIFY(!w.form->isVisible());
}

void TestApp::badFileAtStart_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("missing") << "nothere.db";
    QTest::newRow("not a database") << "notes.db";
}

// drovanta-viewer BADFILE: the message, then the calendar tab with empty
// headings; no "..." and no jump to "About".
void TestApp::badFileAtStart()
{
    QFETCH(QString, name);
    const QString bad = path(name);
    if (name == QLatin1String("notes.db")) {
        QFile notes(bad);
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("not a track file\n");
    }
    Window w;
    w.form->startWithFile(bad);
    w.form->show();
    QTRY_COMPARE(w.messages.size(), 1);
    QVERIFY(w.messages[0].contains(bad));
    QCOMPARE(w.tabs()->currentWidget(), w.get<QWidget>("TabItem1"));
    QCOMPARE(w.label("lblMapDate")->text(), QString());
    QCOMPARE(w.label("lblStats")->text(), QString());
    QVERIFY(!w.form->databaseMode());
    // A good file opened afterwards works as ever.
    w.open(thisMonthFile());
    QVERIFY(w.form->databaseMode());
    QVERIFY(!w.label("lblMapDate")->text().isEmpty());
}

// The window groups the thousands of a long distance; the command line
// keeps plain digits (the map tests hold that side).
void TestApp::thousandsGrouped()
{
    const QString file = path(QStringLiteral("far.db"));
    {
        TrackFile track(file);
        const qint64 start = utcStamp(2022, 3, 1, 9);
        track.add(1, start, 10, 52.37, 4.89);         // Amsterdam
        track.add(2, start + 1000, 10, 40.71, -74.0); // New York
    }
    Window w;
    w.open(file);
    w.calendar()->setSelectedDate(QDate(2022, 3, 1));
    QVERIFY2(w.label("lblStats")->text().startsWith(QStringLiteral("Total distance: 5,8")),
             qPrintable(w.label("lblStats")->text()));
    Window german(QLocale(QLocale::German, QLocale::Germany));
    german.open(file);
    german.calendar()->setSelectedDate(QDate(2022, 3, 1));
    QVERIFY2(german.label("lblStats")->text().startsWith(QStringLiteral("Total distance: 5.8")),
             qPrintable(german.label("lblStats")->text()));
}

void TestApp::aboutTab()
{
    Window w;
    const QString about = w.label("lblAbout")->text();
    for (const QString& part :
         {QStringLiteral("Version ") + app::programVersion(),
          QStringLiteral("Qt ") + QString::fromLatin1(qVersion()),
          QStringLiteral("SQLite ") + store::sqliteVersion(), QStringLiteral("Leaflet"),
          QStringLiteral("BSD 2-Clause"), QStringLiteral("OpenStreetMap contributors"),
          QStringLiteral("Open Database License (ODbL)")})
        QVERIFY2(about.contains(part), qPrintable(part));
    QVERIFY(store::sqliteVersion().startsWith(QLatin1String("3.")));
    QCOMPARE(app::programVersion(), QStringLiteral(PROJECT_VERSION));
    // No made-up addresses anywhere in the window.
    for (const QLabel* label : w.form->findChildren<QLabel*>())
        QVERIFY2(!label->text().contains(QLatin1String(".example")), qPrintable(label->text()));
}

// An unticked check box must stand out from the slate panel as clearly as a
// ticked one: Fusion's own frame all but vanished there.
// With the debug log asked for, the "Log" tab shows it as it is written,
// and the statistics memo above it.
void TestApp::debugLogTab()
{
    Window w;
    QTabWidget* tabs = w.tabs();
    const int logTab = tabs->indexOf(w.get<QWidget>("TabItemLog"));
    QVERIFY(!tabs->isTabVisible(logTab));
    w.form->showDebugLog();
    QVERIFY(tabs->isTabVisible(logTab));
    QVERIFY(!w.get<QGroupBox>("GroupBox3")->isHidden());
    const QString file = path(QStringLiteral("logtab.db"));
    {
        TrackFile track(file);
        qint64 id = 1;
        addDrive(track, id, QDate(2019, 5, 1), 10, 3);
    }
    w.open(file);
    const QString shown = w.get<QPlainTextEdit>("MemoLog")->toPlainText();
    QVERIFY2(shown.contains(QStringLiteral("OpenFile: ") + file), qPrintable(shown));
    QCOMPARE(shown, w.log.mid(2).join(QLatin1Char('\n')));
    QVERIFY(w.memo().startsWith(QStringLiteral("Total: 3 points")));
}

void TestApp::listsShowTheirRows_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("as it opens") << QSize(959, 647);
    QTest::newRow("a 1366 x 768 screen") << QSize(1366, 768 - 60);
}

// The month's days and the day's trips show without scrolling, eight and four
// of them at least; the figures stay one line, whole in the tooltip when cut.
void TestApp::listsShowTheirRows()
{
    QFETCH(QSize, size);
    const QString file = path(QStringLiteral("rows.db"));
    if (!QFile::exists(file)) {
        TrackFile track(file);
        qint64 id = 1;
        for (int day = 1; day <= 10; ++day)
            addDrive(track, id, QDate(2019, 5, day), 8, 60);
        for (int hour : {10, 12, 14, 16})
            addDrive(track, id, QDate(2019, 5, 10), hour, 60);
    }
    Window w;
    w.form->resize(size);
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    w.open(file);
    w.calendar()->setSelectedDate(QDate(2019, 5, 10));
    w.settle();
    QTRY_COMPARE(w.get<QListWidget>("tripsList")->count(), 5);
    const auto visibleRows = [](QListWidget* list) {
        return list->viewport()->height() / list->sizeHintForRow(0);
    };
    QVERIFY2(visibleRows(w.days()) >= 8, qPrintable(QString::number(visibleRows(w.days()))));
    auto* trips = w.get<QListWidget>("tripsList");
    QVERIFY2(visibleRows(trips) >= 4, qPrintable(QString::number(visibleRows(trips))));

    QLabel* stats = w.label("lblStats");
    QVERIFY(stats->text().startsWith(QStringLiteral("Total distance: ")));
    QVERIFY(!stats->wordWrap());
    QCOMPARE(stats->height(), stats->fontMetrics().height());
    const bool cut = stats->fontMetrics().horizontalAdvance(stats->text()) > stats->width();
    QCOMPARE(stats->toolTip(), cut ? stats->text() : QString());
}

// The chart's time axis spans the fixes of the day or the trip drawn; a
// range of more than two days gets a bar per day instead, empty days
// included, and a click on a bar draws that day.
void TestApp::chartFitsWhatIsShown()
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
    QTRY_COMPARE(chart->profile().rows, 180);
    QVERIFY(chart->isVisible());
    QVERIFY(bars->isHidden());
    // From a little before 08:00 to a little after 17:01, not the whole day.
    store::StampRange span = chart->shownSpan();
    QVERIFY(span.from < first && span.from > first - 30 * 60 * 1000);
    QVERIFY(span.to > last && span.to < last + 30 * 60 * 1000);

    // The evening's trip alone: its minute and a half fills the chart.
    auto* trips = w.get<QListWidget>("tripsList");
    QTRY_COMPARE(trips->count(), 2);
    trips->itemClicked(trips->item(1));
    w.settle();
    QTRY_COMPARE(chart->profile().rows, 90);
    span = chart->shownSpan();
    QVERIFY(span.from < utcStamp(2019, 5, 1, 17));
    QVERIFY(span.to - span.from < 5 * 60 * 1000);

    // A week: a bar per day, the empty days too.
    w.get<QDateEdit>("dateTo")->setDate(QDate(2019, 5, 7));
    w.get<QDateEdit>("dateFrom")->setDate(QDate(2019, 5, 1));
    app::Worker* worker = w.form->findChild<app::OpenHistory*>()->worker();
    QSignalSpy progress(worker, &app::Worker::progress);
    w.button("btnViewDates")->click();
    w.settle();
    QTRY_VERIFY(bars->isVisible());
    QVERIFY(chart->isHidden());
    // The drawing and its bars take one pass over the week's rows: no speed
    // profile is read beside them for the hidden chart.
    QTRY_VERIFY(!w.form->busy());
    int wholeReads = 0;
    for (const QList<QVariant>& told : progress)
        wholeReads += told.at(0).toLongLong() == 300 && told.at(1).toLongLong() == 300;
    QCOMPARE(wholeReads, 1);
    QCOMPARE(int(bars->days().size()), 7);
    QList<qint64> fixes;
    for (const map::DayFigures& day : bars->days())
        fixes << day.fixes;
    QCOMPARE(fixes, (QList<qint64>{180, 60, 0, 0, 0, 60, 0}));
    // Each bar is the distance the figures give for its day alone.
    QVERIFY(qAbs(bars->days()[1].figures.distance() - 59 * 11.1195) < 0.01);
    QCOMPARE(bars->dayAt(bars->xOf(QDate(2019, 5, 6))), QDate(2019, 5, 6));

    // A click on a bar draws its day, as a pick in the calendar does.
    QTest::mouseClick(bars, Qt::LeftButton, {}, QPoint(bars->xOf(QDate(2019, 5, 2)), 40));
    w.settle();
    QCOMPARE(w.calendar()->selectedDate(), QDate(2019, 5, 2));
    QVERIFY(w.form->singleDay());
    QCOMPARE(w.tabs()->currentWidget(), w.get<QWidget>("TabItem1"));
    QTRY_VERIFY(chart->isVisible());
    QCOMPARE(w.label("lblMapDate")->text(), QStringLiteral("02 May 2019"));
}

// "Summary" swaps the map for every year at a glance: the years, their
// months and days with what was driven; a click on a day draws it.
void TestApp::summaryView()
{
    const QString file = path(QStringLiteral("summary.db"));
    {
        TrackFile track(file);
        qint64 id = 1;
        addDrive(track, id, QDate(2019, 5, 1), 8, 90);
        addDrive(track, id, QDate(2019, 5, 2), 10, 60);
        addDrive(track, id, QDate(2019, 6, 6), 12, 60);
    }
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
    QTRY_COMPARE(tree->topLevelItemCount(), 1);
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
    QTRY_VERIFY(visits->count() >= 3);
    QVERIFY2(visits->item(0)->text().contains(QStringLiteral("2019")),
             qPrintable(visits->item(0)->text()));
    history->setCurrentWidget(w.get<QWidget>("SummaryPanel"));

    // A day of the table drawn: the map comes back with that day.
    tree->itemClicked(may->child(1), 0);
    w.settle();
    QCOMPARE(w.calendar()->selectedDate(), QDate(2019, 5, 2));
    QVERIFY(!summary->isChecked());
    QTRY_VERIFY(w.browser()->isVisible());
    QCOMPARE(w.label("lblMapDate")->text(), QStringLiteral("02 May 2019"));

    // The calendar of the year: a square a day, darker for more distance;
    // a click on one draws that day.
    summary->click();
    w.settle();
    auto* heat = w.get<app::DayHeatMap>("dayHeatMap");
    QTRY_VERIFY(heat->isVisible());
    QCOMPARE(heat->year(), 2019);
    QCOMPARE(w.get<QComboBox>("cmbHeatYear")->currentText(), QStringLiteral("2019"));
    QCOMPARE(heat->level(QDate(2019, 5, 3)), 0);
    QVERIFY(heat->level(QDate(2019, 5, 2)) > 0);
    QVERIFY(heat->level(QDate(2019, 5, 1)) > heat->level(QDate(2019, 5, 2)));
    QTest::mouseClick(heat, Qt::LeftButton, {}, heat->cellRect(QDate(2019, 6, 6)).center());
    w.settle();
    QCOMPARE(w.calendar()->selectedDate(), QDate(2019, 6, 6));
    QTRY_VERIFY(w.browser()->isVisible());
    QCOMPARE(w.label("lblMapDate")->text(), QStringLiteral("06 June 2019"));
}

// "Everywhere" draws every fix of the history as density tiles over the
// map; a right click on it asks when the car was there, and a visit drawn
// shows the place's circle, the map zoomed to it.
void TestApp::everywhereAndWhenWasIHere()
{
    const QString file = path(QStringLiteral("everywhere.db"));
    {
        TrackFile track(file);
        qint64 id = 1;
        addDrive(track, id, QDate(2019, 5, 1), 8, 90);
        addDrive(track, id, QDate(2019, 5, 2), 10, 60);
        addDrive(track, id, QDate(2019, 6, 6), 12, 60, 52.5);
    }
    Window w;
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    QPushButton* everywhere = w.button("btnEverywhere");
    QVERIFY(everywhere->isHidden());
    w.open(file);
    QVERIFY(everywhere->isVisible());
    everywhere->click();
    w.settle();
    QTRY_COMPARE(w.label("lblMapDate")->text(), QStringLiteral("Everywhere: 210 fixes"));
    QVERIFY(!w.get<QWidget>("SpeedChart")->isVisible());
    // The density tiles come from the window and hold the drives.
    const QVariant tile = w.evaluate(QStringLiteral(
        "Array.from(document.querySelectorAll('img.leaflet-tile')).some(function (i) {"
        " return i.src.indexOf('/density-') > 0 && i.complete && i.naturalWidth === 256; })"
        " || null"));
    QVERIFY(tile.toBool());

    // A right click at the start of the 1 May drive: its visit, and the
    // circle on the map.
    w.evaluate(QStringLiteral(
        "mymap.fire('contextmenu', {latlng: L.latLng(52.37, 4.89)}) && true"));
    auto* visits = w.get<QListWidget>("visitsList");
    QTRY_VERIFY(visits->count() >= 1);
    w.settle();
    QCOMPARE(w.get<QTabWidget>("historyTabs")->currentWidget(), w.get<QWidget>("VisitsPanel"));
    QVERIFY(w.button("btnSummary")->isChecked());
    QCOMPARE(w.get<QLineEdit>("visitLatitude")->text(), QStringLiteral("52.370000"));
    QVERIFY2(visits->item(visits->count() - 1)->text().contains(QStringLiteral("2019")),
             qPrintable(visits->item(visits->count() - 1)->text()));

    // The oldest visit drawn: its day, the circle, zoomed to it.
    visits->itemClicked(visits->item(visits->count() - 1));
    w.settle();
    QTRY_COMPARE(w.label("lblMapDate")->text(), QStringLiteral("01 May 2019"));
    QVERIFY(!everywhere->isChecked());
    const QVariant circle = w.evaluate(QStringLiteral(
        "(typeof drovantaPlace !== 'undefined' && drovantaPlace !== null"
        " && mymap.getZoom() >= 15) || null"));
    QVERIFY(circle.toBool());

    // On the Options' choice, a range of more than two days is drawn as its
    // density, with the figures of its drawing.
    w.get<QCheckBox>("cbRangeDensity")->setChecked(true);
    w.get<QDateEdit>("dateTo")->setDate(QDate(2019, 6, 6));
    w.get<QDateEdit>("dateFrom")->setDate(QDate(2019, 5, 1));
    w.tabs()->setCurrentWidget(w.get<QWidget>("TabItem2"));
    w.button("btnViewDates")->click();
    w.settle();
    QTRY_COMPARE(w.label("lblMapDate")->text(), QStringLiteral("1 May 2019 \u2013 6 June 2019"));
    QVERIFY2(w.stats().startsWith(QStringLiteral("Total distance")), qPrintable(w.stats()));
    const QVariant rangeTiles = w.evaluate(QStringLiteral(
        "(document.location.href.indexOf('track-') > 0 && Array.from("
        "document.querySelectorAll('img.leaflet-tile')).some(function (i) {"
        " return i.src.indexOf('/density-') > 0 && i.complete && i.naturalWidth === 256; }))"
        " || null"));
    QVERIFY(rangeTiles.toBool());
}

void TestApp::checkBoxesVisibleOnSlate()
{
    QApplication* application = qApp;
    const QPalette palette = application->palette();
    const QString sheet = application->styleSheet();
    const QString style = application->style()->name();
    app::applyTheme(*application);
    const auto contrast = [](bool ticked) {
        QWidget panel;
        panel.setObjectName(QStringLiteral("LeftSide"));
        auto* box = new QCheckBox(QStringLiteral("x"), &panel);
        box->setChecked(ticked);
        panel.resize(60, 30);
        box->move(4, 4);
        box->resize(box->sizeHint());
        const QImage image = panel.grab().toImage();
        // The indicator lies at the left of the check box.
        const QColor background = image.pixelColor(1, 1);
        int strongest = 0;
        for (int y = 4; y < 4 + box->height(); ++y) {
            for (int x = 4; x < 24; ++x) {
                const QColor c = image.pixelColor(x, y);
                strongest = qMax(strongest, qAbs(c.lightness() - background.lightness()));
            }
        }
        return strongest;
    };
    const int unticked = contrast(false);
    const int ticked = contrast(true);
    application->setStyleSheet(sheet);
    application->setStyle(style);
    application->setPalette(palette);
    QVERIFY2(unticked >= 80, QByteArray::number(unticked));
    QVERIFY2(ticked >= 80, QByteArray::number(ticked));
}

void TestApp::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("environment");
    QTest::addColumn<bool>("logged");
    QTest::newRow("--debug") << QStringList{"--debug"} << QString() << true;
    QTest::newRow("DROVANTA_DEBUG=1") << QStringList{} << "1" << true;
    QTest::newRow("quiet") << QStringList{} << QString() << false;
}

// drovanta-viewer FILE opens the file; the debug log goes to standard error
// only when asked for.
void TestApp::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, environment);
    QFETCH(bool, logged);
    const QString file = thisMonthFile();
    QProcess viewer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DROVANTA_DEBUG"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    if (!environment.isEmpty())
        env.insert(QStringLiteral("DROVANTA_DEBUG"), environment);
    viewer.setProcessEnvironment(env);
    viewer.start(QStringLiteral(DROVANTA_VIEWER), arguments << file);
    QVERIFY(viewer.waitForStarted());
    QByteArray err;
    const QByteArray done = "found: 3 records\n";
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < (logged ? 60000 : 8000) && !err.contains(done)) {
        viewer.waitForReadyRead(200);
        err += viewer.readAllStandardError();
    }
    viewer.kill();
    viewer.waitForFinished();
    err += viewer.readAllStandardError();
    const QString ownLines = QString::fromLocal8Bit(err);
    if (!logged) {
        QVERIFY2(!ownLines.contains(QStringLiteral("APP FormCreate")), qPrintable(ownLines));
        QVERIFY(!ownLines.contains(QStringLiteral("OpenFile:")));
        return;
    }
    QVERIFY2(ownLines.contains(done), qPrintable(ownLines));
    const qsizetype created = ownLines.indexOf(QStringLiteral("APP FormCreate\n"));
    QVERIFY(created >= 0);
    QVERIFY(ownLines.indexOf(QStringLiteral("Test diastance(2.03km): 2004.53\n")) > created);
    QVERIFY(ownLines.contains(QStringLiteral("OpenFile: ") + file + QLatin1Char('\n')));
}

// What the figures and the map leave out is said beside the statistics: GPS
// glitches, speeds no car reaches, and the rows the segment cap left undrawn.
void TestApp::notesBesideStatistics()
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

// The days of the calendar are those of the zone picked on the Options tab,
// remembered for the next run.
void TestApp::timeZoneSetting()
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

// The drives of the day under the month list, in the zone of the Options
// tab: a click draws one alone with its figures, a click on the day draws
// the whole day again, and the trips go to a CSV file for a mileage log.
void TestApp::tripsOfTheDay()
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
    QCOMPARE(entries(trips), (QStringList{"07:30\u201307:50, 18.0 km, 20 min",
                                          "18:00\u201318:10, 9.0 km, 10 min"}));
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
    QCOMPARE(entries(trips), QStringList{"09:00\u201309:05, 4.5 km, 5 min"});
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
        QCOMPARE(bytes, trips::csvDocument(found.trips, moscow));
    }
    const QList<QByteArray> lines = bytes.split('\n');
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines[0].startsWith("date,start time,end time,"));
    QVERIFY2(lines[1].startsWith("2021-06-10,07:30:00,07:50:00,0:20:00,18.000,54.00,54.00,"),
             lines[1]);
    QVERIFY2(lines[2].startsWith("2021-06-10,18:00:00,18:10:00,0:10:00,9.000,54.00,54.00,"),
             lines[2]);
}

int main(int argc, char* argv[])
{
    offline = std::make_unique<testsupport::OfflineBrowser>();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    app::registerPageScheme();
    QApplication application(argc, argv);
    TestApp test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_app.moc"
