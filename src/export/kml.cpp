#include "export/kml.h"

#include "geo/coordinate.h"
#include "geo/gap.h"
#include "store/fixes.h"
#include "store/rangewalk.h"

#include <algorithm>
#include <utility>

namespace kml {

namespace {

const char opening[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                       "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\r\n"
                       "  <Document>\r\n"
                       "    <name>Paths</name>\r\n"
                       "    <description>Drovanta track export</description>\r\n"
                       "    <Style id=\"yellowLineGreenPoly\">\r\n"
                       "      <LineStyle>\r\n"
                       "        <color>ff1eff00</color>\r\n"
                       "        <width>4</width>\r\n"
                       "      </LineStyle>\r\n"
                       "      <PolyStyle>\r\n"
                       "        <color>ff1eff00</color>\r\n"
                       "      </PolyStyle>\r\n"
                       "    </Style>\r\n"
                       "    <Placemark>\r\n"
                       "      <name>Absolute Extruded</name>\r\n"
                       "      <styleUrl>#yellowLineGreenPoly</styleUrl>\r\n"
                       "      <LineString>\r\n"
                       "        <extrude>1</extrude>\r\n"
                       "        <tessellate>1</tessellate>\r\n"
                       "        <coordinates>\r\n";

const char closing[] = "        </coordinates>\r\n"
                       "      </LineString>\r\n"
                       "    </Placemark>\r\n"
                       "  </Document>\r\n"
                       "</kml>\r\n";

// Longest coordinate line: two spaces, two coordinates, a comma, CR LF.
constexpr qsizetype maxLineChars = 2 + 2 * geo::maxCoordinateChars + 1 + 2;

// Writes "  <longitude>,<latitude>" at out (without the line end) and returns the end.
char* writeCoordinates(char* out, double lat, double lon)
{
    *out++ = ' ';
    *out++ = ' ';
    out = geo::appendCoordinate(out, lon);
    *out++ = ',';
    return geo::appendCoordinate(out, lat);
}

// A QByteArray whose size runs ahead of what is written: the bytes past
// used_ are allocated but never touched, so each line is formatted in place
// and growing is a rare realloc, not an allocation per line.
class Buffer {
public:
    // Empty, with room for a small document.
    void restart()
    {
        bytes_.resize(initialSize);
        used_ = 0;
    }
    // Room for at least n more bytes; returns where they go.
    char* room(qsizetype n)
    {
        if (bytes_.size() - used_ < n)
            bytes_.resize(std::max(bytes_.size() * 2, used_ + n));
        return bytes_.data() + used_;
    }
    void advance(const char* end) { used_ = end - bytes_.constData(); }
    void append(const char* text, qsizetype length)
    {
        std::copy_n(text, length, room(length));
        used_ += length;
    }
    // What was written, without the room left over.
    QByteArray take()
    {
        bytes_.resize(used_);
        bytes_.squeeze();
        return std::move(bytes_);
    }

private:
    static constexpr qsizetype initialSize = 1 << 16;
    QByteArray bytes_;
    qsizetype used_ = 0;
};

// The document as a consumer of the range walk: the first fix, then every
// fix closer than 150 m to the one before it.
class DocumentBuilder final : public store::FixConsumer {
public:
    void restart() override
    {
        out_.restart();
        out_.append(opening, sizeof opening - 1);
        first_ = true;
        document_ = Document();
    }
    void add(const store::Fix& fix) override
    {
        // A fix enters the line only when it lies closer than 150 m to the fix
        // before it; the first has none before it and is always written.
        if (first_
            || geo::withinGap(fix.latitude, fix.longitude, previous_.latitude,
                              previous_.longitude)) {
            char* end = writeCoordinates(out_.room(maxLineChars), fix.latitude, fix.longitude);
            *end++ = '\r';
            *end++ = '\n';
            out_.advance(end);
        }
        // The row just walked is the reference for the next one, written or not.
        previous_ = fix;
        first_ = false;
    }
    void counted(const store::RangeCount& count) override
    {
        document_.rows = count.positions;
        document_.glitches = count.glitches;
    }
    void finish() override
    {
        out_.append(closing, sizeof closing - 1);
        if (document_.rows > 0)
            document_.bytes = out_.take();
    }
    Document take() { return std::move(document_); }

private:
    Buffer out_;
    Document document_;
    store::Fix previous_;
    bool first_ = true;
};

} // namespace

QString buildLineKML(double lat1, double lon1)
{
    char line[maxLineChars];
    const char* end = writeCoordinates(line, lat1, lon1);
    return QString::fromLatin1(line, end - line);
}

Document buildDocument(const store::Source& db, store::StampRange range, const geo::Log& log)
{
    DocumentBuilder builder;
    store::walkRange(db, range, store::Need::Position, {&builder}, {.log = log});
    return builder.take();
}

} // namespace kml
