// Broken and unusual track files opened in the window, through the same
// steps as "Open...": a file that cannot be read changes nothing on screen,
// a file that opens but whose today cannot be drawn can still be browsed,
// and in every case the next good file opens and its track is drawn.

#include "fakeleaflet.h"
#include "heldrows.h"
#include "messages.h"
#include "nextpage.h"
#include "offlinebrowser.h"
#include "robust.h"
#include "window.h"

#include "app/debuglog.h"
#include "app/form1.h"
#include "app/pagescheme.h"

#include "store/database.h"
#include "store/fixes.h"
#include "store/nativename.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include <cstdio>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace robust;
using testsupport::TrackFile;
using testsupport::utcStamp;

namespace {

using testsupport::noTrack;

// The standard rows moved to today (the day an opening draws), the last one
// to tomorrow.
QList<QVariantList> todayRows()
{
    const QDate today = QDate::currentDate();
    const qint64 shift = utcStamp(today.year(), today.month(), today.day()) - utcStamp(2021, 3, 15);
    QList<QVariantList> rows = goodRows();
    for (QVariantList& row : rows)
        row[2] = row[2].toLongLong() + shift;
    return rows;
}

// A window whose dialogs the test answers and whose map counts the lines it
// is asked to draw (a stand-in for Leaflet counts them).
struct Window : testsupport::Window {
    Window() { browser()->page()->scripts().insert(testsupport::countingLeaflet()); }

    // What the user sees, to show that a failed opening changed nothing.
    struct Seen {
        QString caption, memo, stats;
        QStringList days;
        bool databaseMode;
        QUrl page;
        int month;
        bool operator==(const Seen&) const = default;
    };
    Seen seen() const
    {
        return {form->windowTitle(), memo(),         stats(),
                dayEntries(),        form->databaseMode(), browser()->url(),
                form->lastScanMonth()};
    }

    // The number of polylines the page on screen drew: -1 on a page that is
    // no drawing, -2 when the page does not answer. Read once the page has
    // loaded (NextPage).
    int drawnLines() const
    {
        const QVariant lines =
            evaluate(QStringLiteral("window.polylines === undefined ? -1 : window.polylines"));
        return lines.isValid() ? lines.toInt() : -2;
    }
};

// The segments of today's page of a good file, as the window builds it.
int segmentsOf(const QString& file)
{
    const store::Database db = store::Database::open(file);
    const testsupport::FixRows rows =
        testsupport::fetchFixes(db, store::dayRange(QDate::currentDate()), store::Need::PositionAndSpeed);
    return testsupport::drawTrack(rows, {}, {}, [](const QString&) {}).segments;
}

} // namespace

class TestRobustWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void badFiles_data();
    void badFiles();
    void saveNeverOntoTheTrackFile_data();
    void saveNeverOntoTheTrackFile();
    void fileNameNotUtf8();
    void fileReplacedOrDeletedWhileOpen_data();
    void fileReplacedOrDeletedWhileOpen();
    void othersWriteWhileOpen_data();
    void othersWriteWhileOpen();

private:
    QString path(const QString& name) const { return dir_.filePath(name); }
    // Opens the good file and checks that it opened and that today is drawn.
    void checkGoodFileOpensAndDraws(Window& w);

    QTemporaryDir dir_;
    QString good_;
    int goodSegments_ = 0;
};

void TestRobustWindow::initTestCase()
{
    good_ = path(QStringLiteral("good.db"));
    writeTrack(good_, todayRows());
    goodSegments_ = segmentsOf(good_);
    QVERIFY(goodSegments_ > 5);
}

void TestRobustWindow::checkGoodFileOpensAndDraws(Window& w)
{
    const qsizetype messages = w.messages.size();
    w.log.clear();
    const testsupport::NextPage page(w.browser());
    w.open(good_);
    QVERIFY2(w.messages.size() == messages, qPrintable(w.messages.join('\n')));
    QCOMPARE(w.form->windowTitle(), good_);
    QVERIFY(w.form->databaseMode());
    QVERIFY2(w.memo().startsWith(QStringLiteral("Total: 13 points")), qPrintable(w.memo()));
    // Moving the calendar to today runs its handler, but today is read once.
    QCOMPARE(w.log.count(QStringLiteral("found: 12 records")), 1);
    QVERIFY(w.stats().startsWith(QStringLiteral("Total distance: ")));
    // The page of the file before may still be on screen for a moment.
    QVERIFY(page.wait());
    QCOMPARE(w.drawnLines(), goodSegments_);
}

