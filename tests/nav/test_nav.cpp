/*
 * Tests the month view of a track database: fixes counted per day, the list and labels made from
 * those counts, the first and last day of a file, the date field's format, and the command line's
 * "days" output. initTestCase runs first and writes one database into a temporary directory. The
 * tests of counts, entries, bounds and the command line reopen it by path, so their expected
 * numbers all follow from the rows written there. The label and format tests need no database,
 * just a locale and dates.
 */
#include "nav/month.h"
#include "store/stamp.h"

#include "heldrows.h"
#include "trackfile.h"

#include <QProcess>
#include <QRegularExpression>

#include <QTemporaryDir>
#include <QTest>
#include <numeric>

using testsupport::TrackFile;
using testsupport::utcStamp;

namespace {

// What a listing must agree with: one count per whole day.
std::vector<qint64> countDayByDay(const store::Database& db, int year, int month)
{
    // Entry 0 is day 1, and days without rows keep their zero, so the length is the number of days
    // in the month: 29 for February 2020. One range query per day makes this independent of the
    // grouped count it is compared with.
    std::vector<qint64> counts;
    for (int d = 1; d <= QDate(year, month, 1).daysInMonth(); ++d)
        counts.push_back(testsupport::rowsInRange(db, store::dayRange(QDate(year, month, d))));
    return counts;
}

} // namespace

// Qt Test runs the private slots in the order declared, and calls a slot whose name ends in _data
// just before its test to fill the table that QFETCH reads. Without that suffix a slot would run
// as a test of its own.
class TestNav : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void groupedCountsMatchDailyCounts_data();
    void groupedCountsMatchDailyCounts();
    void entries_data();
    void entries();
    void labels_data();
    void labels();
    void rangeLabel_data();
    void rangeLabel();
    void dayBounds();
    void dateFieldFormat_data();
    void dateFieldFormat();
    void dateFieldFormatOfEveryLocale();
    void commandLine_data();
    void commandLine();

private:
    // Deletes the directory with all databases in it when the test object goes, so files made by
    // one test remain for the later ones.
    QTemporaryDir dir_;
    QString trackPath_;
};

void TestNav::initTestCase()
{
    // The writer is a local, gone before any test opens the file. A row added here changes the
    // totals, entries and command line output expected below.
    trackPath_ = dir_.filePath(QStringLiteral("month.db"));
    // Untyped stamps, so REAL and TEXT values stay what they were written as.
    TrackFile track(trackPath_,
                    QStringLiteral("CREATE TABLE points (id INTEGER PRIMARY KEY, battery, stamp, "
                                   "speedMS, latitude, longitude, altitude)"));
    qint64 id = 0;
    // Ids run upwards from 1 in the order of the calls, not of the stamps. dayBounds relies on the
    // 1 December 2020 row coming first and the 30 June 1969 row last, so new rows belong between
    // them.
    auto at = [&](const QVariant& stamp) {
        track.insert(QStringLiteral("id, stamp, speedMS, latitude, longitude"),
                     {++id, stamp, 1.0, 50.0, 10.0});
    };
    // December 2020: the edges of days and of the month.
    at(utcStamp(2020, 12, 1));                   // first instant of the month
    at(utcStamp(2020, 11, 30, 23, 59, 59, 999)); // last instant before it
    at(utcStamp(2020, 12, 5, 23, 59, 0));        // a day's last minute
    at(utcStamp(2020, 12, 5, 23, 59, 59, 999));
    at(utcStamp(2020, 12, 6));                      // next day's midnight
    at(utcStamp(2020, 12, 31, 23, 59, 59, 999));    // last instant of the month
    at(utcStamp(2021, 1, 1));                       // first of the next month
    // Half a millisecond past noon, a value no integer stamp can hold; it must still count for 7
    // December.
    at(double(utcStamp(2020, 12, 7, 12)) + 0.5);    // a REAL stamp
    at(QString::number(utcStamp(2020, 12, 8, 12))); // a TEXT stamp, read as its number
    // February of a leap year, and a month before 1970.
    at(utcStamp(2020, 2, 29, 10));
    at(utcStamp(2020, 3, 1));
    at(utcStamp(1969, 7, 20, 20, 17));
    at(utcStamp(1969, 7, 1));
    at(utcStamp(1969, 6, 30, 23, 59, 59, 999));
}

