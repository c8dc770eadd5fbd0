/*
 * Reads the rows of a stamp range one by one and turns them into fixes, whatever SQLite type each
 * value is stored as. A cursor looks up its columns once; each next() then steps the statement,
 * converts the values, passes over impossible positions while tallying them in Glitches, and
 * records the first value that is no number in bad_. next() returns true for such a row as well,
 * so a caller has to check bad() before it uses the fix. When parts_ is set, next() and the
 * accessors of its results are answered by that object instead, and the cursor's own statement is
 * not stepped.
 */
#include "store/fixes.h"

#include "store/dayindex.h"
#include "store/fixparts.h"

#include <QLocale>
#include <QStringList>

#include <sqlite3.h>

#include <charconv>
#include <cmath>

namespace store {

namespace {

// The blanks SQLite allows around text it reads as a number.
bool isBlank(char c)
{
    // The range from tab to carriage return also takes in newline, vertical tab and form feed.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Text that reads wholly as a decimal number, blanks around it allowed: the
// text SQLite's NUMERIC affinity reads as a number, so a stamp that the range
// test compares as a number reads as that number here too.
std::optional<double> parseNumber(const char* text, int length)
{
    const char* begin = text;
    const char* end = text + length;
    while (begin < end && isBlank(*begin))
        ++begin;
    while (end > begin && isBlank(end[-1]))
        --end;
    // std::from_chars() accepts a minus sign but no plus sign, so a plus is stepped over first: "
    // +12.5 " is trimmed to "+12.5" and read as 12.5.
    if (begin < end && *begin == '+')
        ++begin;
    double value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // ptr stops at the first character that is not part of the number, so "12.5km" is refused
    // because ptr is short of end. Text of blanks alone leaves begin equal to end.
    if (begin == end || ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

QString valueText(sqlite3_stmt* stmt, int column)
{
    // SQLite gives a null pointer as the text of NULL, which would show as an empty string in a
    // message; the word keeps the two apart.
    if (sqlite3_column_type(stmt, column) == SQLITE_NULL)
        return QStringLiteral("NULL");
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
                             sqlite3_column_bytes(stmt, column));
}

// A whole-millisecond stamp of value, else noStamp.
qint64 stampOfNumber(double value)
{
    // Far inside the range of qint64, and of the dates anyone can show.
    return std::isfinite(value) && std::abs(value) < 1e17 ? qint64(std::trunc(value)) : noStamp;
}

// A stamp stored as a number, or as text that reads wholly as one (which the
// range test of a column without numeric affinity finds by that number), in
// whole milliseconds; else noStamp.
qint64 stampOf(sqlite3_stmt* stmt, int column)
{
    // An integer is returned as it is, without the size limit that stampOfNumber() sets for
    // doubles. Fractions are cut towards zero: 1500.7 gives 1500 and -1.5 gives -1.
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return sqlite3_column_int64(stmt, column);
    case SQLITE_FLOAT:
        return stampOfNumber(sqlite3_column_double(stmt, column));
    case SQLITE_TEXT: {
        const auto value =
            parseNumber(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
                        sqlite3_column_bytes(stmt, column));
        return value ? stampOfNumber(*value) : noStamp;
    }
    default:
        return noStamp;
    }
}

// The value at column as a finite number; otherwise false, and reason (when
// given) says what the value is instead.
bool numberAt(sqlite3_stmt* stmt, int column, double& out, QString* reason)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        // A double cannot hold every integer above 2^53: 9007199254740993 becomes
        // 9007199254740992. convertStamp() reads integers without this function for that reason.
        out = double(sqlite3_column_int64(stmt, column));
        return true;
    case SQLITE_FLOAT:
        out = sqlite3_column_double(stmt, column);
        // SQLite stores a NaN as NULL, so a REAL that is not finite is an infinity.
        if (std::isfinite(out))
            return true;
        if (reason)
            *reason = QStringLiteral("holds an infinite value");
        return false;
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        // The length is asked for after the text, because sqlite3_column_text() may convert the
        // value and the length must be that of the converted bytes.
        const int length = sqlite3_column_bytes(stmt, column);
        // std::from_chars() also reads words such as "inf" and "nan", so a parsed value still has
        // to be tested.
        if (const auto value = parseNumber(text, length); value && std::isfinite(*value)) {
            out = *value;
            return true;
        }
        if (reason)
            *reason = QStringLiteral("holds the text \"%1\"")
                          .arg(QString::fromUtf8(text, length).left(40));
        return false;
    }
    case SQLITE_BLOB:
        if (reason)
            *reason = QStringLiteral("holds binary data (a BLOB)");
        return false;
    default:
        if (reason)
            *reason = QStringLiteral("is empty (NULL)");
        return false;
    }
}

} // namespace

void Glitches::add(geo::PositionFault fault, const QString& id, double latitude, double longitude)
{
    // The details are taken while count is still 0, so they stay those of the first glitch added.
    if (count++ == 0) {
        firstId = id;
        firstLatitude = latitude;
        firstLongitude = longitude;
        firstFault = fault;
    }
    ++byFault[size_t(fault)];
}

