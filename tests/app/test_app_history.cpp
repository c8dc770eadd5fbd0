// The window with a folder of year files: one calendar over every year, the
// files that joined in the log, what was left out and what overlaps said
// once, and a year file copied in while the window is open.
#include "app/form1.h"
#include "app/pagescheme.h"
#include "nav/month.h"
#include "store/stamp.h"

#include "nextpage.h"
#include "offlinebrowser.h"
#include "trackfile.h"
#include "window.h"
#include "yearfiles.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QProcess>
#include <QTimer>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// A pointer filled in by main rather than an object built during static initialisation, so it
// exists before the QApplication. As a namespace-scope object it is also destroyed after main's
// locals, so it outlives the application and the test.
std::unique_ptr<testsupport::OfflineBrowser> offline;

// Adds the steps these tests repeat. Each one ends in settle(), so a test can check the window
// straight after the call.
struct Window : testsupport::Window {
    using testsupport::Window::Window;

    // Puts a function that answers with folder in place of the dialog, so the click goes through
    // the button's real handler without a modal window that would block the test. The folder is
    // captured by value because the function stays installed after this call returns.
    void openFolder(const QString& folder)
    {
        form->dialogs.askOpenFolder = [folder](QWidget*, const QString&) { return folder; };
        button("btnOpenFolder")->click();
        settle();
    }
    void pick(QDate day)
    {
        calendar()->setSelectedDate(day);
        settle();
    }
    void viewRange(QDate from, QDate to)
    {
        get<QDateEdit>("dateTo")->setDate(to);
        get<QDateEdit>("dateFrom")->setDate(from);
        button("btnViewDates")->click();
        settle();
    }
};

} // namespace

// Qt Test runs the private slots in the order declared, initTestCase first, and skips the others
// if that one fails. Each test builds its own data and opens its own Window (or starts the
// program), so what they share is the temporary folder.
class TestAppHistory : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void folderOpensAsOneCalendar();
    void rangeAcrossTheYearsAsOneFile();
    void droppedFolderOpens();
    void overlappingFilesAreSaid();
    void yearFileCopiedInJoins();
    void folderDialog();
    void cancelledFolderChangesNothing();
    void commandLineFolder();

private:
    // Makes a folder called name under dir_ with year files from 2019 to lastYear and returns its
    // path, or an empty string if the folder cannot be made.
    QString folder(const QString& name, int lastYear);

    // Shared by all the tests and removed with the test object, so each test must use names no
    // other one uses.
    QTemporaryDir dir_;
};

void TestAppHistory::initTestCase()
{
    QVERIFY(dir_.isValid());
}

QString TestAppHistory::folder(const QString& name, int lastYear)
{
    const QString path = dir_.filePath(name);
    if (!QDir().mkpath(path))
        return {};
    testsupport::writeYearFiles(path, testsupport::yearsOfDriving(2019, lastYear));
    return path;
}

void TestAppHistory::folderOpensAsOneCalendar()
{
    const QString history = folder(QStringLiteral("history"), 2021);
    // The text file and the folder below cannot join the calendar; both have to be named in one
    // message, not one message each.
    QFile notes(history + QStringLiteral("/notes.txt"));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("x");
    notes.close();
    QVERIFY(QDir().mkpath(history + QStringLiteral("/photos")));
    // Taken after the stray entries are added, so the comparison at the end shows that opening and
    // browsing changed nothing in the folder's listing.
    const QString before = testsupport::folderListing(history);

    Window w;
    w.openFolder(history);
    QVERIFY(w.form->databaseMode());
    QCOMPARE(w.form->windowTitle(), history);
    for (const char* year : {"2019", "2020", "2021"})
        QVERIFY2(w.log.contains(QStringLiteral("File joined: %1/%2.db").arg(history, year)),
                 qPrintable(w.log.join('\n')));
    QCOMPARE(w.messages.size(), 1);
    QVERIFY2(w.messages[0].contains(QStringLiteral("notes.txt (not an SQLite database); photos "
                                                   "(a folder)")),
             qPrintable(w.messages[0]));
    // 6420 is what three days of 1500 points (4500) and four of 480 on either side of two new
    // years (1920) add up to.
    QVERIFY(w.memo().startsWith(QStringLiteral("Total: 6420 points")));
    // On the last day with fixes, the whole span offered.
    QCOMPARE(w.calendar()->selectedDate(), QDate(2021, 6, 10));
    QCOMPARE(w.get<QDateEdit>("dateFrom")->date(), QDate(2019, 6, 10));
    QCOMPARE(w.get<QDateEdit>("dateTo")->date(), QDate(2021, 6, 10));

    // December and January of different files, in one calendar.
    w.pick(QDate(2019, 12, 31));
    QCOMPARE(w.dayEntries(), (QStringList{"31 December, points: 480",
                                          "Total: 480 points in December 2019"}));
    w.pick(QDate(2020, 1, 1));
    QCOMPARE(w.dayEntries(), (QStringList{"1 January, points: 480",
                                          "Total: 480 points in January 2020"}));
    QVERIFY(w.memo().endsWith(QStringLiteral("found: 480 points")));
    QCOMPARE(testsupport::folderListing(history), before);
}

