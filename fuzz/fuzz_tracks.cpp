// libFuzzer target: the input bytes become the rows (and sometimes the
// columns) of a small points table; the month listing, the map page and the
// KML document are then built from it exactly as the viewer does. Every
// failure must be a clean store::Error; anything else (a crash, a sanitizer
// report, another exception, a broken invariant below) stops the fuzzer.
//
// Invariants checked on every input:
// - the month listing counts each day exactly as one count per whole day does;
// - the KML document is ASCII, counts the rows of the range and writes no
//   non-finite number;
// - the streaming map page (map::drawRange, the one the viewer and the tool
//   run) equals the held-rows reference in page, figures and failure;
// - the page's addLine lines hold no non-finite number and match its segment count;
// - a credential, whatever it holds, reaches the page only percent-encoded.

#include "heldrows.h"

#include "export/kml.h"
#include "map/credentials.h"
#include "map/range.h"
#include "map/stats.h"
#include "map/templates.h"
#include "map/walk.h"
#include "nav/month.h"
#include "store/database.h"
#include "store/fixes.h"
#include "store/stamp.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

[[noreturn]] void violated(const char* what, const QString& detail = {})
{
    std::fprintf(stderr, "INVARIANT BROKEN: %s\n%s\n", what, qPrintable(detail.left(2000)));
    std::abort();
}

