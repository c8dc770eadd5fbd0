// GPS glitches through drovanta-tracks: fixes that are no position, runs of
// fixes that jump off the track and back, and speeds no car reaches change
// no figure, no page and no KML document; the command says on standard error
// how many it left out and why. A real jump, the phone off and then on far
// away, stays.

#include "robust.h"

#include <QTemporaryDir>
#include <QTest>

#include <limits>

using namespace robust;
using testsupport::utcStamp;

namespace {

// A 5 km drive north on 15 March 2021: 451 fixes a second apart, 11.1 m and
// 40 km/h each, ids 10, 20, ... so that rows can go between them.
QList<QVariantList> drive()
{
    QList<QVariantList> rows;
    for (int i = 0; i <= 450; ++i)
        rows << QVariantList{qint64(10 * (i + 1)),
                             qint64(80),
                             utcStamp(2021, 3, 15, 8, 0, 0) + i * 1000,
                             40 / 3.6,
                             48.0 + i * 0.0001,
                             11.0,
                             500.0};
    return rows;
}

// A row between the drive's rows after drive row `after`, at the same second.
QVariantList between(int after, double speedMS, double latitude, double longitude)
{
    return {qint64(10 * (after + 1) + 5),
            qint64(80),
            utcStamp(2021, 3, 15, 8, 0, 0) + after * 1000 + 500,
            speedMS,
            latitude,
            longitude,
            500.0};
}

// The fix of drive row i again, with another speed: no distance.
QVariantList sameFixAgain(int i, double speedMS)
{
    return between(i, speedMS, 48.0 + i * 0.0001, 11.0);
}

// The commands that read fixes, with FILE where the track file goes; the
// exports read no speed.
struct Command {
    const char* name;
    QStringList args;
    bool readsSpeeds;
    QStringList with(const QString& path) const
    {
        QStringList filled = args;
        filled.replace(filled.indexOf(QStringLiteral("FILE")), path);
        return filled;
    }
};

const QList<Command>& commands()
{
    static const QList<Command> all{
        {"page", job(QStringLiteral("page")).args, true},
        {"page speed colours unthinned", job(QStringLiteral("page speed colours unthinned")).args,
         true},
        {"stats", job(QStringLiteral("stats")).args, true},
        {"kml", job(QStringLiteral("kml")).args, false},
        {"gpx", {"gpx", "FILE", "--day", "2021-03-15"}, false},
        {"trips", {"trips", "FILE", "--day", "2021-03-15"}, true},
        {"trips csv", {"trips", "FILE", "--day", "2021-03-15", "--csv"}, true},
    };
    return all;
}

const Command& command(const QString& name)
{
    for (const Command& c : commands()) {
        if (name == QLatin1String(c.name))
            return c;
    }
    throw std::logic_error("no such command");
}

} // namespace

class TestRobustGlitches : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void leftOut_data();
    void leftOut();
    void onlyGlitches_data();
    void onlyGlitches();
    void runs_data();
    void runs();

private:
    QString file(const char* name) const { return dir_.filePath(QLatin1String(name)); }
    QTemporaryDir dir_;
};

void TestRobustGlitches::initTestCase()
{
    QVERIFY(!qEnvironmentVariableIsEmpty("DROVANTA_CLI"));
    writeTrack(file("clean.db"), drive());

    // Speeds of a broken sensor at positions the drive already has.
    QList<QVariantList> speedy = drive();
    speedy << sameFixAgain(100, std::numeric_limits<double>::max()) << sameFixAgain(200, 600 / 3.6);
    writeTrack(file("speedy.db"), speedy);

    // And fixes that are no position: the old faults gave 79620 km for this
    // 5 km drive, and latitudes past the pole in the page and the KML; a
    // receiver without a fix writes 0,0.
    QList<QVariantList> glitchy = speedy;
    glitchy << between(50, 11.0, 91.0, 11.0) << between(150, 11.0, 48.02, 181.0)
            << between(250, 11.0, 1e300, 11.0) << between(350, 11.0, -95.0, 11.0)
            << between(351, 11.0, 48.035, -200.0) << between(400, 11.0, 0.0, 0.0);
    writeTrack(file("glitchy.db"), glitchy);

    QList<QVariantList> all;
    for (int i = 0; i < 20; ++i)
        all << between(i, 11.0, 91.17, 11.0 + i * 0.0001);
    writeTrack(file("all-glitches.db"), all);
}

void TestRobustGlitches::leftOut_data()
{
    QTest::addColumn<QString>("name");
    for (const Command& c : commands())
        QTest::newRow(c.name) << QString::fromLatin1(c.name);
}