void TestRobustWindow::badFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("outcome"); // "refused", "opened, today fails" or "opened"
    QTest::addColumn<QString>("reason");
    QTest::newRow("cut short in a page") << "cut short"
                                         << "refused"
                                         << "malformed";
    QTest::newRow("random bytes after an SQLite header") << "header"
                                                         << "refused"
                                                         << "not a database";
    QTest::newRow("no points table") << "no points"
                                     << "refused"
                                     << "no such table: points";
    QTest::newRow("no speedMS column") << "no speedMS"
                                       << "opened, today fails"
                                       << "speedMS";
    QTest::newRow("BLOB latitude today") << "BLOB latitude"
                                         << "opened, today fails"
                                         << "latitude";
    QTest::newRow("text speed today") << "text speed"
                                      << "opened, today fails"
                                      << "speedMS";
    QTest::newRow("no battery, no altitude") << "no battery"
                                             << "opened"
                                             << "";
    QTest::newRow("NULL battery and altitude") << "NULL battery"
                                               << "opened"
                                               << "";
    QTest::newRow("newest rows in the -wal file") << "wal"
                                                  << "opened"
                                                  << "";
    QTest::newRow("ids with gaps and negative ids") << "ids"
                                                    << "opened"
                                                    << "";
    QTest::newRow("a link to a file with rows in its -wal") << "link to wal"
                                                            << "opened"
                                                            << "";
    QTest::newRow("a FIFO") << "FIFO"
                            << "refused"
                            << "is not a regular file";
    QTest::newRow("points a view") << "view"
                                   << "refused"
                                   << "points are a view";
    QTest::newRow("a hot journal") << "hot journal"
                                   << "refused"
                                   << "an interrupted write of another program";
    QTest::newRow("an index on stamp that lists no row") << "damaged index"
                                                          << "opened"
                                                          << "";
    QTest::newRow("stamps stored as text") << "text stamps"
                                           << "opened"
                                           << "";
    QTest::newRow("ids stored as text") << "text ids"
                                        << "opened"
                                        << "";
    QTest::newRow("a path of 4,000 bytes") << "long path"
                                           << "opened"
                                           << "";
}