// Consumes the fuzzer's bytes; reads past the end give zeros.
class Input {
public:
    Input(const uint8_t* data, size_t size)
        : p_(data)
        , end_(data + size)
    {
    }
    bool empty() const { return p_ >= end_; }
    uint8_t byte() { return p_ < end_ ? *p_++ : 0; }
    template <class T> T raw()
    {
        unsigned char buffer[sizeof(T)] = {};
        for (auto& b : buffer)
            b = byte();
        T value;
        std::memcpy(&value, buffer, sizeof(T));
        return value;
    }
    QByteArray bytes(int maxLength)
    {
        const int length = byte() % (maxLength + 1);
        QByteArray out;
        for (int i = 0; i < length; ++i)
            out.append(char(byte()));
        return out;
    }

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

// One SQL value of any storage class.
struct Value {
    enum Kind { Null, Integer, Real, Text, Blob } kind = Null;
    qint64 i = 0;
    double d = 0;
    QByteArray bytes;
};

Value integer(qint64 v)
{
    return {Value::Integer, v, 0, {}};
}
Value real(double v)
{
    return {Value::Real, 0, v, {}};
}
Value text(QByteArray v)
{
    return {Value::Text, 0, 0, std::move(v)};
}

enum class Role { Id, Stamp, Coordinate, Speed, Other };

const char* const columns[7] = {"id",       "battery",   "stamp",   "speedMS",
                                "latitude", "longitude", "altitude"};
const Role roles[7] = {Role::Id,         Role::Other,      Role::Stamp, Role::Speed,
                       Role::Coordinate, Role::Coordinate, Role::Other};

// Values that look like numbers to a person but not (all) to the reader.
const char* const awkwardTexts[] = {"inf",    "-inf", "nan",    "1e999", "-1e999",
                                    " 12.5 ", "+7",   "0x10",   "1,5",   "12kmh",
                                    "",       " ",    "1e-400", "\t3\t", "--1",
                                    "1e",     ".5",   "5.",     "١٢",    "9223372036854775808"};

// A value for a column: mostly a plausible one that follows the previous
// row (so that segments get drawn and thinned), else something awkward.
Value makeValue(Input& in, Role role, double& previous)
{
    const uint8_t tag = in.byte();
    if (tag < 150) {
        switch (role) {
        case Role::Id:
            previous += 1 + (tag % 4 == 0 ? in.byte() : 0);
            return integer(qint64(previous));
        case Role::Stamp:
            previous +=
                double(in.byte()) * 1000 + (tag % 8 == 0 ? 86400000.0 * (in.byte() % 3) : 0);
            return integer(qint64(previous));
        case Role::Coordinate:
            // Steps of up to about 3 km: some lines, some gaps.
            previous += double(in.raw<int16_t>()) * 1e-6;
            return tag % 5 == 0 ? text(QByteArray::number(previous, 'g', 15)) : real(previous);
        case Role::Speed:
            return tag % 3 == 0 ? integer(in.byte()) : real(in.byte() * 0.37);
        case Role::Other:
            return integer(in.byte());
        }
    }
    switch (tag % 10) {
    case 0:
        return {};
    case 1:
        return integer(in.raw<qint64>());
    case 2:
        return real(in.raw<double>()); // any bits: infinities, subnormals, NaN (stored as NULL)
    case 3:
        return text(in.bytes(24)); // any bytes: invalid UTF-8, NUL
    case 4:
        return {Value::Blob, 0, 0, in.bytes(16)};
    case 5:
        return text(awkwardTexts[in.byte() % std::size(awkwardTexts)]);
    case 6: {
        const qint64 huge[] = {std::numeric_limits<qint64>::max(),
                               std::numeric_limits<qint64>::min(), (Q_INT64_C(1) << 53) + 1, -1, 0};
        return integer(huge[in.byte() % std::size(huge)]);
    }
    case 7: {
        const double huge[] = {std::numeric_limits<double>::max(),
                               -std::numeric_limits<double>::max(),
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::denorm_min(),
                               -0.0,
                               1e300,
                               90.0,
                               -180.0};
        return real(huge[in.byte() % std::size(huge)]);
    }
    case 8:
        return text(QByteArray::number(previous + in.raw<int8_t>(), 'f', 3));
    default:
        return text(in.bytes(8) + QByteArray::number(in.byte()));
    }
}

class Scratch {
public:
    Scratch()
    {
        const QString folder =
            QDir(QStringLiteral("/dev/shm")).exists() && access("/dev/shm", W_OK) == 0
                ? QStringLiteral("/dev/shm")
                : QDir::tempPath();
        path_ = QStringLiteral("%1/drovanta-fuzz-%2.db").arg(folder).arg(getpid());
        QFile::remove(path_);
        if (sqlite3_open(path_.toUtf8().constData(), &db_) != SQLITE_OK)
            violated("cannot create the scratch database", path_);
        exec("PRAGMA journal_mode=MEMORY; PRAGMA synchronous=OFF");
        std::atexit([] { QFile::remove(instance().path_); });
    }
    static Scratch& instance()
    {
        static Scratch scratch;
        return scratch;
    }
    bool exec(const QByteArray& sql)
    {
        return sqlite3_exec(db_, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    sqlite3* db() const { return db_; }
    const QString& path() const { return path_; }

private:
    sqlite3* db_ = nullptr;
    QString path_;
};

void bind(sqlite3_stmt* stmt, int at, const Value& v)
{
    switch (v.kind) {
    case Value::Null:
        sqlite3_bind_null(stmt, at);
        break;
    case Value::Integer:
        sqlite3_bind_int64(stmt, at, v.i);
        break;
    case Value::Real:
        sqlite3_bind_double(stmt, at, v.d);
        break;
    case Value::Text:
        sqlite3_bind_text(stmt, at, v.bytes.constData(), int(v.bytes.size()), SQLITE_TRANSIENT);
        break;
    case Value::Blob:
        sqlite3_bind_blob(stmt, at, v.bytes.constData(), int(v.bytes.size()), SQLITE_TRANSIENT);
        break;
    }
}

// Writes the table the input describes. Returns false when it could not be
// written (a duplicate primary key, say): such inputs are simply skipped.
bool writeTable(Input& in, const QDate& day)
{
    Scratch& scratch = Scratch::instance();
    const uint8_t schema = in.byte();
    const bool typed = schema & 1;
    const int dropped = (schema >> 1) & 15; // 0..6 leaves that column out
    QByteArrayList names, definitions;
    for (int c = 0; c < 7; ++c) {
        if (c == dropped)
            continue;
        names << columns[c];
        QByteArray definition = columns[c];
        if (typed)
            definition += c == 0               ? " INTEGER PRIMARY KEY"
                          : (c == 1 || c == 2) ? " INTEGER"
                                               : " REAL";
        definitions << definition;
    }
    if (schema & 0x20) {
        names << "accuracy";
        definitions << "accuracy";
    }
    if (!scratch.exec("BEGIN; DROP TABLE IF EXISTS points; CREATE TABLE points ("
                      + definitions.join(", ") + ")"))
        violated("cannot create the table");

    QByteArrayList marks;
    for (int i = 0; i < names.size(); ++i)
        marks << "?";
    const QByteArray sql =
        "INSERT INTO points (" + names.join(", ") + ") VALUES (" + marks.join(", ") + ")";
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(scratch.db(), sql.constData(), -1, &stmt, nullptr) != SQLITE_OK)
        violated("cannot prepare the insert", QString::fromUtf8(sql));

    double previous[8] = {double(in.raw<int8_t>()),
                          80,
                          double(store::dateToStamp(QDateTime(day, QTime(0, 0))))
                              + in.byte() * 60000.0,
                          10,
                          50,
                          10,
                          150,
                          5};
    bool ok = true;
    for (int row = 0; row < 300 && !in.empty() && ok; ++row) {
        int at = 1;
        for (int c = 0; c < 7; ++c) {
            if (c == dropped)
                continue;
            bind(stmt, at++, makeValue(in, roles[c], previous[c]));
        }
        if (schema & 0x20)
            bind(stmt, at, makeValue(in, Role::Other, previous[7]));
        ok = sqlite3_step(stmt) == SQLITE_DONE;
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    scratch.exec(ok ? "COMMIT" : "ROLLBACK");
    return ok;
}

// Every occurrence of the credential sits between its two markers; what lies
// between them must be percent-encoded: nothing that could end an address, an
// attribute or a script string.
void checkCredential(const QByteArray& page, const QByteArray& begin, const QByteArray& end)
{
    for (qsizetype at = page.indexOf(begin); at >= 0; at = page.indexOf(begin, at + 1)) {
        const qsizetype from = at + begin.size();
        const qsizetype to = page.indexOf(end, from);
        if (to < 0)
            violated("a credential was cut short in the page",
                     QString::fromUtf8(page.mid(at, 200)));
        for (qsizetype i = from; i < to; ++i) {
            const char c = page[i];
            const bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')
                              || (c >= '0' && c <= '9') || c == '%' || c == '-' || c == '.'
                              || c == '_' || c == '~';
            if (!safe)
                violated("a credential reached the page unencoded",
                         QString::fromUtf8(page.mid(at, 200)));
        }
    }
}

void checkNumbers(const QByteArray& text, const char* what)
{
    // "nan" and "inf" never belong in a coordinate, a speed or a colour.
    if (text.contains("nan") || text.contains("inf"))
        violated(what, QString::fromUtf8(text.left(400)));
}

void run(Input& in)
{
    const QDate day = QDate(2021, 3, 1).addDays(in.byte() % 40);
    const uint8_t choice = in.byte();
    store::StampRange range;
    switch (choice % 5) {
    case 0:
        range = store::dayRange(day);
        break;
    case 1:
        range = store::dateRange(day, day.addDays(2));
        break;
    case 2:
        range = store::monthRange(day.year(), day.month());
        break;
    case 3:
        range = {in.raw<qint64>(), in.raw<qint64>()};
        break;
    default:
        range = {std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()};
        break;
    }
    map::DrawOptions options{bool(choice & 0x10), bool(choice & 0x20)};
    // The page's additions: end markers read the stamps, whatever they hold.
    options.fit = options.markers = options.legend = options.scale = choice & 0x40;
    const QByteArray tokenBegin = "QZXtok", tokenEnd = "QZXend";
    const QByteArray keyBegin = "QZXkey", keyEnd = "QZXyek";
    map::Credentials credentials;
    credentials.tileAccessToken = QString::fromUtf8(tokenBegin + in.bytes(12) + tokenEnd);
    credentials.mapsApiKey = QString::fromUtf8(keyBegin + in.bytes(12) + keyEnd);

    if (!writeTable(in, day))
        return;

    const geo::Log quiet = [](const QString&) {};
    const store::Database db = store::Database::open(Scratch::instance().path());

    try {
        const auto counts = nav::countDaysOfMonth(db, day.year(), day.month());
        for (size_t i = 0; i < counts.size(); ++i) {
            const QDate d(day.year(), day.month(), int(i) + 1);
            const qint64 one = testsupport::rowsInRange(db, store::dayRange(d));
            if (one != counts[i])
                violated("the month listing differs from one count per day",
                         QStringLiteral("%1: %2 against %3")
                             .arg(d.toString(Qt::ISODate))
                             .arg(counts[i])
                             .arg(one));
        }
        nav::dayListEntries(day, counts, QLocale::c());
    } catch (const store::Error&) {
    }

    qint64 inRange = -1;
    try {
        inRange = testsupport::rowsInRange(db, range);
    } catch (const store::Error&) {
    }

    // The drawing the window and the tool run, checked against the held-rows
    // reference: the same page, figures and failure, whatever the rows hold.
    std::optional<map::Drawing> streamed;
    QString streamedError;
    qsizetype found = -1;
    try {
        streamed = map::drawRange(db, range, options, credentials, quiet,
                                  [&found](const map::RangeFound& f) { found = f.rows; });
        if (inRange >= 0 && found != inRange)
            violated("the streamed rows differ from the count", QString::number(found));
    } catch (const store::Error& error) {
        streamedError = error.message();
    }
    std::optional<map::Drawing> held;
    QString heldError;
    try {
        const testsupport::FixRows rows =
            testsupport::fetchFixes(db, range, map::rowsNeeded(options));
        if (rows.count > 0) {
            held = testsupport::drawTrack(rows, options, credentials, quiet);
            if (rows.firstBad)
                violated("a page was drawn from a bad row", rows.firstBad->message(rows.path));
        }
    } catch (const store::Error& error) {
        heldError = error.message();
    }
    if (streamedError != heldError)
        violated("the streaming drawing fails unlike the held one",
                 streamedError + QStringLiteral(" | ") + heldError);
    if (streamed.has_value() != held.has_value()
        || (streamed
            && (streamed->html != held->html || streamed->segments != held->segments
                || map::statsLabel(streamed->stats, QLocale::c())
                       != map::statsLabel(held->stats, QLocale::c()))))
        violated("the streaming drawing differs from the held one");
    if (streamed) {
        const map::Drawing& drawing = *streamed;
        int lines = 0;
        for (const QByteArray& line : drawing.html.split('\n')) {
            lines += line.startsWith("addLine(");
            if (line.startsWith("addLine(") || line.startsWith("moveToLocation("))
                checkNumbers(line, "a page line holds a non-finite number");
        }
        if (lines != drawing.segments)
            violated("the page's addLine lines differ from its segment count",
                     QStringLiteral("%1 lines, %2 segments").arg(lines).arg(drawing.segments));
        checkCredential(drawing.html, tokenBegin, tokenEnd);
        checkCredential(drawing.html, keyBegin, keyEnd);
    }

    try {
        const kml::Document document = kml::buildDocument(db, range, quiet);
        if (inRange >= 0 && document.rows + document.glitches.count != inRange)
            violated("the KML rows differ from the count", QString::number(document.rows));
        for (const char c : document.bytes) {
            if (static_cast<unsigned char>(c) >= 0x80)
                violated("the KML document is not ASCII");
        }
        checkNumbers(document.bytes, "the KML document holds a non-finite number");
    } catch (const store::Error&) {
    }

    for (const bool start : {true, false}) {
        checkCredential(map::getTemplateOSM(start, credentials).toUtf8(), tokenBegin, tokenEnd);
        checkCredential(map::getTemplateGoogle(start, credentials).toUtf8(), keyBegin, keyEnd);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in(data, size);
    run(in);
    return 0;
}