void TestNav::groupedCountsMatchDailyCounts_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<qint64>("total");
    // Nine rows lie around this month, and the ones of 30 November and 1 January fall outside: 1 +
    // 2 + 1 + 1 + 1 + 1 for days 1, 5, 6, 7, 8 and 31 gives 7.
    QTest::newRow("December 2020") << 2020 << 12 << qint64(7);
    QTest::newRow("leap February") << 2020 << 2 << qint64(1);
    QTest::newRow("before 1970") << 1969 << 7 << qint64(2);
    // The day-by-day count gives 31 zeros here, so the grouped count must also return 31 zeros and
    // not an empty vector.
    QTest::newRow("empty month") << 2019 << 12 << qint64(0);
}

void TestNav::groupedCountsMatchDailyCounts()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(qint64, total);
    const store::Database db = store::Database::open(trackPath_);
    const std::vector<qint64> counts = nav::countDaysOfMonth(db, year, month);
    QCOMPARE(counts, countDayByDay(db, year, month));
    // The total worked out by hand catches a mistake that both ways of counting share, such as a
    // wrong day range. The start value is a qint64 because it sets the type of the sum, and
    // QCOMPARE needs the same type on both sides.
    QCOMPARE(std::accumulate(counts.begin(), counts.end(), qint64(0)), total);
}

void TestNav::entries_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QStringList>("expected");
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // The 5th merely picks the month: every day with points is listed, days without any are left
    // out, and the total closes the list.
    QTest::newRow("English") << english << QDate(2020, 12, 5)
                             << QStringList{
                                    "1 December, points: 1",  "5 December, points: 2",
                                    "6 December, points: 1",  "7 December, points: 1",
                                    "8 December, points: 1",  "31 December, points: 1",
                                    "Total: 7 points in December 2020"};
    QTest::newRow("empty month") << english << QDate(2019, 12, 24)
                                 << QStringList{"No points in: December 2019"};
    // The locale changes the month names alone; "points" and "Total" stay English, and a count of
    // 1 keeps the plural.
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << QDate(2020, 2, 1)
                            << QStringList{"29 Februar, points: 1",
                                           "Total: 1 points in Februar 2020"};
    // Russian declines month names: "of July" after a day, "July" alone.
    QTest::newRow("Russian") << QLocale(QLocale::Russian, QLocale::Russia) << QDate(1969, 7, 1)
                             << QStringList{"1 июля, points: 1", "20 июля, points: 1",
                                            "Total: 2 points in июль 1969"};
}

void TestNav::entries()
{
    QFETCH(QLocale, locale);
    QFETCH(QDate, date);
    QFETCH(QStringList, expected);
    const store::Database db = store::Database::open(trackPath_);
    QCOMPARE(
        nav::dayListEntries(date, nav::countDaysOfMonth(db, date.year(), date.month()), locale),
        expected);
}

void TestNav::labels_data()
{
    QTest::addColumn<QLocale>("locale");
    // String literals streamed into a QString column are converted from UTF-8, which keeps the é
    // of the French row intact.
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("logLine");
    QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates)
                             << "05 December 2020"
                             << "Selected month2: 2020, December 05";
    QTest::newRow("French") << QLocale(QLocale::French, QLocale::France) << "05 décembre 2020"
                            << "Selected month2: 2020, décembre 05";
}

void TestNav::labels()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, label);
    QFETCH(QString, logLine);
    // Both texts pad the day to two digits, "05", unlike the day list and the range label, which
    // write "5 December" and "7 May".
    QCOMPARE(nav::mapDateLabel(QDate(2020, 12, 5), locale), label);
    QCOMPARE(nav::selectedDateLogLine(QDate(2020, 12, 5), locale), logLine);
}