void Glitches::add(const Glitches& other)
{
    if (other.count == 0)
        return;
    // This has to come before the counts are added, since count tells whether there is a first
    // glitch here yet. The order of merging therefore decides which one logLine() names.
    if (count == 0) {
        firstId = other.firstId;
        firstLatitude = other.firstLatitude;
        firstLongitude = other.firstLongitude;
        firstFault = other.firstFault;
    }
    count += other.count;
    for (size_t fault = 0; fault < byFault.size(); ++fault)
        byFault[fault] += other.byFault[fault];
}

QString Glitches::note(geo::Units units) const
{
    if (count == 0)
        return {};
    QStringList parts;
    // The place in byFault is the fault's number, as add() uses it. With 2 and 1 in two places the
    // note starts "3 fixes left out as GPS glitches: 2 with", and the second fault follows after a
    // comma.
    for (size_t f = 0; f < byFault.size(); ++f) {
        if (byFault[f] == 0)
            continue;
        parts << QStringLiteral("%1 with %2")
                     .arg(byFault[f])
                     .arg(geo::positionFaultText(geo::PositionFault(f), units));
    }
    return QStringLiteral("%1 %2 left out as GPS glitches: %3")
        .arg(count)
        .arg(count == 1 ? QStringLiteral("fix") : QStringLiteral("fixes"))
        .arg(parts.join(QStringLiteral(", ")));
}

QString Glitches::logLine() const
{
    if (count == 0)
        return {};
    // The shortest form that reads back as the same double is used, so the logged position is
    // exactly the one that was tested.
    return QStringLiteral("GPS glitch left out: row with id %1 (latitude %2, longitude %3): %4")
        .arg(firstId, QString::number(firstLatitude, 'g', QLocale::FloatingPointShortest),
             QString::number(firstLongitude, 'g', QLocale::FloatingPointShortest),
             geo::positionFaultText(firstFault));
}

QString BadValue::message(const QString& path) const
{
    return QStringLiteral("Track file \"%1\": row with id %2: column \"%3\" %4, not a number")
        .arg(path, id, column, reason);
}

FixCursor::FixCursor(const Database& db, StampRange range, Need need)
    : stmt_(db.prepare(rowsQuery(db, range)))
{
    // The statement of the whole range stands even when it is read in
    // parts: its columns are checked, and its errors named, as always.
    resolveColumns(need);
    // While this is null, the cursor steps stmt_ itself.
    parts_ = FixParts::make(db, range, need);
}

// Reads the rows of range within one rowid span. It leaves parts_ unset, so such a cursor does its
// own reading and is not divided again.
FixCursor::FixCursor(const Database& db, StampRange range, Need need, RowidSpan part)
    : stmt_(db.prepare(rangeRowsQuery(range, part.first, part.last, db.layout(), db.fixColumns())))
{
    resolveColumns(need);
}

FixCursor::FixCursor(FixCursor&& other) noexcept = default;
FixCursor& FixCursor::operator=(FixCursor&& other) noexcept = default;
FixCursor::~FixCursor() = default;

void FixCursor::resolveColumns(Need need)
{
    auto require = [this](const char* name) {
        const int index = stmt_.columnIndex(name);
        if (index < 0)
            throw Error(QStringLiteral("Track file \"%1\": the table points has no column \"%2\"")
                            .arg(stmt_.path(), QString::fromLatin1(name)));
        return index;
    };
    // An index below 0 means that the column is absent. The id is not required: without it,
    // messages show "(unknown)".
    idColumn_ = stmt_.columnIndex("id");
    orderColumn_ = stmt_.columnIndex("stamp");
    if (need == Need::PositionAndSpeed || need == Need::PositionSpeedAndStamp)
        speedColumn_ = require("speedMS");
    if (need == Need::PositionSpeedAndStamp)
        stampColumn_ = stmt_.columnIndex("stamp");
    // The requirements swap here: a timed fix must have a stamp and may lack a speed, while the
    // needs above insist on the speed and let the stamp be missing.
    if (need == Need::Timed) {
        stampColumn_ = require("stamp");
        speedColumn_ = stmt_.columnIndex("speedMS");
        altitudeColumn_ = stmt_.columnIndex("altitude");
    }
    latitudeColumn_ = require("latitude");
    longitudeColumn_ = require("longitude");
}

bool FixCursor::convert(int column, const char* name, double& out)
{
    QString reason;
    if (numberAt(stmt_.handle(), column, out, &reason))
        return true;
    // nextRow() has already counted this row, so its place from 0 is one less: a bad value in the
    // third row is recorded with 2.
    bad_ = BadValue{rows_ - 1, idText(), QString::fromLatin1(name), reason};
    return false;
}

qint64 FixCursor::rowIdNumber() const
{
    // 0 stands for a missing id column, and SQLite also gives 0 for a NULL id, so 0 does not prove
    // that a row has that id.
    return idColumn_ >= 0 ? sqlite3_column_int64(stmt_.handle(), idColumn_) : 0;
}

