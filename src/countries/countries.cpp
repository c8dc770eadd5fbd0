#include "countries/countries.h"

#include <QFile>

#include <algorithm>
#include <cmath>

namespace countries {

namespace {

constexpr std::int32_t unitsPerDegree = 100000; // points in 1e-5 degrees
constexpr std::int32_t width = 360 * unitsPerDegree;
constexpr std::int32_t height = 180 * unitsPerDegree;
// Cells of an eighth of a degree, in blocks of a degree.
constexpr int blockCells = 8;
constexpr std::int32_t cellUnits = unitsPerDegree / blockCells;
constexpr std::int32_t halfCell = cellUnits / 2;
constexpr int columns = 360 * blockCells;
constexpr int rows = 180 * blockCells;
constexpr int blockColumns = 360;
constexpr int blockRows = 180;
constexpr std::uint32_t crossed = 0x80000000u; // the top bit: not one country
// The middles of the cells keep a country in 16 bits.
constexpr size_t maxCountries = 0x7fff;

int columnOf(double x)
{
    return std::clamp(int(x / cellUnits), 0, columns - 1);
}

int rowOf(double y)
{
    return std::clamp(int(y / cellUnits), 0, rows - 1);
}

// Where the edge from a to b meets the line of latitude y, or the meridian
// x: the one formula for the grid's making and its lookups, so that both
// count a crossing that falls on a cell's middle alike.
template <typename P>
double xAt(const P& a, const P& b, double y)
{
    return a.x + (y - a.y) * double(b.x - a.x) / double(b.y - a.y);
}

template <typename P>
double yAt(const P& a, const P& b, double x)
{
    return a.y + (x - a.x) * double(b.y - a.y) / double(b.x - a.x);
}

// The numbers of a ring's line, or false when it holds anything else.
bool numbersOf(QByteArrayView line, std::vector<std::int64_t>& numbers)
{
    numbers.clear();
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (i < n) {
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        bool negative = false;
        if (line[i] == '-') {
            negative = true;
            ++i;
        }
        if (i >= n || line[i] < '0' || line[i] > '9')
            return false;
        std::int64_t value = 0;
        while (i < n && line[i] >= '0' && line[i] <= '9') {
            value = value * 10 + (line[i] - '0');
            if (value > std::int64_t(1) << 40)
                return false;
            ++i;
        }
        if (i < n && line[i] != ' ')
            return false;
        numbers.push_back(negative ? -value : value);
    }
    return true;
}

// The lines of a table, one after the other, without their line feeds.
class LineReader {
public:
    explicit LineReader(QByteArrayView table)
        : table_(table)
    {
    }
    bool next()
    {
        if (from_ >= table_.size())
            return false;
        qsizetype end = table_.indexOf('\n', from_);
        if (end < 0)
            end = table_.size();
        line_ = table_.sliced(from_, end - from_);
        from_ = end + 1;
        return true;
    }
    QByteArrayView line() const { return line_; }

private:
    QByteArrayView table_;
    QByteArrayView line_;
    qsizetype from_ = 0;
};

} // namespace

Borders::Borders(const QByteArray& table)
{
    int country = -1;
    std::vector<std::int64_t> numbers;
    for (LineReader lines(table); lines.next();) {
        const QByteArrayView line = lines.line();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const qsizetype tab = line.indexOf('\t');
        if (tab >= 0) {
            const QString code = QString::fromUtf8(line.first(tab)).trimmed();
            if (code.isEmpty()) {
                country = -1;
                continue;
            }
            country = indexOfCode(code);
            if (country < 0 && countries_.size() >= maxCountries) {
                continue;
            } else if (country < 0) {
                countries_.push_back({code, QString::fromUtf8(line.sliced(tab + 1)).trimmed()});
                country = int(countries_.size()) - 1;
            }
            continue;
        }
        if (country < 0 || !numbersOf(line, numbers) || numbers.size() < 6 || numbers.size() % 2)
            continue;
        std::vector<Point> ring;
        ring.reserve(numbers.size() / 2 + 1);
        std::int64_t x = 0;
        std::int64_t y = 0;
        bool inside = true;
        for (size_t i = 0; i < numbers.size() && inside; i += 2) {
            x += numbers[i];
            y += numbers[i + 1];
            inside = std::abs(x) <= width / 2 && std::abs(y) <= height / 2;
            ring.push_back({std::int32_t(x + width / 2), std::int32_t(y + height / 2)});
        }
        if (inside)
            addRing(country, std::move(ring));
    }
    buildGrid();
}

void Borders::addRing(int country, std::vector<Point> ring)
{
    ring.push_back(ring.front());
    points_.insert(points_.end(), ring.begin(), ring.end());
    ringStart_.push_back(std::uint32_t(points_.size()));
    ringCountry_.push_back(country);
}

void Borders::buildGrid()
{
    // The country of every edge's start (a ring's last point starts none).
    std::vector<std::int32_t> edgeCountry(points_.size(), -1);
    for (size_t ring = 0; ring + 1 < ringStart_.size(); ++ring)
        std::fill(edgeCountry.begin() + ringStart_[ring], edgeCountry.begin() + ringStart_[ring + 1] - 1,
                  ringCountry_[ring]);

    // The cells each edge touches (its bounds, then whether the cell's
    // corners lie on both sides of its line or on it), as the cell's
    // number, block by block, above the edge's start.
    std::vector<std::uint64_t> touches;
    // The edges that cross the line of latitude through the middles of
    // each row of cells, where (the same rule as the lookups': an edge
    // crosses the latitude y when one end lies above it and the other not).
    struct Crossing {
        int row;
        double x;
        int country;
        bool operator<(const Crossing& other) const
        {
            return row != other.row ? row < other.row : x < other.x;
        }
    };
    std::vector<Crossing> crossings;
    for (size_t i = 0; i + 1 < points_.size(); ++i) {
        if (edgeCountry[i] < 0)
            continue;
        const Point a = points_[i];
        const Point b = points_[i + 1];
        const int firstColumn = columnOf(std::min(a.x, b.x));
        const int lastColumn = columnOf(std::max(a.x, b.x));
        const int firstRow = rowOf(std::min(a.y, b.y));
        const int lastRow = rowOf(std::max(a.y, b.y));
        const std::int64_t dx = b.x - a.x;
        const std::int64_t dy = b.y - a.y;
        for (int row = firstRow; row <= lastRow; ++row) {
            for (int column = firstColumn; column <= lastColumn; ++column) {
                int above = 0;
                int below = 0;
                for (const int corner : {0, 1, 2, 3}) {
                    const std::int64_t cx = std::int64_t(column + (corner & 1)) * cellUnits - a.x;
                    const std::int64_t cy = std::int64_t(row + (corner >> 1)) * cellUnits - a.y;
                    const std::int64_t side = dx * cy - dy * cx;
                    above += side > 0;
                    below += side < 0;
                }
                if (above == 4 || below == 4)
                    continue;
                const std::uint64_t cell =
                    std::uint64_t((row / blockCells) * blockColumns + column / blockCells) * 64
                    + std::uint64_t((row % blockCells) * blockCells + column % blockCells);
                touches.push_back(cell << 32 | i);
            }
        }
        const std::int32_t low = std::min(a.y, b.y);
        const std::int32_t high = std::max(a.y, b.y);
        // The rows whose middle line lies in [low, high).
        const int fromRow = std::max(0, (low - halfCell + cellUnits - 1) / cellUnits);
        const int toRow = std::min(rows - 1, (high - halfCell + cellUnits - 1) / cellUnits - 1);
        for (int row = fromRow; row <= toRow; ++row)
            crossings.push_back({row, xAt(a, b, double(row * cellUnits + halfCell)), edgeCountry[i]});
    }
    std::sort(touches.begin(), touches.end());
    std::sort(crossings.begin(), crossings.end());

    // The country at the middle of every cell: along each row's middle line
    // from the west, a country's parity turns at each of its edges.
    std::vector<std::int16_t> middle(size_t(rows) * columns, -1);
    std::vector<std::uint8_t> parity(countries_.size(), 0);
    std::vector<int> odd; // the countries whose parity is odd, west of here
    size_t next = 0;
    for (int row = 0; row < rows; ++row) {
        odd.clear();
        std::fill(parity.begin(), parity.end(), 0);
        for (int column = 0; column < columns; ++column) {
            const double x = column * cellUnits + halfCell;
            for (; next < crossings.size() && crossings[next].row == row && crossings[next].x < x; ++next) {
                const int country = crossings[next].country;
                parity[size_t(country)] ^= 1;
                if (parity[size_t(country)])
                    odd.push_back(country);
                else
                    odd.erase(std::find(odd.begin(), odd.end(), country));
            }
            if (!odd.empty())
                middle[size_t(row) * columns + column] = std::int16_t(*std::min_element(odd.begin(), odd.end()));
        }
        while (next < crossings.size() && crossings[next].row == row)
            ++next;
    }

    // The blocks and cells: a cell no edge touches is its middle's country.
    blocks_.assign(size_t(blockRows) * blockColumns, 0);
    mixedStart_.clear();
    size_t touch = 0;
    std::uint32_t values[64];
    for (int block = 0; block < blockRows * blockColumns; ++block) {
        bool same = true;
        for (int local = 0; local < 64; ++local) {
            const int row = (block / blockColumns) * blockCells + local / blockCells;
            const int column = (block % blockColumns) * blockCells + local % blockCells;
            const int centre = middle[size_t(row) * columns + column];
            const std::uint64_t cell = std::uint64_t(block) * 64 + std::uint64_t(local);
            if (touch < touches.size() && touches[touch] >> 32 == cell) {
                values[local] = crossed | std::uint32_t(mixedStart_.size());
                mixedStart_.push_back(std::uint32_t(edges_.size()));
                mixedMiddle_.push_back(centre);
                // Edges that follow each other along a ring, as one run.
                for (; touch < touches.size() && touches[touch] >> 32 == cell; ++touch) {
                    const std::uint32_t from = std::uint32_t(touches[touch] & 0xffffffffu);
                    if (edges_.size() > mixedStart_.back()) {
                        Run& last = edges_.back();
                        if (last.from + last.count == from && last.count < 0xffff) {
                            ++last.count;
                            continue;
                        }
                    }
                    edges_.push_back({from, 1, std::uint16_t(edgeCountry[from])});
                }
            } else {
                values[local] = std::uint32_t(centre + 1);
            }
            same = same && values[local] == values[0] && !(values[local] & crossed);
        }
        if (same) {
            blocks_[size_t(block)] = values[0];
        } else {
            blocks_[size_t(block)] = crossed | std::uint32_t(cells_.size() / 64);
            cells_.insert(cells_.end(), values, values + 64);
        }
    }
    mixedStart_.push_back(std::uint32_t(edges_.size()));
    points_.shrink_to_fit();
    cells_.shrink_to_fit();
    edges_.shrink_to_fit();
    mixedStart_.shrink_to_fit();
    mixedMiddle_.shrink_to_fit();
}

const Borders& Borders::shipped()
{
    static const Borders borders = [] {
        QFile file(QStringLiteral(":/drovanta/countries/countries.txt"));
        return file.open(QIODevice::ReadOnly) ? Borders(file.readAll()) : Borders();
    }();
    return borders;
}

const std::vector<Country>& Borders::shippedCountries()
{
    static const std::vector<Country> countries = [] {
        std::vector<Country> named;
        QFile file(QStringLiteral(":/drovanta/countries/countries.txt"));
        if (!file.open(QIODevice::ReadOnly))
            return named;
        const QByteArray table = file.readAll();
        for (LineReader lines(table); lines.next();) {
            const QByteArrayView line = lines.line();
            // The lines of rings hold no tab.
            const qsizetype tab = line.indexOf('\t');
            if (tab <= 0 || line.startsWith('#'))
                continue;
            const QString code = QString::fromUtf8(line.first(tab)).trimmed();
            if (!code.isEmpty()
                && std::none_of(named.begin(), named.end(),
                                [&code](const Country& c) { return c.code == code; }))
                named.push_back({code, QString::fromUtf8(line.sliced(tab + 1)).trimmed()});
        }
        return named;
    }();
    return countries;
}

int Borders::countryAt(double latitude, double longitude) const
{
    if (!std::isfinite(latitude) || !std::isfinite(longitude) || !(std::abs(latitude) <= 90)
        || blocks_.empty())
        return -1;
    if (std::abs(longitude) > 180)
        longitude = std::remainder(longitude, 360.0);
    // A hair inside the map's edges: the poles and the date line are edges
    // of rings (Antarctica's, Fiji's), and a point on an edge is in the
    // country on one side only; at a pole or on the date line it is in the
    // country beside it.
    constexpr double hair = 1e-4; // 1e-9 degrees
    const double x = std::clamp((longitude + 180) * unitsPerDegree, hair, width - hair);
    const double y = std::clamp((latitude + 90) * unitsPerDegree, hair, height - hair);
    const int column = columnOf(x);
    const int row = rowOf(y);
    const std::uint32_t block = blocks_[size_t(row / blockCells) * blockColumns + size_t(column / blockCells)];
    if (!(block & crossed))
        return int(block) - 1;
    const std::uint32_t cell =
        cells_[size_t(block & ~crossed) * 64 + size_t((row % blockCells) * blockCells + column % blockCells)];
    if (!(cell & crossed))
        return int(cell) - 1;
    return countryOfMixedCell(cell & ~crossed, row, column, x, y);
}

int Borders::countryOfMixedCell(std::uint32_t mixed, int row, int column, double x, double y) const
{
    // The way from the cell's middle along its latitude to the point's
    // longitude, then along that meridian to the point: each edge it
    // crosses turns its country's parity. The same rules as the middle's:
    // an edge crosses a latitude when one end lies above it, a meridian
    // when one end lies east of it; a crossing where the way starts counts,
    // one where it ends does not.
    const std::int32_t middleX = column * cellUnits + halfCell;
    const std::int32_t middleY = row * cellUnits + halfCell;
    const double westX = std::min(double(middleX), x);
    const double eastX = std::max(double(middleX), x);
    const double southY = std::min(double(middleY), y);
    const double northY = std::max(double(middleY), y);
    int odd[16];
    int oddCount = 0;
    const auto turn = [&](int country) {
        for (int i = 0; i < oddCount; ++i) {
            if (odd[i] == country) {
                odd[i] = odd[--oddCount];
                return;
            }
        }
        if (oddCount < 16)
            odd[oddCount++] = country;
    };
    if (mixedMiddle_[mixed] >= 0)
        turn(mixedMiddle_[mixed]);
    for (std::uint32_t r = mixedStart_[mixed]; r < mixedStart_[mixed + 1]; ++r) {
        const Run run = edges_[r];
        bool crosses = false;
        for (std::uint32_t i = run.from; i < run.from + run.count; ++i) {
            const Point a = points_[i];
            const Point b = points_[i + 1];
            if ((a.y > middleY) != (b.y > middleY)) {
                const double at = xAt(a, b, double(middleY));
                crosses ^= at >= westX && at < eastX;
            }
            if ((a.x > x) != (b.x > x)) {
                const double at = yAt(a, b, x);
                crosses ^= at >= southY && at < northY;
            }
        }
        if (crosses)
            turn(run.country);
    }
    if (oddCount == 0)
        return -1;
    return *std::min_element(odd, odd + oddCount);
}

int Borders::indexOfCode(const QString& code) const
{
    for (size_t i = 0; i < countries_.size(); ++i) {
        if (countries_[i].code == code)
            return int(i);
    }
    return -1;
}

std::vector<std::vector<QPointF>> Borders::ringsOf(int index) const
{
    std::vector<std::vector<QPointF>> rings;
    for (size_t ring = 0; ring < ringCountry_.size(); ++ring) {
        if (ringCountry_[ring] != index)
            continue;
        std::vector<QPointF> points;
        for (std::uint32_t i = ringStart_[ring]; i + 1 < ringStart_[ring + 1]; ++i)
            points.emplace_back(double(points_[i].x - width / 2) / unitsPerDegree,
                                double(points_[i].y - height / 2) / unitsPerDegree);
        rings.push_back(std::move(points));
    }
    return rings;
}

std::size_t Borders::memoryBytes() const
{
    std::size_t bytes = sizeof(*this) + countries_.capacity() * sizeof(Country);
    for (const Country& country : countries_)
        bytes += size_t(country.code.capacity() + country.name.capacity()) * sizeof(QChar);
    bytes += points_.capacity() * sizeof(Point) + ringStart_.capacity() * sizeof(std::uint32_t)
             + ringCountry_.capacity() * sizeof(std::int32_t) + blocks_.capacity() * sizeof(std::uint32_t)
             + cells_.capacity() * sizeof(std::uint32_t) + mixedStart_.capacity() * sizeof(std::uint32_t)
             + mixedMiddle_.capacity() * sizeof(std::int32_t) + edges_.capacity() * sizeof(Run);
    return bytes;
}

} // namespace countries