void TestNav::rangeLabel_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    QTest::addColumn<QString>("label");
    const QLocale english(QLocale::English, QLocale::UnitedKingdom);
    QTest::newRow("a year") << english << QDate(2023, 1, 1) << QDate(2023, 12, 31)
                            << QStringLiteral("1 January 2023 \u2013 31 December 2023");
    // Equal ends collapse to a single date with no dash. Different ends are each written in full,
    // even where the year, or the month too, is the same.
    QTest::newRow("one day") << english << QDate(2023, 5, 7) << QDate(2023, 5, 7)
                             << QStringLiteral("7 May 2023");
    // Month names as they stand after a day number.
    QTest::newRow("Russian") << QLocale(QLocale::Russian, QLocale::Russia) << QDate(2023, 7, 1)
                             << QDate(2023, 7, 20)
                             << QStringLiteral("1 июля 2023 \u2013 20 июля 2023");
}

void TestNav::rangeLabel()
{
    QFETCH(QLocale, locale);
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    QFETCH(QString, label);
    QCOMPARE(nav::rangeDateLabel(first, last, locale), label);
}

void TestNav::dayBounds()
{
    // The fixture's fixes are out of order: its first id is in 2020, its last
    // in 1969.
    const store::Database db = store::Database::open(trackPath_);
    const nav::DayBounds bounds = nav::fileDayBounds(db);
    // Expected are the days of the rows with the first and the last id, put in date order. The row
    // of 1 January 2021 lies between them by id and does not widen the range.
    QCOMPARE(bounds.first, QDate(1969, 6, 30));
    QCOMPARE(bounds.last, QDate(2020, 12, 1));

    const QString emptyPath = dir_.filePath(QStringLiteral("empty.db"));
    // A temporary that ends with the statement, leaving a file without fixes. The braces matter:
    // with parentheses the line would declare a variable called emptyPath.
    TrackFile{emptyPath};
    const nav::DayBounds none = nav::fileDayBounds(store::Database::open(emptyPath));
    // A file without fixes gives two invalid dates, so callers have to test isValid() before using
    // the bounds.
    QVERIFY(!none.first.isValid() && !none.last.isValid());

    const QString inOrderPath = dir_.filePath(QStringLiteral("inorder.db"));
    {
        // The block ends the writer's life before the file is opened for reading.
        TrackFile track(inOrderPath);
        // One millisecond after midnight here and one before midnight in the last row pin the days
        // to UTC. Read in a zone west of it, the first would fall on 31 December 2022; in a zone
        // east of it, the last on 1 January 2024.
        track.add(1, utcStamp(2023, 1, 1, 0, 0, 0, 1), 1, 50, 10);
        track.add(2, utcStamp(2023, 6, 1), 1, 50, 10);
        track.add(3, utcStamp(2023, 12, 31, 23, 59, 59, 999), 1, 50, 10);
    }
    const nav::DayBounds year = nav::fileDayBounds(store::Database::open(inOrderPath));
    QCOMPARE(year.first, QDate(2023, 1, 1));
    QCOMPARE(year.last, QDate(2023, 12, 31));
}

void TestNav::dateFieldFormat_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("format");
    QTest::newRow("American") << QLocale(QLocale::English, QLocale::UnitedStates) << "MMMM d, yyyy";
    QTest::newRow("British") << QLocale(QLocale::English, QLocale::UnitedKingdom) << "d MMMM yyyy";
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << "d. MMMM yyyy";
    // Built from Qt's own long format, since that text comes from locale data that differs between
    // Qt releases. Just the weekday is cut out, so no separator may be lost or added beside it.
    QTest::newRow("Chinese, weekday last") << QLocale(QLocale::Chinese, QLocale::China)
                                           << QLocale(QLocale::Chinese, QLocale::China)
                                                  .dateFormat(QLocale::LongFormat)
                                                  .remove(QStringLiteral("dddd"));
}

void TestNav::dateFieldFormat()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, format);
    QCOMPARE(nav::dateFieldFormat(locale), format);
}