QString FixCursor::idText() const
{
    return idColumn_ >= 0 ? valueText(stmt_.handle(), idColumn_) : QStringLiteral("(unknown)");
}

bool FixCursor::glitch(double latitude, double longitude)
{
    const geo::PositionFault fault = geo::positionFault(latitude, longitude);
    if (fault == geo::PositionFault::None)
        return false;
    glitches_.add(fault, idText(), latitude, longitude);
    return true;
}

bool FixCursor::convertStamp(qint64& out)
{
    // Stamps are integers; reading them as such keeps every millisecond
    // whatever their size.
    if (sqlite3_column_type(stmt_.handle(), stampColumn_) == SQLITE_INTEGER) {
        out = sqlite3_column_int64(stmt_.handle(), stampColumn_);
        if (stampColumn_ == orderColumn_)
            rowStamp_ = out; // what rowStamp() reads of an integer too
        return true;
    }
    // A stamp that is not stored as an integer is not remembered for rowStamp(), which rounds
    // differently: -1.5 becomes -2 here and -1 there.
    double value = 0;
    if (!convert(stampColumn_, "stamp", value))
        return false;
    // The range query only returns stamps between two integer bounds, so the
    // value fits; one stored with a fraction means the millisecond it falls in.
    out = qint64(std::floor(value));
    return true;
}

// A missing column, a NULL and a value that is no number all give none, and bad_ is left alone, so
// a poor speed or altitude does not spoil a timed fix.
std::optional<double> FixCursor::optionalNumber(int column) const
{
    double value = 0;
    if (column < 0 || !numberAt(stmt_.handle(), column, value, nullptr))
        return std::nullopt;
    return value;
}

bool FixCursor::nextRow()
{
    // The remembered stamp belongs to the row before, so it goes before the step, also when no
    // further row follows.
    rowStamp_.reset();
    if (!stmt_.step())
        return false;
    ++rows_;
    return true;
}

// The fix is filled in place. After a false return, or a row with a bad value, it may hold values
// of a row that was not handed out as good.
bool FixCursor::next(Fix& fix)
{
    if (parts_)
        return parts_->next(fix);
    while (nextRow()) {
        // After a bad value, or while counting_ is set, rows are still stepped and counted but no
        // longer converted. The fix keeps its old contents, and bad_ keeps the first bad value.
        if (bad_ || counting_)
            return true;
        // The speed is converted before the position is judged, so a bad speed is reported even in
        // a row that would have been left out as a glitch.
        if (speedColumn_ >= 0 && !convert(speedColumn_, "speedMS", fix.speedMS))
            return true;
        if (!convert(latitudeColumn_, "latitude", fix.latitude)
            || !convert(longitudeColumn_, "longitude", fix.longitude))
            return true;
        if (glitch(fix.latitude, fix.longitude))
            continue;
        if (stampColumn_ >= 0) {
            // A stamp that is no number becomes noStamp here and does not make the row bad, unlike
            // in the timed overload.
            fix.stamp = stampOf(stmt_.handle(), stampColumn_);
            if (stampColumn_ == orderColumn_)
                rowStamp_ = fix.stamp;
        }
        return true;
    }
    return false;
}

bool FixCursor::next(TimedFix& fix)
{
    if (parts_)
        return parts_->next(fix);
    while (nextRow()) {
        if (bad_ || counting_)
            return true;
        // The stamp comes first, so a row with several bad values is reported for its stamp.
        if (!convertStamp(fix.stamp) || !convert(latitudeColumn_, "latitude", fix.latitude)
            || !convert(longitudeColumn_, "longitude", fix.longitude))
            return true;
        if (glitch(fix.latitude, fix.longitude))
            continue;
        fix.speedMS = optionalNumber(speedColumn_);
        fix.altitude = optionalNumber(altitudeColumn_);
        return true;
    }
    return false;
}

qsizetype FixCursor::rowsRead() const
{
    return parts_ ? parts_->rowsRead() : rows_;
}

qsizetype FixCursor::handed() const
{
    // Rows with a bad value and those merely counted after it are included, since next() returned
    // true for them: 10 rows with 2 glitches give 8.
    return parts_ ? parts_->handed() : rows_ - glitches_.count;
}

Glitches FixCursor::glitches() const
{
    return parts_ ? parts_->glitches() : glitches_;
}

const std::optional<BadValue>& FixCursor::bad() const
{
    return parts_ ? parts_->bad() : bad_;
}

QString FixCursor::rowId() const
{
    return parts_ ? parts_->rowId() : idText();
}

qint64 FixCursor::rowStamp() const
{
    if (parts_)
        return parts_->rowStamp();
    // Saves converting the stamp again when next() has just read it from the same column.
    if (rowStamp_)
        return *rowStamp_;
    return orderColumn_ >= 0 ? stampOf(stmt_.handle(), orderColumn_) : noStamp;
}

} // namespace store
