// Export from the window: the name the save dialog proposes, the KML or GPX
// file written for the day or range on the map, and what a cancelled or
// failed export leaves.

#include "export/gpx.h"
#include "store/database.h"
#include "store/stamp.h"

#include "digest.h"
#include "messages.h"
#include "trackfile.h"
#include "window.h"
#include "windowtest.h"

#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using testsupport::Window;
using testsupport::addDrive;
using testsupport::digest;
using testsupport::indexedRowsQuery;
using testsupport::noTrack;
using testsupport::TrackFile;

class TestExportWindow : public QObject, testsupport::WindowTestFiles {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(setUpFiles()); }

    void exportCancelledWritesNothing();
    void exportWritesTheRange();
    void exportWritesGpx();
    void exportEmptyRange();
    void exportUnwritableTarget_data();
    void exportUnwritableTarget();
    void exportAddsTheExtension_data();
    void exportAddsTheExtension();
};

void TestExportWindow::exportCancelledWritesNothing()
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

void TestExportWindow::exportWritesTheRange()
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
    // The first proposal is in the user's documents where they exist, else
    // beside the track; the next one in the folder of the last export.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QCOMPARE(w.proposedFolders.first(),
             QFileInfo(documents).isDir() ? documents : QFileInfo(file).absolutePath());
    QCOMPARE(w.proposedFolders.last(), out.path());
}

void TestExportWindow::exportWritesGpx()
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

void TestExportWindow::exportEmptyRange()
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

void TestExportWindow::exportUnwritableTarget_data()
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

void TestExportWindow::exportUnwritableTarget()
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

void TestExportWindow::exportAddsTheExtension_data()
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
void TestExportWindow::exportAddsTheExtension()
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

DROVANTA_WINDOW_TEST_MAIN(TestExportWindow)

#include "test_app_export.moc"