void TestRobustWindow::badFiles()
{
    QFETCH(QString, kind);
    QFETCH(QString, outcome);
    QFETCH(QString, reason);
    static int serial = 0;
    QString file = path(QStringLiteral("bad-%1.db").arg(++serial));
    QList<QVariantList> rows = todayRows();
    if (kind == QLatin1String("cut short")) {
        TrackFile track(file);
        track.exec(QStringLiteral("BEGIN"));
        for (int i = 1; i <= 3000; ++i)
            track.add(i, rows[0][2].toLongLong() + i * 1000, 10, 50 + i * 0.00001, 10);
        track.exec(QStringLiteral("COMMIT"));
        track.close();
        QFile whole(file);
        QVERIFY(whole.resize(whole.size() / 2 / 4096 * 4096 + 1000));
    } else if (kind == QLatin1String("header")) {
        QByteArray bytes(8192, Qt::Uninitialized);
        QRandomGenerator random(5);
        for (char& c : bytes)
            c = char(random.bounded(256));
        bytes.replace(0, 16, QByteArray("SQLite format 3\0", 16));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    } else if (kind == QLatin1String("no points")) {
        TrackFile track(file, QStringLiteral("CREATE TABLE fixes (id INTEGER PRIMARY KEY)"));
    } else if (kind.startsWith(QLatin1String("no "))) {
        QStringList columns = trackColumns;
        const QStringList dropped = kind == QLatin1String("no battery")
                                        ? QStringList{"battery", "altitude"}
                                        : QStringList{"speedMS"};
        for (const QString& column : dropped) {
            const qsizetype at = columns.indexOf(column);
            columns.removeAt(at);
            for (QVariantList& row : rows)
                row.removeAt(at);
        }
        writeTrack(file, rows, QStringLiteral("CREATE TABLE points (%1)").arg(columns.join(", ")),
                   columns);
    } else if (kind == QLatin1String("wal")) {
        writeWithRowsInTheWal(file, rows, 4);
    } else if (kind == QLatin1String("link to wal")) {
        // The -wal is beside the real file, not beside the link.
        QVERIFY(QDir().mkpath(path(QStringLiteral("real"))));
        const QString real = path(QStringLiteral("real/%1.db").arg(serial));
        writeWithRowsInTheWal(real, rows, 4);
        QVERIFY(QFile::link(real, file));
    } else if (kind == QLatin1String("FIFO")) {
        // Opening it would wait for a writer, and freeze the window.
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0644), 0);
    } else if (kind == QLatin1String("view")) {
        TrackFile track(file, QString(untypedSchema).replace(QStringLiteral("points"),
                                                             QStringLiteral("fixes")));
        track.exec(QStringLiteral("CREATE VIEW points AS SELECT * FROM fixes"));
    } else if (kind == QLatin1String("hot journal")) {
        writeWithHotJournal(file);
    } else if (kind == QLatin1String("damaged index")) {
        writeWithDamagedIndex(file, rows, untypedSchema, QStringLiteral("stamp"),
                              QStringLiteral("0"));
    } else if (kind == QLatin1String("long path")) {
        // Longer than SQLite takes; measured on the real path, which SQLite
        // is given.
        writeTrack(file, rows);
        file = copyWithPathLength(file,
                                  QFileInfo(dir_.path()).canonicalFilePath()
                                      + QStringLiteral("/long-%1").arg(serial),
                                  4000);
        QVERIFY(QFile::exists(file));
    } else {
        if (kind == QLatin1String("BLOB latitude"))
            rows[spoiledId - 1][4] = QByteArray("\x01\x02", 2);
        else if (kind == QLatin1String("text speed"))
            rows[spoiledId - 1][3] = QStringLiteral("fast");
        else if (kind == QLatin1String("NULL battery")) {
            for (QVariantList& row : rows)
                row[1] = row[6] = QVariant();
        } else if (kind == QLatin1String("ids")) {
            const qint64 ids[] = {-50, -49,  -3,   0,    8,       9,       100,
                                  101, 5000, 5001, 5003, 9999999, 10000000};
            for (qsizetype i = 0; i < rows.size(); ++i)
                rows[i][0] = ids[i];
        } else if (kind == QLatin1String("text stamps")) {
            for (QVariantList& row : rows)
                row[2] = QString::number(row[2].toLongLong());
        } else if (kind == QLatin1String("text ids")) {
            for (QVariantList& row : rows)
                row[0] = QString::number(row[0].toLongLong());
        }
        writeTrack(file, rows);
    }

    Window w;
    // First a good file, which a refused file must leave on screen.
    w.open(good_);
    QVERIFY(w.messages.isEmpty());
    const Window::Seen before = w.seen();
    w.log.clear();
    const testsupport::NextPage page(w.browser());
    w.open(file);

    if (outcome == QLatin1String("refused")) {
        QCOMPARE(w.messages.size(), 1);
        QVERIFY2(w.messages[0].contains(file) && w.messages[0].contains(reason),
                 qPrintable(w.messages[0]));
        QVERIFY(w.seen() == before);
        // The good file still answers: another day of it is listed and drawn.
        w.log.clear();
        w.calendar()->setSelectedDate(QDate::currentDate().addDays(1));
        w.settle();
        QCOMPARE(w.messages.size(), 1);
        QCOMPARE(w.log.count(QStringLiteral("found: 1 records")), 1);
    } else if (outcome == QLatin1String("opened, today fails")) {
        QCOMPARE(w.messages.size(), 1);
        QVERIFY2(w.messages[0].contains(file) && w.messages[0].contains(reason),
                 qPrintable(w.messages[0]));
        if (kind != QLatin1String("no speedMS"))
            QVERIFY2(w.messages[0].contains(QStringLiteral("id 7")), qPrintable(w.messages[0]));
        QCOMPARE(w.form->windowTitle(), file);
        QVERIFY(w.form->databaseMode());
        QVERIFY(w.memo().startsWith(QStringLiteral("Total: 13 points")));
        QCOMPARE(w.seen().days, before.days); // the listing itself worked
    } else {
        QVERIFY2(w.messages.isEmpty(), qPrintable(w.messages.join('\n')));
        QCOMPARE(w.form->windowTitle(), file);
        QVERIFY(w.memo().startsWith(QStringLiteral("Total: 13 points")));
        QCOMPARE(w.seen().days, before.days);
        QCOMPARE(w.log.count(QStringLiteral("found: 12 records")), 1);
        QCOMPARE(w.stats(), before.stats);
        // The good file's page drew as many: this file's page is waited for.
        QVERIFY(page.wait());
        QCOMPARE(w.drawnLines(), goodSegments_);
    }
    checkGoodFileOpensAndDraws(w);
}

