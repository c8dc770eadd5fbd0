// Opening a track file in the window: by "Open...", by a drop, at the start
// of a run; what it shows once open, and what a failed opening leaves as it
// was.

#include "app/pagescheme.h"

#include "digest.h"
#include "trackfile.h"
#include "window.h"
#include "windowtest.h"

#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>

using testsupport::Window;
using testsupport::addDrive;
using testsupport::digest;
using testsupport::TrackFile;
using testsupport::utcStamp;

class TestOpening : public QObject, testsupport::WindowTestFiles {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(setUpFiles()); }

    void openingSucceeds();
    void openingFails_data();
    void openingFails();
    void cancelledOpenChangesNothing();
    void openedFileButTodayFails_data();
    void openedFileButTodayFails();
    void droppedFileOpens_data();
    void droppedFileOpens();
    void badFileAtStart_data();
    void badFileAtStart();
    void opensOnTheData();
};

void TestOpening::openingSucceeds()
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

void TestOpening::openingFails_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "missing.db"
                             << "no such file";
    QTest::newRow("folder") << "folder.db"
                            << "folder";
    QTest::newRow("not a database") << "text.db"
                                    << "is not a track file (not an SQLite database)";
    QTest::newRow("no points table") << "other.db"
                                     << "no such table: points";
}

void TestOpening::openingFails()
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

void TestOpening::cancelledOpenChangesNothing()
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

void TestOpening::openedFileButTodayFails_data()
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
void TestOpening::openedFileButTodayFails()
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

void TestOpening::droppedFileOpens_data()
{
    QTest::addColumn<bool>("onMap");
    QTest::newRow("on the left panel") << false;
    QTest::newRow("on the map") << true; // not opened by the browser as a page
}

void TestOpening::droppedFileOpens()
{
    QFETCH(bool, onMap);
    const QString file = thisMonthFile();
    Window w;
    // The browser's inner widget, which takes the drops on the map, is there
    // once the first page (the welcome page) has loaded.
    QSignalSpy welcomed(w.browser()->page(), &QWebEnginePage::loadFinished);
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    QWidget* target = w.get<QWidget>("LeftSide");
    if (onMap) {
        QVERIFY(!welcomed.isEmpty() || welcomed.wait(120000));
        QVERIFY(w.browser()->focusProxy());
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
    // The file opens once the drop has ended: its work is heard ending.
    QSignalSpy idle(w.form.get(), &TForm1::idle);
    QVERIFY(drop(file));
    QVERIFY(idle.wait(120000));
    QVERIFY(w.form->databaseMode());
    QCOMPARE(w.form->windowTitle(), file);
    QVERIFY(w.memo().startsWith(QStringLiteral("Total: 5 points")));
    QCOMPARE(w.browser()->url().scheme(), QString::fromLatin1(app::pageScheme));
}

void TestOpening::badFileAtStart_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("missing") << "nothere.db";
    QTest::newRow("not a database") << "notes.db";
}

// drovanta-viewer BADFILE: the message, then the calendar tab with empty
// headings; no "..." and no jump to "About".
void TestOpening::badFileAtStart()
{
    QFETCH(QString, name);
    const QString bad = path(name);
    if (name == QLatin1String("notes.db")) {
        QFile notes(bad);
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("not a track file\n");
    }
    Window w;
    // The file opens once the window is on screen: its work is heard ending.
    QSignalSpy idle(w.form.get(), &TForm1::idle);
    w.form->startWithFile(bad);
    w.form->show();
    QVERIFY(idle.wait(120000));
    QCOMPARE(w.messages.size(), 1);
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

// A file without fixes this month opens on its last day with fixes, and
// offers its whole span on the "Advanced" tab.
void TestOpening::opensOnTheData()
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

DROVANTA_WINDOW_TEST_MAIN(TestOpening)

#include "test_app_opening.moc"
