/*
 * Checks the GPX writer directly, by calling it on small track files that the tests fill
 * themselves. The usual path is to write rows through TrackFile, let it go out of scope, export a
 * date range with the write helper, and examine the bytes, row count, sink calls and log it
 * collected. Time formatting is tested apart from any file, against fixed texts and against
 * QDateTime. The remaining tests cover the exact document, empty ranges, unusual values, the split
 * into segments, long output and rows without a usable position.
 */
#include "export/gpx.h"
#include "store/database.h"

#include "trackfile.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

using testsupport::TrackFile;
using testsupport::utcStamp;

namespace {

// Metres of one degree along a meridian on the sphere of 6371 km.
constexpr double metresPerDegree = 6371000 * 3.141592653589793 / 180;

// All that one export gives back, gathered so that a test can check the output and the way it was
// delivered.
struct Written {
    QByteArray bytes;
    // Counts calls of the sink, not fixes or segments.
    int pieces = 0;
    // The return value of writeDocument: the number of fixes in the range.
    qsizetype rows = 0;
    QStringList log;
};

// Exports a range and records what both callbacks receive. An exception from the writer passes
// through and the partial result is lost, which is why badRow does not use this helper.
Written write(const QString& path, store::StampRange range)
{
    const store::Database db = store::Database::open(path);
    Written written;
    written.rows = gpx::writeDocument(
        db, range,
        [&](const char* data, qsizetype size) {
            // Copies the bytes during the call, so nothing here depends on the buffer afterwards.
            written.bytes.append(data, size);
            ++written.pieces;
        },
        [&](const QString& line) { written.log << line; });
    return written;
}

// The number of trkpt in each trkseg, in order.
QList<int> segmentSizes(const QByteArray& bytes)
{
    // Relies on the writer putting each tag on a line of its own. Lines still end in a carriage
    // return after the split, hence contains rather than equality.
    QList<int> sizes;
    for (const QByteArray& segment : bytes.split('\n')) {
        // A closing tag has a slash after the bracket and does not match, so a segment is counted
        // once. A trkpt ahead of the first segment is ignored, which also keeps last() off an
        // empty list.
        if (segment.contains("<trkseg>"))
            sizes << 0;
        else if (segment.contains("<trkpt ") && !sizes.isEmpty())
            ++sizes.last();
    }
    return sizes;
}

} // namespace

