#include "export/gpx.h"

#include "geo/coordinate.h"
#include "geo/gap.h"
#include "store/fixes.h"
#include "store/rangewalk.h"

#include <charconv>
#include <cstring>
#include <vector>

namespace gpx {

namespace {

const char creator[] = "Drovanta GPS tracks viewer " DROVANTA_VERSION;

// Longest text appendNumber writes: the shortest fixed form of any double
// (a subnormal has over 320 decimals), a sign, with room to spare.
constexpr int maxNumberChars = 340;
// Longest trkpt: its fixed text, two coordinates, two numbers and a time.
constexpr int maxPointChars = 400 + 2 * geo::maxCoordinateChars + 2 * maxNumberChars + maxTimeChars;

// The proleptic Gregorian date of a count of days since 1970-01-01
// (H. Hinnant's civil_from_days), valid for every day a stamp can name.
void civilFromDays(qint64 days, qint64& year, unsigned& month, unsigned& day)
{
    days += 719468; // from 0000-03-01
    const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = unsigned(days - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153; // 0 is March
    day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    year = qint64(yearOfEra) + era * 400 + (month <= 2);
}

// The shortest decimal text that reads back as value, never in exponent
// form (XML Schema's decimal), a point as separator.
char* appendNumber(char* out, double value)
{
    if (value == 0)
        value = 0; // no "-0"
    return std::to_chars(out, out + maxNumberChars, value, std::chars_format::fixed).ptr;
}

// The document goes out in pieces of about a megabyte; until the first piece
// is full nothing reaches the sink, so a small export that fails leaves none.
class Output {
public:
    explicit Output(const Sink& sink)
        : sink_(sink)
        , buffer_(capacity)
    {
    }

    // Empty again; only before any piece went out.
    void restart() { used_ = 0; }
    // Whether a piece reached the sink (or was handed to it and failed there).
    bool handedOn() const { return handedOn_; }

    // Room for one point; returns where it goes.
    char* room()
    {
        if (capacity - used_ < maxPointChars)
            flush();
        return buffer_.data() + used_;
    }
    void advance(const char* end) { used_ = end - buffer_.data(); }
    void append(const QByteArray& text)
    {
        for (qsizetype done = 0; done < text.size();) {
            const qsizetype n = std::min<qsizetype>(text.size() - done, capacity - used_);
            std::memcpy(buffer_.data() + used_, text.constData() + done, size_t(n));
            used_ += n;
            done += n;
            if (used_ == capacity)
                flush();
        }
    }
    void flush()
    {
        if (used_ > 0) {
            handedOn_ = true;
            sink_(buffer_.data(), used_);
        }
        used_ = 0;
    }

private:
    static constexpr qsizetype capacity = 1 << 20;
    const Sink& sink_;
    std::vector<char> buffer_;
    qsizetype used_ = 0;
    bool handedOn_ = false;
};

// The day of a stamp, "2019-05-07".
QByteArray dayText(qint64 stamp)
{
    char text[maxTimeChars];
    const QByteArray time(text, appendTime(text, stamp) - text);
    return time.left(time.indexOf('T'));
}

QByteArray opening(store::StampRange range)
{
    char from[maxTimeChars];
    char to[maxTimeChars];
    const QByteArray first = dayText(range.from);
    const QByteArray last = dayText(range.to - 1);
    const QByteArray name =
        "Drovanta track " + first + (last == first ? QByteArray() : " to " + last);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
           "<gpx version=\"1.1\" creator=\""
           + QByteArray(creator)
           + "\" xmlns=\"http://www.topografix.com/GPX/1/1\""
             " xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v2\""
             " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
             " xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1"
             " http://www.topografix.com/GPX/1/1/gpx.xsd"
             " http://www.garmin.com/xmlschemas/TrackPointExtension/v2"
             " https://www8.garmin.com/xmlschemas/TrackPointExtensionv2.xsd\">\r\n"
             "  <metadata>\r\n"
             "    <name>"
           + name
           + "</name>\r\n"
             "    <desc>The fixes stamped from "
           + QByteArray(from, appendTime(from, range.from) - from) + " up to "
           + QByteArray(to, appendTime(to, range.to) - to)
           + " (excluded)</desc>\r\n"
             "  </metadata>\r\n"
             "  <trk>\r\n"
             "    <name>"
           + name
           + "</name>\r\n"
             "    <trkseg>\r\n";
}

const char closing[] = "    </trkseg>\r\n"
                       "  </trk>\r\n"
                       "</gpx>\r\n";

// One trkpt; the elements in the order the schemas give them.
char* writePoint(char* out, const store::TimedFix& fix)
{
    out = geo::appendText(out, "      <trkpt lat=\"");
    out = geo::appendCoordinate(out, fix.latitude);
    out = geo::appendText(out, "\" lon=\"");
    out = geo::appendCoordinate(out, fix.longitude);
    out = geo::appendText(out, "\">\r\n");
    if (fix.altitude) {
        out = geo::appendText(out, "        <ele>");
        out = appendNumber(out, *fix.altitude);
        out = geo::appendText(out, "</ele>\r\n");
    }
    out = geo::appendText(out, "        <time>");
    out = appendTime(out, fix.stamp);
    out = geo::appendText(out, "</time>\r\n");
    if (fix.speedMS) {
        out = geo::appendText(out, "        <extensions>\r\n"
                                   "          <gpxtpx:TrackPointExtension>\r\n"
                                   "            <gpxtpx:speed>");
        out = appendNumber(out, *fix.speedMS);
        out = geo::appendText(out, "</gpxtpx:speed>\r\n"
                                   "          </gpxtpx:TrackPointExtension>\r\n"
                                   "        </extensions>\r\n");
    }
    return geo::appendText(out, "      </trkpt>\r\n");
}

// The document as a consumer of the range walk, written while the rows are
// read. The opening goes out with the first position, the closing only once
// the walk ended well (close()).
class DocumentWriter final : public store::TimedFixConsumer {
public:
    DocumentWriter(store::StampRange range, const Sink& sink, store::Glitches* glitches)
        : range_(range)
        , out_(sink)
        , glitches_(glitches)
    {
    }

    void restart() override
    {
        out_.restart();
        first_ = true;
        rows_ = 0;
    }
    void add(const store::TimedFix& fix) override
    {
        if (first_) {
            out_.append(opening(range_));
        } else if (!geo::withinGap(fix.latitude, fix.longitude, previousLatitude_,
                                   previousLongitude_)) {
            // A recording gap: the track goes on in a segment of its own.
            char* end = geo::appendText(out_.room(), "    </trkseg>\r\n    <trkseg>\r\n");
            out_.advance(end);
        }
        out_.advance(writePoint(out_.room(), fix));
        previousLatitude_ = fix.latitude;
        previousLongitude_ = fix.longitude;
        first_ = false;
    }
    void counted(const store::RangeCount& count) override
    {
        rows_ = count.positions;
        if (glitches_)
            *glitches_ = count.glitches;
    }
    bool handedOn() const override { return out_.handedOn(); }

    // Ends the document and hands the rest of it on; nothing for a range
    // without a position. The positions written.
    qsizetype close()
    {
        if (rows_ > 0) {
            char* end = geo::appendText(out_.room(), closing);
            out_.advance(end);
            out_.flush();
        }
        return rows_;
    }

private:
    store::StampRange range_;
    Output out_;
    store::Glitches* glitches_;
    double previousLatitude_ = 0;
    double previousLongitude_ = 0;
    bool first_ = true;
    qsizetype rows_ = 0;
};

} // namespace

char* appendTime(char* out, qint64 stamp)
{
    // Before 1970 the remainders are negative: they borrow from the whole
    // seconds and days, so a millisecond before the epoch is 23:59:59.999.
    qint64 seconds = stamp / 1000;
    int millis = int(stamp % 1000);
    if (millis < 0) {
        millis += 1000;
        --seconds;
    }
    qint64 days = seconds / 86400;
    int secondOfDay = int(seconds % 86400);
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    qint64 year = 0;
    unsigned month = 0;
    unsigned day = 0;
    civilFromDays(days, year, month, day);

    if (year >= 0 && year <= 9999) {
        out = geo::appendTwoDigits(out, unsigned(year / 100));
        out = geo::appendTwoDigits(out, unsigned(year % 100));
    } else {
        // Outside the four-digit years, as XML Schema writes them: a sign
        // before the year, as many digits as it needs.
        if (year < 0)
            *out++ = '-';
        const qint64 magnitude = year < 0 ? -year : year;
        out = std::to_chars(out, out + 20, magnitude).ptr;
    }
    *out++ = '-';
    out = geo::appendTwoDigits(out, month);
    *out++ = '-';
    out = geo::appendTwoDigits(out, day);
    *out++ = 'T';
    out = geo::appendTwoDigits(out, unsigned(secondOfDay / 3600));
    *out++ = ':';
    out = geo::appendTwoDigits(out, unsigned(secondOfDay / 60 % 60));
    *out++ = ':';
    out = geo::appendTwoDigits(out, unsigned(secondOfDay % 60));
    if (millis != 0) {
        *out++ = '.';
        *out++ = char('0' + millis / 100);
        out = geo::appendTwoDigits(out, unsigned(millis % 100));
    }
    *out++ = 'Z';
    return out;
}

QString formatTime(qint64 stamp)
{
    char text[maxTimeChars];
    return QString::fromLatin1(text, appendTime(text, stamp) - text);
}

qsizetype writeDocument(const store::Source& db, store::StampRange range, const Sink& sink,
                        const geo::Log& log, store::Glitches* glitches)
{
    DocumentWriter writer(range, sink, glitches);
    store::walkRange(db, range, {&writer}, {.log = log});
    return writer.close();
}

} // namespace gpx