// The same fixes are opened once as a folder of two files and once as a single file, and the
// figures of a range over the new year must not differ.
void TestAppHistory::rangeAcrossTheYearsAsOneFile()
{
    const QString history = folder(QStringLiteral("range"), 2020);
    const QString one = dir_.filePath(QStringLiteral("range.db"));
    testsupport::writeTrack(one, testsupport::yearsOfDriving(2019, 2020));
    QStringList stats;
    // The folder comes first, so stats[0] is its text and stats[1] that of the single file. Each
    // round has a fresh Window, so nothing carries over.
    for (const QString& source : {history, one}) {
        Window w;
        if (source == one)
            w.open(one);
        else
            w.openFolder(history);
        w.viewRange(QDate(2019, 12, 31), QDate(2020, 1, 1));
        // 480 points on 31 December and 480 on 1 January, one day from each year file.
        QVERIFY(w.memo().endsWith(QStringLiteral("found: 960 points")));
        QVERIFY(w.button("btnExportKml")->isEnabled());
        stats << w.stats();
    }
    QCOMPARE(stats[0], stats[1]);
    // Without this, two empty texts would pass as equal.
    QVERIFY(stats[0].startsWith(QStringLiteral("Total distance: ")));
}

// The drag events are made by hand and sent straight to the panel, so no real pointer is involved.
// The mime data is held only by pointer in the events and must outlive both.
void TestAppHistory::droppedFolderOpens()
{
    const QString history = folder(QStringLiteral("dropped"), 2020);
    Window w;
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(history)});
    QWidget* target = w.get<QWidget>("LeftSide");
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    // Set up before the drop is sent, so that the page it leads to cannot load unnoticed.
    const testsupport::NextPage page(w.browser());
    QDropEvent drop(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &drop);
    // The folder opens once the drop has ended, and its last day is drawn.
    QVERIFY(page.wait());
    w.settle();
    QVERIFY(w.form->databaseMode());
    QCOMPARE(w.form->windowTitle(), history);
}

// The fix in b.db, at 10:00:01, falls between the two in a.db, at 10:00:00 and 10:00:02. The files
// share a day but no fix, so the day counts 2 + 1 = 3 points.
void TestAppHistory::overlappingFilesAreSaid()
{
    const QString shared = dir_.filePath(QStringLiteral("shared"));
    QVERIFY(QDir().mkpath(shared));
    testsupport::writeTrack(shared + QStringLiteral("/a.db"),
                            {{testsupport::utcStamp(2022, 5, 5, 10), 3, 50.0, 9.0},
                             {testsupport::utcStamp(2022, 5, 5, 10, 0, 2), 3, 50.0002, 9.0}});
    testsupport::writeTrack(shared + QStringLiteral("/b.db"),
                            {{testsupport::utcStamp(2022, 5, 5, 10, 0, 1), 3, 50.0001, 9.0}});
    Window w;
    w.openFolder(shared);
    QCOMPARE(w.messages.size(), 1);
    QVERIFY2(w.messages[0].contains(QStringLiteral("a.db and b.db both hold fixes of 1 day(s) "
                                                   "(5 May 2022)")),
             qPrintable(w.messages[0]));
    QCOMPARE(w.dayEntries().constFirst(), QStringLiteral("5 May, points: 3"));
}