// The tests share nothing but the temporary folder, so their order does not matter.
class TestGpx : public QObject {
    Q_OBJECT

private slots:
    void time_data();
    void time();
    void timeMatchesQDateTime();
    void wholeDocument();
    void emptyRange();
    void values_data();
    void values();
    void segments_data();
    void segments();
    void longTrackInPieces();
    void badRow_data();
    void badRow();

private:
    // A test with data rows asks for the same name on each row, and so relies on TrackFile
    // starting the file afresh.
    QString newPath(const char* name) { return dir_.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir_;
};

// Stamps are milliseconds since 1970 in UTC. The rows sit where calendar arithmetic tends to slip:
// around zero, at leap days, at changes in the width of the year and at both ends of the 64-bit
// range.
void TestGpx::time_data()
{
    QTest::addColumn<qint64>("stamp");
    QTest::addColumn<QString>("text");
    QTest::newRow("epoch") << qint64(0) << "1970-01-01T00:00:00Z";
    // Decimals appear only when the milliseconds are not zero, and then always as three digits.
    QTest::newRow("a millisecond after") << qint64(1) << "1970-01-01T00:00:00.001Z";
    // Negative stamps need rounding down, not towards zero: -1 is the last millisecond of the day
    // before, whereas plain integer division would put it on day 0.
    QTest::newRow("a millisecond before") << qint64(-1) << "1969-12-31T23:59:59.999Z";
    QTest::newRow("a second before") << qint64(-1000) << "1969-12-31T23:59:59Z";
    // -1500 ms is second -2 plus 500 ms, hence 58.500 and not 59.500.
    QTest::newRow("a second and a half before") << qint64(-1500) << "1969-12-31T23:59:58.500Z";
    QTest::newRow("moon landing") << utcStamp(1969, 7, 20, 20, 17, 40) << "1969-07-20T20:17:40Z";
    QTest::newRow("tenths") << utcStamp(2019, 5, 7, 10, 0, 0, 120) << "2019-05-07T10:00:00.120Z";
    QTest::newRow("leap day") << utcStamp(2020, 2, 29, 23, 59, 59) << "2020-02-29T23:59:59Z";
    // 1900 is divisible by 100 but not by 400, so February has 28 days.
    QTest::newRow("first of March after 1900's non-leap February")
        << utcStamp(1900, 3, 1) << "1900-03-01T00:00:00Z";
    // Years below 1000 are padded with zeros to four digits.
    QTest::newRow("year 1") << utcStamp(1, 1, 1) << "0001-01-01T00:00:00Z";
    QTest::newRow("last millisecond of 9999")
        << utcStamp(9999, 12, 31, 23, 59, 59, 999) << "9999-12-31T23:59:59.999Z";
    // One day of 86400000 ms after the start of the last day of 9999. The year grows to five
    // digits and is not cut.
    QTest::newRow("year 10000") << utcStamp(9999, 12, 31) + 86400000LL << "10000-01-01T00:00:00Z";
    QTest::newRow("largest stamp")
        << std::numeric_limits<qint64>::max() << "292278994-08-17T07:12:55.807Z";
    // The stamp ends in -808 ms, which rounded down gives .192. Intermediate steps must not
    // overflow at this end either, and the minus sign comes before the year.
    QTest::newRow("smallest stamp")
        << std::numeric_limits<qint64>::min() << "-292275055-05-16T16:47:04.192Z";
}

void TestGpx::time()
{
    QFETCH(qint64, stamp);
    QFETCH(QString, text);
    QCOMPARE(gpx::formatTime(stamp), text);
}

void TestGpx::timeMatchesQDateTime()
{
    // The fixed seed repeats the same stamps on each run, so a failure can be reproduced.
    QRandomGenerator random(1970);
    const qint64 first = utcStamp(1, 1, 1);
    // The span is about 3.2e14 ms, too large for a 32-bit bound, so the random offset is drawn as
    // a double.
    const qint64 last = utcStamp(9999, 12, 31, 23, 59, 59, 999);
    for (int i = 0; i < 200000; ++i) {
        // Whole seconds half the time, since they are written without decimals.
        qint64 stamp = first + qint64(random.bounded(double(last - first)));
        // The remainder has the sign of the stamp, so this moves towards 1970: -1500 becomes
        // -1000. It is a whole second either way, and the stamp stays within the span.
        if (i % 2)
            stamp -= stamp % 1000;
        const QDateTime utc = QDateTime::fromMSecsSinceEpoch(stamp, Qt::UTC);
        // The same rule as in the rows above: milliseconds are in the pattern only when there are
        // some. A negative remainder counts as true as well.
        const QString expected =
            utc.toString(stamp % 1000 ? QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")
                                      : QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
        // Compared by hand so that the failure names the stamp along with both texts.
        if (gpx::formatTime(stamp) != expected)
            QFAIL(qPrintable(
                QStringLiteral("%1: %2, not %3").arg(stamp).arg(gpx::formatTime(stamp), expected)));
    }
}

// Compares a whole small document byte for byte, including indentation and line ends. The rows
// combine both edges of the range, missing and unusable values, a gap and a fractional stamp.
void TestGpx::wholeDocument()
{
    const QString path = newPath("whole.db");
    {
        // The inner block closes the track file before the export opens it.
        TrackFile track(path);
        // The last millisecond before the range and the first after it stay out.
        track.add(1, utcStamp(1969, 12, 30, 23, 59, 59, 999), 3, -34.5, -58.5);
        // Midnight at the start of the range belongs to it.
        track.add(2, utcStamp(1969, 12, 31), 3, -34.6037, -58.3816);
        // No altitude: no ele.
        track.insert(QStringLiteral("id, stamp, speedMS, latitude, longitude, altitude"),
                     {3, -1, 2.5, -34.6037, -58.3816, QVariant()});
        // No speed: no extensions.
        track.insert(QStringLiteral("id, stamp, speedMS, latitude, longitude, altitude"),
                     {4, 0, QVariant(), -34.6033, -58.3811, -12.25});
        // 1.1 km on: a new segment.
        track.insert(QStringLiteral("id, stamp, speedMS, latitude, longitude, altitude"),
                     {5, 1, 13.88, -34.6133, -58.3811, 31});
        // Neither is a number: both elements go, the fix stays. A stamp with a
        // fraction is the millisecond it falls in.
        track.insert(
            QStringLiteral("id, stamp, speedMS, latitude, longitude, altitude"),
            {6, 1500.75, QStringLiteral("fast"), -34.613, -58.3809, QStringLiteral("n/a")});
        track.add(7, utcStamp(1970, 1, 2), 3, -34.7, -58.4);
    }
    // Both dates count in full, so the range ends just before the start of the 2nd of January.
    const Written written = write(path, store::dateRange(QDate(1969, 12, 31), QDate(1970, 1, 1)));
    // Coordinates carry twelve decimals, while altitude and speed have just the digits they need.
    // Stamp -1 becomes 23:59:59.999 on the 31st, and 1500.75 becomes 00:00:01.500. The altitude of
    // 150 in the first trkpt is the one TrackFile::add stores when none is passed. The version
    // macro is joined to the neighbouring literals by the preprocessor's adjacent strings.
    const QByteArray expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<gpx version=\"1.1\" creator=\"Drovanta GPS tracks viewer " DROVANTA_VERSION "\""
        " xmlns=\"http://www.topografix.com/GPX/1/1\""
        " xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v2\""
        " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
        " xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1"
        " http://www.topografix.com/GPX/1/1/gpx.xsd"
        " http://www.garmin.com/xmlschemas/TrackPointExtension/v2"
        " https://www8.garmin.com/xmlschemas/TrackPointExtensionv2.xsd\">\r\n"
        "  <metadata>\r\n"
        "    <name>Drovanta track 1969-12-31 to 1970-01-01</name>\r\n"
        "    <desc>The fixes stamped from 1969-12-31T00:00:00Z up to 1970-01-02T00:00:00Z"
        " (excluded)</desc>\r\n"
        "  </metadata>\r\n"
        "  <trk>\r\n"
        "    <name>Drovanta track 1969-12-31 to 1970-01-01</name>\r\n"
        "    <trkseg>\r\n"
        "      <trkpt lat=\"-34.603700000000\" lon=\"-58.381600000000\">\r\n"
        "        <ele>150</ele>\r\n"
        "        <time>1969-12-31T00:00:00Z</time>\r\n"
        "        <extensions>\r\n"
        "          <gpxtpx:TrackPointExtension>\r\n"
        "            <gpxtpx:speed>3</gpxtpx:speed>\r\n"
        "          </gpxtpx:TrackPointExtension>\r\n"
        "        </extensions>\r\n"
        "      </trkpt>\r\n"
        "      <trkpt lat=\"-34.603700000000\" lon=\"-58.381600000000\">\r\n"
        "        <time>1969-12-31T23:59:59.999Z</time>\r\n"
        "        <extensions>\r\n"
        "          <gpxtpx:TrackPointExtension>\r\n"
        "            <gpxtpx:speed>2.5</gpxtpx:speed>\r\n"
        "          </gpxtpx:TrackPointExtension>\r\n"
        "        </extensions>\r\n"
        "      </trkpt>\r\n"
        "      <trkpt lat=\"-34.603300000000\" lon=\"-58.381100000000\">\r\n"
        "        <ele>-12.25</ele>\r\n"
        "        <time>1970-01-01T00:00:00Z</time>\r\n"
        "      </trkpt>\r\n"
        "    </trkseg>\r\n"
        "    <trkseg>\r\n"
        "      <trkpt lat=\"-34.613300000000\" lon=\"-58.381100000000\">\r\n"
        "        <ele>31</ele>\r\n"
        "        <time>1970-01-01T00:00:00.001Z</time>\r\n"
        "        <extensions>\r\n"
        "          <gpxtpx:TrackPointExtension>\r\n"
        "            <gpxtpx:speed>13.88</gpxtpx:speed>\r\n"
        "          </gpxtpx:TrackPointExtension>\r\n"
        "        </extensions>\r\n"
        "      </trkpt>\r\n"
        "      <trkpt lat=\"-34.613000000000\" lon=\"-58.380900000000\">\r\n"
        "        <time>1970-01-01T00:00:01.500Z</time>\r\n"
        "      </trkpt>\r\n"
        "    </trkseg>\r\n"
        "  </trk>\r\n"
        "</gpx>\r\n";
    QCOMPARE(written.bytes, expected);
    // Ids 2 to 6; ids 1 and 7 lie outside the range.
    QCOMPARE(written.rows, 5);
    // A document this small reaches the sink in a single call.
    QCOMPARE(written.pieces, 1);
    QCOMPARE(written.log, QStringList{QStringLiteral("found: 5 records")});

    // One day is named by itself.
    const Written day = write(path, store::dayRange(QDate(1969, 12, 31)));
    QVERIFY(day.bytes.contains("    <name>Drovanta track 1969-12-31</name>\r\n"));
    // Id 2 at midnight and id 3 in the last millisecond of that day.
    QCOMPARE(day.rows, 2);
}

// With fixes on the days before and after but none on the 16th, the sink must not be called at
// all, not even for the header. The count is still logged.
void TestGpx::emptyRange()
{
    const QString path = newPath("empty.db");
    {
        TrackFile track(path);
        track.add(1, utcStamp(2020, 11, 15, 12), 3, 55.7, 37.6);
        track.add(2, utcStamp(2020, 11, 17), 3, 55.7, 37.6);
    }
    const Written written = write(path, store::dayRange(QDate(2020, 11, 16)));
    QCOMPARE(written.rows, 0);
    QCOMPARE(written.pieces, 0);
    QCOMPARE(written.log, QStringList{QStringLiteral("found: 0 records")});
}

void TestGpx::values_data()
{
    // What the altitude and speed columns hold, and the text of ele and
    // gpxtpx:speed ("" when the element is left out).
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("integer") << QVariant(150) << QByteArray("150");
    // The shortest decimal text that gives the same double when parsed, not the full binary
    // expansion.
    QTest::newRow("shortest that reads back") << QVariant(0.1) << QByteArray("0.1");
    // 13.88 as a float is a slightly different number once widened, and the text shows the double
    // that is stored.
    QTest::newRow("a float widened")
        << QVariant(double(13.88f)) << QByteArray("13.880000114440918");
    // The sign of a negative zero is dropped.
    QTest::newRow("negative zero") << QVariant(-0.0) << QByteArray("0");
    QTest::newRow("negative") << QVariant(-3.5) << QByteArray("-3.5");
    // XML Schema decimals have no exponent, so very small and very large values are written out in
    // full.
    QTest::newRow("tiny, no exponent") << QVariant(1e-7) << QByteArray("0.0000001");
    QTest::newRow("huge, no exponent") << QVariant(1e21) << QByteArray("1000000000000000000000");
    // Text that reads as a number counts as one, with the spaces around it ignored.
    QTest::newRow("numeric text") << QVariant(QStringLiteral(" 12.5 ")) << QByteArray("12.5");
    QTest::newRow("NULL") << QVariant() << QByteArray();
    QTest::newRow("text") << QVariant(QStringLiteral("n/a")) << QByteArray();
    QTest::newRow("BLOB") << QVariant(QByteArray("\x01", 1)) << QByteArray();
    // Infinity has no decimal text, so the element is left out as for NULL.
    QTest::newRow("infinite") << QVariant(std::numeric_limits<double>::infinity()) << QByteArray();
}

// Puts the same value into altitude and speed, so one row checks both elements.
void TestGpx::values()
{
    QFETCH(QVariant, value);
    QFETCH(QByteArray, text);
    const QString path = newPath("values.db");
    {
        TrackFile track(path);
        track.insert(QStringLiteral("id, stamp, speedMS, latitude, longitude, altitude"),
                     {1, utcStamp(2020, 11, 16, 12), value, 55.7, 37.6, value});
    }
    const QByteArray bytes = write(path, store::dayRange(QDate(2020, 11, 16))).bytes;
    // The fix and its time must be there whatever the value is; an unusable altitude or speed does
    // not cost the position.
    QCOMPARE(bytes.count("<trkpt "), 1);
    QCOMPARE(bytes.count("<time>2020-11-16T12:00:00Z</time>"), 1);
    if (text.isEmpty()) {
        QVERIFY(!bytes.contains("<ele>"));
        // Speed is all that the extensions hold, so without it the wrapper goes too and no empty
        // element remains.
        QVERIFY(!bytes.contains("<extensions>"));
    } else {
        QVERIFY2(bytes.contains("<ele>" + text + "</ele>"), bytes.constData());
        QVERIFY2(bytes.contains("<gpxtpx:speed>" + text + "</gpxtpx:speed>"), bytes.constData());
    }
}

void TestGpx::segments_data()
{
    // Fixes as metres north of a start point; the fixes of each segment.
    QTest::addColumn<QList<double>>("north");
    QTest::addColumn<QList<int>>("sizes");
    QTest::newRow("no gap") << QList<double>{0, 10, 20, 35} << QList<int>{4};
    // Two steps of 149.9 m put the ends 299.8 m apart, but the distance that counts is the one
    // between neighbouring fixes.
    QTest::newRow("just below the limit") << QList<double>{0, 149.9, 299.8} << QList<int>{3};
    QTest::newRow("a gap") << QList<double>{0, 10, 500, 510, 520} << QList<int>{2, 3};
    // 490 m out and 480 m back are two gaps, which leaves the spike alone in a segment. No fix is
    // dropped: 2 + 1 + 2 = 5.
    QTest::newRow("a spike and back") << QList<double>{0, 10, 500, 20, 30} << QList<int>{2, 1, 2};
    QTest::newRow("a lone first fix") << QList<double>{0, 400, 410} << QList<int>{1, 2};
    // A single fix after a gap still gets a segment of its own.
    QTest::newRow("a lone last fix") << QList<double>{0, 10, 900} << QList<int>{2, 1};
    QTest::newRow("one fix") << QList<double>{0} << QList<int>{1};
}

void TestGpx::segments()
{
    QFETCH(QList<double>, north);
    QFETCH(QList<int>, sizes);
    const QString path = newPath("segments.db");
    {
        TrackFile track(path);
        // Metres become degrees of latitude at a fixed longitude: 149.9 m is about 0.00135
        // degrees. The stamps rise by one second, which keeps the fixes in the order of the list.
        for (int i = 0; i < north.size(); ++i)
            track.add(i + 1, utcStamp(2020, 11, 16, 7) + i * 1000, 5,
                      48.2082 + north[i] / metresPerDegree, 16.3738);
    }
    const Written written = write(path, store::dayRange(QDate(2020, 11, 16)));
    QCOMPARE(segmentSizes(written.bytes), sizes);
    // segmentSizes looks at opening tags only, so a segment left open would otherwise go
    // unnoticed.
    QCOMPARE(written.bytes.count("<trkseg>"), written.bytes.count("</trkseg>"));
}

void TestGpx::longTrackInPieces()
{
    // Several megabytes: the document reaches the sink in pieces, whole.
    const QString path = newPath("long.db");
    const int fixes = 30000;
    {
        TrackFile track(path);
        track.exec(QStringLiteral("BEGIN"));
        // Neighbouring fixes are about 5.6 m apart. The integer division i / 1000 adds another
        // 0.01 degrees, about 1.1 km, at every thousandth fix, which starts a new segment there.
        for (int i = 0; i < fixes; ++i)
            track.add(i + 1, utcStamp(2020, 11, 16, 1) + i * 1000, 5,
                      -33.9 + i * 0.00005 + (i / 1000) * 0.01, 151.2);
        track.exec(QStringLiteral("COMMIT"));
    }
    const Written written = write(path, store::dayRange(QDate(2020, 11, 16)));
    QCOMPARE(written.rows, fixes);
    // More than two calls show that the output is split up, without tying the test to a buffer
    // size.
    QVERIFY2(written.pieces > 2, QByteArray::number(written.pieces));
    QCOMPARE(written.bytes.count("<trkpt "), fixes);
    // 30000 / 1000 gives 30 segments of 1000 fixes. A fix lost or repeated where two pieces meet
    // would upset these counts.
    QCOMPARE(segmentSizes(written.bytes), QList<int>(fixes / 1000, 1000));
    // The last fix is 29999 s, or 8:19:59, after 01:00.
    QVERIFY(written.bytes.contains("<time>2020-11-16T09:19:59Z</time>\r\n"));
    // The closing tags show that the last, partly filled piece was delivered too.
    QVERIFY(written.bytes.endsWith("      </trkpt>\r\n    </trkseg>\r\n  </trk>\r\n</gpx>\r\n"));
}

// Unlike altitude and speed, a position cannot be left out, so these values must stop the export.
// The reason is a text the error has to contain.
void TestGpx::badRow_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("reason");
    QTest::newRow("NULL latitude") << "latitude" << QVariant() << "NULL";
    QTest::newRow("text longitude") << "longitude" << QVariant(QStringLiteral("east")) << "east";
    QTest::newRow("binary latitude") << "latitude" << QVariant(QByteArray("\x01", 1)) << "BLOB";
}

void TestGpx::badRow()
{
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QFETCH(QString, reason);
    const QString path = newPath("bad.db");
    {
        TrackFile track(path);
        track.add(1, utcStamp(2020, 11, 16, 9), 3, 48.2, 16.37);
        // The other coordinate stays valid, so the column named in the message has to be the one
        // under test.
        const QVariant latitude = column == QLatin1String("latitude") ? value : QVariant(48.2002);
        const QVariant longitude = column == QLatin1String("longitude") ? value : QVariant(16.37);
        track.insert(QStringLiteral("id, stamp, latitude, longitude"),
                     {417, utcStamp(2020, 11, 16, 9, 0, 2), latitude, longitude});
        track.add(418, utcStamp(2020, 11, 16, 9, 0, 3), 3, 48.2003, 16.37);
    }
    // Opened here rather than through the write helper, so that the log and the piece count
    // outlive the exception.
    const store::Database db = store::Database::open(path);
    QStringList log;
    int pieces = 0;
    try {
        gpx::writeDocument(
            db, store::dayRange(QDate(2020, 11, 16)), [&](const char*, qsizetype) { ++pieces; },
            [&](const QString& line) { log << line; });
        // Reached only if no exception came; without it, an export that accepted the row would go
        // on to the checks below.
        QFAIL("a bad position was exported");
    } catch (const store::Error& e) {
        const QString message = e.message();
        QVERIFY2(message.contains(path), qPrintable(message));
        QVERIFY2(message.contains(QLatin1String("id 417")), qPrintable(message));
        // The column name is expected in double quotes, so the bare word elsewhere in the message
        // is not enough.
        QVERIFY2(message.contains(QLatin1Char('"') + column + QLatin1Char('"')),
                 qPrintable(message));
        QVERIFY2(message.contains(reason), qPrintable(message));
    }
    // Counted to the end, and nothing of a small document went out.
    QCOMPARE(log, QStringList{QStringLiteral("found: 3 records")});
    // The header and the good fix before the bad row were still held back when the error came, so
    // the receiver got no partial document.
    QCOMPARE(pieces, 0);
}

// Supplies main without a GUI; the moc include after it is needed for the Q_OBJECT class declared
// in this source file.
QTEST_GUILESS_MAIN(TestGpx)
#include "test_gpx.moc"