// No regional format keeps a weekday, and each still has the day, the month
// and the year, with no separator left hanging at either end.
void TestNav::dateFieldFormatOfEveryLocale()
{
    const QList<QLocale> locales =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    // With an empty or very short list the loop would pass having checked next to nothing.
    QVERIFY(locales.size() > 100);
    // Matches a run of exactly three or four d, the short and long weekday names. A day number, d
    // or dd, does not match: "dddd, d MMMM" is caught, "d. MMMM yyyy" is not.
    const QRegularExpression weekday(QStringLiteral("(^|[^d])d{3,4}($|[^d])"));
    for (const QLocale& locale : locales) {
        const QString format = nav::dateFieldFormat(locale);
        // Quoted parts are literal text and may hold the letters searched for: in "MMMM 'de' yyyy"
        // the d of 'de' would pass for a day number.
        QString unquoted = format;
        unquoted.remove(QRegularExpression(QStringLiteral("'[^']*'")));
        const QString context = locale.name() + QStringLiteral(": ") + format;
        QVERIFY2(!unquoted.contains(weekday), qPrintable(context));
        QVERIFY2(unquoted.contains(QLatin1Char('d')) && unquoted.contains(QLatin1Char('M'))
                     && unquoted.contains(QLatin1Char('y')),
                 qPrintable(context));
        // front() and back() need a non-empty string. The check above ensures it, as a failed
        // QVERIFY2 returns from the test at once.
        QVERIFY2(!format.front().isSpace() && format.front() != QLatin1Char(',')
                     && !format.back().isSpace() && format.back() != QLatin1Char(','),
                 qPrintable(context));
        // The field reads back what it shows (Qt does not read digits beyond
        // the Basic Multilingual Plane, as Chakma's are).
        if (locale.zeroDigit().size() > 1)
            continue;
        // Writing and reading use the same format and locale, so a format that drops or blurs a
        // part of the date fails: 16 November 2019 must come back as the same day.
        const QDate day(2019, 11, 16);
        QVERIFY2(locale.toDate(locale.toString(day, format), format) == day,
                 qPrintable(context + " " + locale.toString(day, format)));
    }
}

void TestNav::commandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    // Text to be found somewhere in the error output, whereas standard output must match in full.
    QTest::addColumn<QString>("err");
    QTest::newRow("a month") << QStringList{"2020-02"} << 0
                             << "29 February, points: 1\nTotal: 1 points in February 2020\n"
                             << "";
    // A month without points is a valid answer with status 0. Status 2 stands for wrong arguments,
    // status 1 for a file that cannot be found.
    QTest::newRow("empty month") << QStringList{"2019-12"} << 0 << "No points in: December 2019\n"
                                 << "";
    QTest::newRow("not a month") << QStringList{"2020-13"} << 2 << ""
                                 << "2020-13";
    QTest::newRow("missing month") << QStringList{} << 2 << ""
                                   << "Expected 2";
    QTest::newRow("missing file") << QStringList{"MISSING", "2020-02"} << 1 << ""
                                  << "no such file";
}

void TestNav::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    // value(0) gives an empty string for an empty list, where args[0] would be out of range; the
    // "missing month" row has no arguments. That row then runs with the track path alone, one
    // argument short.
    if (args.value(0) == QLatin1String("MISSING"))
        args[0] = dir_.filePath(QStringLiteral("missing.db"));
    else
        args.prepend(trackPath_);
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Fixes the language of the month names, so "February" is expected whatever locale the machine
    // uses. The rest of the environment is passed on unchanged.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    cli.setProcessEnvironment(env);
    // The path of the program comes from the environment. If the variable is unset the start
    // fails, and waitForFinished below returns false.
    cli.start(qEnvironmentVariable("DROVANTA_CLI"), QStringList{"days"} + args);
    // Has to come before the checks below: the exit code and the complete output exist only once
    // the process has ended.
    QVERIFY(cli.waitForFinished());
    QCOMPARE(cli.exitCode(), status);
    QCOMPARE(QString::fromUtf8(cli.readAllStandardOutput()), out);
    QVERIFY(QString::fromUtf8(cli.readAllStandardError()).contains(err));
}

// Creates a QCoreApplication, so the tests run without a display. The moc file is included after
// it because the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestNav)
#include "test_nav.moc"