void TestAppHistory::yearFileCopiedInJoins()
{
    const QString history = folder(QStringLiteral("joining"), 2020);
    const QString later = dir_.filePath(QStringLiteral("2020.db"));
    // Moves the 2020 file out, so the folder opens with 2019 alone and June 2020 is empty at
    // first.
    QVERIFY(QFile::rename(history + QStringLiteral("/2020.db"), later));
    Window w;
    w.openFolder(history);
    QVERIFY(w.messages.isEmpty());
    w.pick(QDate(2020, 6, 10));
    QCOMPARE(w.dayEntries(), QStringList{"No points in: June 2020"});

    QVERIFY(QFile::copy(later, history + QStringLiteral("/2020.db")));
    // Another day of the same month: 11 June has no points itself, but the pick is followed by the
    // new file joining and the month's list gaining 10 June.
    w.pick(QDate(2020, 6, 11));
    QVERIFY2(w.log.contains(QStringLiteral("File joined: %1/2020.db").arg(history)),
             qPrintable(w.log.join('\n')));
    // The month on the list is listed again with the new file's days.
    QCOMPARE(w.dayEntries(), (QStringList{"10 June, points: 1500",
                                          "Total: 1500 points in June 2020"}));
    w.pick(QDate(2020, 6, 10));
    QVERIFY(w.memo().endsWith(QStringLiteral("found: 1500 points")));
}

// The dialog of "Open folder...", answered from a timer while it runs.
void TestAppHistory::folderDialog()
{
    QStringList seen;
    // Queued before the dialog opens, because askOpenFolder does not return until the dialog
    // closes; the timer fires inside the dialog's own event loop.
    QTimer::singleShot(0, [&seen] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            seen << QStringLiteral("no dialog");
            return;
        }
        seen << dialog->objectName()
             << QString::number(dialog->fileMode() == QFileDialog::Directory)
             << dialog->directory().absolutePath();
        dialog->reject();
    });
    QCOMPARE(TForm1Dialogs::standard().askOpenFolder(nullptr, dir_.path()), QString());
    QCOMPARE(seen,
             (QStringList{"OpenFolderDialog", "1", QDir(dir_.path()).absolutePath()}));
}

void TestAppHistory::cancelledFolderChangesNothing()
{
    const QString one = dir_.filePath(QStringLiteral("kept.db"));
    testsupport::writeTrack(one, testsupport::yearsOfDriving(2019, 2019));
    Window w;
    w.open(one);
    const QString title = w.form->windowTitle();
    const QStringList entries = w.dayEntries();
    QString started;
    // Notes the folder the dialog would start in and returns an empty string, which is what the
    // standard dialog gives when it is rejected, as folderDialog checks.
    w.form->dialogs.askOpenFolder = [&started](QWidget*, const QString& last) {
        started = last;
        return QString();
    };
    w.button("btnOpenFolder")->click();
    w.settle();
    QCOMPARE(w.form->windowTitle(), title);
    QCOMPARE(w.dayEntries(), entries);
    QVERIFY(w.messages.isEmpty());
    // It starts in the folder "Open..." took the file from.
    QCOMPARE(started, QFileInfo(one).absolutePath());
}

// drovanta-viewer FOLDER opens the folder as "Open folder..." does.
void TestAppHistory::commandLineFolder()
{
    const QString history = folder(QStringLiteral("started"), 2020);
    QProcess viewer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    // Gives the program a configuration folder of its own, so the settings of whoever runs the
    // test neither affect it nor get changed.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
    viewer.setProcessEnvironment(env);
    viewer.start(QStringLiteral(DROVANTA_VIEWER), {QStringLiteral("--debug"), history});
    QVERIFY(viewer.waitForStarted());
    QByteArray err;
    const QByteArray joined = "File joined: " + history.toUtf8() + "/2020.db\n";
    QElapsedTimer timer;
    timer.start();
    // The output arrives in pieces that may split a line, so it is gathered in err and searched as
    // a whole. The loop ends once the last year file has joined and a day's points were found, or
    // after about a minute, when the checks below fail and print what was gathered.
    while (timer.elapsed() < 60000 && !(err.contains(joined) && err.contains("found: "))) {
        viewer.waitForReadyRead(200);
        err += viewer.readAllStandardError();
    }
    // The viewer would go on running with its window open, so it is ended here and waited for
    // before the QProcess is destroyed.
    viewer.kill();
    viewer.waitForFinished();
    QVERIFY2(err.contains("OpenFile: " + history.toUtf8() + "\n"), err.constData());
    QVERIFY2(err.contains(joined), err.constData());
    QVERIFY(err.contains("File joined: " + history.toUtf8() + "/2019.db\n"));
}

int main(int argc, char* argv[])
{
    offline = std::make_unique<testsupport::OfflineBrowser>();
    // Qt needs this attribute set before the application object exists, and WebEngine likewise
    // takes custom URL schemes only before then, so both calls must stay above the QApplication.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    app::registerPageScheme();
    QApplication application(argc, argv);
    TestAppHistory test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_app_history.moc"