void TestRobustGlitches::leftOut()
{
    QFETCH(QString, name);
    const Command& j = command(name);
    const Run clean = runCli(j.with(file("clean.db")));
    const Run speedy = runCli(j.with(file("speedy.db")));
    const Run glitchy = runCli(j.with(file("glitchy.db")));
    for (const Run* run : {&clean, &speedy, &glitchy})
        QVERIFY2(run->status == 0 && !run->crashed, qPrintable(QString::fromUtf8(run->err)));

    // A normal file says nothing more than before.
    QCOMPARE(clean.err, QByteArray());
    const QByteArray glitchNote =
        "6 fixes left out as GPS glitches: 3 with a latitude outside -90 to 90, 2 with a "
        "longitude outside -180 to 180, 1 with a position of exactly 0,0 (a receiver without a "
        "fix)\n";
    if (!j.readsSpeeds) {
        // The export reads no speed.
        QCOMPARE(speedy.err, QByteArray());
        QCOMPARE(glitchy.err, glitchNote);
    } else {
        const QByteArray speedNote =
            "2 speeds above 500 km/h left out of the maximum and the average\n";
        QCOMPARE(speedy.err, speedNote);
        QCOMPARE(glitchy.err, glitchNote + speedNote);
    }
    QCOMPARE(glitchy.out, speedy.out);
    if (name.startsWith(QLatin1String("trips")))
        QCOMPARE(speedy.out, clean.out);
    if (name == QLatin1String("stats")) {
        QCOMPARE(speedy.out, clean.out);
        QCOMPARE(clean.out, "Total distance: 5 km, Max speed: 40.00 km/h Avr speed: 40.00 km/h\n");
    }
    QVERIFY(!holdsNonFinite(glitchy.out));
    QVERIFY(!glitchy.out.contains("91.0000"));
    QVERIFY(!glitchy.out.contains("181.0000"));

    // The debug log names the first row left out.
    const Run debug = runCli(j.with(file("glitchy.db")) << QStringLiteral("--debug"));
    QVERIFY2(debug.err.contains("GPS glitch left out: row with id 515 (latitude 91, longitude "
                                "11): a latitude outside -90 to 90\n"),
             debug.err.constData());
}

void TestRobustGlitches::onlyGlitches_data()
{
    leftOut_data();
}

void TestRobustGlitches::onlyGlitches()
{
    // A day of fixes past the pole holds no track.
    QFETCH(QString, name);
    const Run run = runCli(command(name).with(file("all-glitches.db")));
    QCOMPARE(run.status, 1);
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(run.err, "20 fixes left out as GPS glitches: 20 with a latitude outside -90 to 90\n"
                      "No track. Please choose another date.\n");
}

void TestRobustGlitches::runs_data()
{
    // Rows of the drive changed: at rows first to last (included), the
    // latitude set to latitude; from row shiftFrom on, every row later by
    // shiftMs and latitude degrees further north.
    struct Change {
        int first = -1;
        int last = -1;
        double latitude = 0;
        int shiftFrom = -1;
        qint64 shiftMs = 0;
        double shiftLatitude = 0;
    };
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("note"); // on standard error; empty: like the clean drive
    int files = 0;
    const auto add = [this, &files](const char* tag, Change change, const QByteArray& note) {
        QList<QVariantList> rows = drive();
        for (int i = 0; i < rows.size(); ++i) {
            if (i >= change.first && i <= change.last)
                rows[i][4] = change.latitude;
            if (change.shiftFrom >= 0 && i >= change.shiftFrom) {
                rows[i][2] = rows[i][2].toLongLong() + change.shiftMs;
                rows[i][4] = rows[i][4].toDouble() + change.shiftLatitude;
            }
        }
        const QString name = QStringLiteral("run-%1.db").arg(++files);
        writeTrack(dir_.filePath(name), rows);
        QTest::newRow(tag) << name << note;
    };
    const QByteArray jumps = " left out as GPS glitches: ";
    add("one fix at latitude 0", {200, 200, 0.0},
        "1 fix" + jumps + "1 with a jump off the track at over 500 km/h\n");
    add("twenty fixes at latitude 0", {200, 219, 0.0},
        "20 fixes" + jumps + "20 with a jump off the track at over 500 km/h\n");
    add("twenty fixes 50 km south", {300, 319, 47.55},
        "20 fixes" + jumps + "20 with a jump off the track at over 500 km/h\n");
    add("twenty at the start of the day", {0, 19, 0.0},
        "20 fixes" + jumps + "20 with a jump off the track at over 500 km/h\n");
    add("twenty at the end of the day", {431, 450, 0.0},
        "20 fixes" + jumps + "20 with a jump off the track at over 500 km/h\n");
    // Real jumps: the car got there.
    add("the phone off an hour, then 1000 km on", {.shiftFrom = 300, .shiftMs = 3600 * 1000,
                                                   .shiftLatitude = 9.0},
        QByteArray());
    add("a car train: 40 s without fixes, 30 km on", {.shiftFrom = 300, .shiftMs = 40 * 1000,
                                                      .shiftLatitude = 0.27},
        QByteArray());
    add("a jump that never comes back", {.shiftFrom = 100, .shiftLatitude = 0.05}, QByteArray());
}

void TestRobustGlitches::runs()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, note);
    const bool glitches = !note.isEmpty();
    const Run clean = runCli(command("stats").with(file("clean.db")));
    for (const char* job : {"stats", "trips", "kml", "page"}) {
        const Run run = runCli(command(job).with(dir_.filePath(name)));
        QVERIFY2(run.status == 0 && !run.crashed, run.err.constData());
        QCOMPARE(run.err, note);
        QVERIFY(!holdsNonFinite(run.out));
    }
    const Run stats = runCli(command("stats").with(dir_.filePath(name)));
    if (glitches) {
        // Left out of the figures: the 5 km of the drive (less the rows
        // replaced at an end).
        QCOMPARE(stats.out, clean.out);
        const Run debug = runCli(command("stats").with(dir_.filePath(name)) << "--debug");
        QVERIFY2(debug.err.contains("GPS glitch left out: row with id ")
                     && debug.err.contains("a jump off the track at over 500 km/h\n"),
                 debug.err.constData());
    } else {
        QVERIFY2(stats.out != clean.out, stats.out.constData());
    }
}

QTEST_GUILESS_MAIN(TestRobustGlitches)
#include "test_robust_glitches.moc"