void TestRobustWindow::saveNeverOntoTheTrackFile_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("the -wal") << "2021.db-wal";
    QTest::newRow("the -journal, not there") << "2021.db-journal";
    QTest::newRow("the file through a link") << "link.db";
}

// The export's save refuses the open track file and the files SQLite keeps
// beside it, as the command line's -o does: no row is lost to a slip.
void TestRobustWindow::saveNeverOntoTheTrackFile()
{
    QFETCH(QString, target);
    QTemporaryDir place;
    const QString file = place.filePath(QStringLiteral("2021.db"));
    writeWithRowsInTheWal(file, todayRows(), 4);
    QVERIFY(QFile::link(file, place.filePath(QStringLiteral("link.db"))));
    Window w;
    w.open(file);
    QVERIFY2(w.messages.isEmpty(), qPrintable(w.messages.join('\n')));
    const QByteArray wal = [&] {
        QFile f(file + QStringLiteral("-wal"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    w.saveAnswer = place.filePath(target);
    w.get<QPushButton>("btnExportKml")->click();
    w.settle();
    QCOMPARE(w.messages.size(), 1);
    QVERIFY2(w.messages[0].contains(w.saveAnswer) && w.messages[0].contains("never written"),
             qPrintable(w.messages[0]));
    QFile after(file + QStringLiteral("-wal"));
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), wal);
    QVERIFY(!QFile::exists(file + QStringLiteral("-journal")));
    const store::Database db = store::Database::open(file);
    QCOMPARE(db.getSQLCount(store::totalCountQuery()), 13);
}

// A file name whose bytes are not UTF-8 opens from the command line (its
// bytes kept) and from the dialog (which shows them as U+FFFD).
void TestRobustWindow::fileNameNotUtf8()
{
    const QByteArray name = QFile::encodeName(dir_.path()) + "/caf\xe9.db";
    QCOMPARE(::link(QFile::encodeName(good_).constData(), name.constData()), 0);
    // QTemporaryDir cannot remove names that are not UTF-8.
    const auto remove = qScopeGuard([&] { ::unlink(name.constData()); });
    for (const QString& given : {store::fromNativeName(name), QString::fromUtf8(name)}) {
        Window w;
        w.open(given);
        QVERIFY2(w.messages.isEmpty(), qPrintable(w.messages.join('\n')));
        QVERIFY(w.memo().startsWith(QStringLiteral("Total: 13 points")));
        QCOMPARE(store::toNativeName(w.form->windowTitle()), name);
    }
}

void TestRobustWindow::fileReplacedOrDeletedWhileOpen_data()
{
    QTest::addColumn<bool>("remove");
    QTest::newRow("replaced") << false;
    QTest::newRow("deleted") << true;
}

// The window notices before the next action: it reads the file that is now
// at the path, or says there is none; opening the path again reads the same.
void TestRobustWindow::fileReplacedOrDeletedWhileOpen()
{
    QFETCH(bool, remove);
    const QString file =
        path(remove ? QStringLiteral("deleted.db") : QStringLiteral("replaced.db"));
    writeTrack(file, todayRows());
    Window w;
    w.open(file);
    QVERIFY(w.messages.isEmpty());

    const QString replacement = file + QStringLiteral(".new");
    QList<QVariantList> fewer = todayRows();
    fewer.remove(3, 4);
    writeTrack(replacement, fewer);
    if (remove)
        QVERIFY(QFile::remove(file));
    else
        QVERIFY(std::rename(QFile::encodeName(replacement).constData(),
                            QFile::encodeName(file).constData())
                == 0);

    w.log.clear();
    w.calendar()->setSelectedDate(QDate::currentDate().addDays(1));
    w.settle();
    w.calendar()->setSelectedDate(QDate::currentDate());
    w.settle();
    if (remove) {
        QVERIFY(!w.messages.isEmpty());
        QVERIFY2(w.messages.join('\n').contains(file), qPrintable(w.messages.join('\n')));
        QVERIFY(w.messages.last().contains(QStringLiteral("no such file")));
    } else {
        QVERIFY2(w.messages.isEmpty(), qPrintable(w.messages.join('\n')));
        QCOMPARE(w.log.count(QStringLiteral("found: 8 records")), 1);
    }
    const qsizetype messages = w.messages.size();
    w.log.clear();
    w.open(file);
    if (remove) {
        QCOMPARE(w.messages.size(), messages + 1);
        QVERIFY(w.messages.last().contains(QStringLiteral("no such file")));
    } else {
        QCOMPARE(w.messages.size(), messages);
        QVERIFY(w.memo().startsWith(QStringLiteral("Total: 9 points")));
        QCOMPARE(w.log.count(QStringLiteral("found: 8 records")), 1);
    }
    checkGoodFileOpensAndDraws(w);
}

void TestRobustWindow::othersWriteWhileOpen_data()
{
    QTest::addColumn<QString>("journal");
    QTest::addColumn<bool>("writerStays"); // the writer still has the file open
    QTest::newRow("rollback journal") << "DELETE" << false;
    QTest::newRow("WAL") << "WAL" << false;
    QTest::newRow("WAL, writer still open") << "WAL" << true;
}

// While the window has a file open, the phone's sync tool can still write
// to it, and the window reads what it wrote at the next click, without a
// word about it.
void TestRobustWindow::othersWriteWhileOpen()
{
    QFETCH(QString, journal);
    QFETCH(bool, writerStays);
    const QString file = path(QStringLiteral("shared-%1.db").arg(QTest::currentDataTag()));
    writeTrack(file, todayRows());
    TrackFile::existing(file).exec(QStringLiteral("PRAGMA journal_mode=") + journal);
    Window w;
    w.open(file);
    QVERIFY(w.messages.isEmpty());
    std::optional<TrackFile> writer = TrackFile::existing(file);
    writer->exec(QStringLiteral("PRAGMA busy_timeout=0"));
    for (int round = 1; round <= 2; ++round) {
        if (!writer)
            writer.emplace(TrackFile::existing(file));
        writer->insert(trackColumns.join(", "),
                       {qint64(50 + round), qint64(80),
                        todayRows()[0][2].toLongLong() + 60000 * round, 3.0, 50.0012, 9.9994,
                        150.0});
        if (!writerStays)
            writer.reset();
        w.log.clear();
        w.calendar()->setSelectedDate(QDate::currentDate().addDays(1));
        w.settle();
        w.calendar()->setSelectedDate(QDate::currentDate());
        w.settle();
        QVERIFY2(w.messages.isEmpty(), qPrintable(w.messages.join('\n')));
        QCOMPARE(w.log.count(QStringLiteral("found: %1 records").arg(12 + round)), 1);
        QVERIFY(w.memo().startsWith(QStringLiteral("Total: 13 points")));
    }
}

int main(int argc, char* argv[])
{
    const testsupport::OfflineBrowser offline;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    app::registerPageScheme();
    QApplication application(argc, argv);
    TestRobustWindow test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_robust_window.moc"
