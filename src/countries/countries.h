#pragma once

#include <QByteArray>
#include <QPointF>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

// The countries of the world and their borders, as the program ships them
// (third_party/countries): the country a point lies in, to tell in which
// countries the car was, without a network.
namespace countries {

struct Country {
    QString code; // ISO 3166-1 alpha-2, "AT" ("XK" for Kosovo)
    QString name; // in English, "Austria"
};

// Countries as rings of points: a point lies in a country when it lies
// within an odd number of the country's rings (so a hole, as Lesotho in
// South Africa, is a ring of its own), the longitude and latitude taken as
// a plane, every ring on one side of the date line.
//
// The map is cut into cells of an eighth of a degree. A cell no border
// crosses, most of them, knows its country (or that it is none); a cell a
// border crosses keeps the country of its middle and the few edges that
// cross it, and a point in it is in the countries whose edges the way
// from the middle to the point crosses an odd number of times, toggled
// from the middle's. So a point costs a look into the grid and, near a
// border or a coast, a few dozen edges, never a whole ring.
class Borders {
public:
    Borders() = default;
    // The borders of the table (third_party/countries/README.md: a line
    // "code<TAB>name" for each country, then its rings, a line each, as
    // whole numbers of 1e-5 degrees: the first point's longitude and
    // latitude, then the differences from each point to the next). Lines
    // that are neither, rings of fewer than three points or outside the
    // map, are skipped; a code met twice is one country.
    explicit Borders(const QByteArray& table);

    // The borders the program ships, read at their first use (once, from
    // any thread).
    static const Borders& shipped();
    // The countries of the borders shipped, without their borders: what
    // names a country kept by its code, read at first use in a fraction of
    // the time the borders take.
    static const std::vector<Country>& shippedCountries();

    // The country the point lies in, as an index into all(); -1 at sea,
    // outside every country, or when the point is no point of the map.
    // A longitude beyond +-180 is taken round the earth.
    int countryAt(double latitude, double longitude) const;

    const std::vector<Country>& all() const { return countries_; }
    // The index of the country of that code in all(); -1 when unknown.
    int indexOfCode(const QString& code) const;

    // The rings of country index, in degrees: x the longitude, y the
    // latitude, the first point not repeated at the end.
    std::vector<std::vector<QPointF>> ringsOf(int index) const;
    // The bytes the borders and their grid take in memory.
    std::size_t memoryBytes() const;

private:
    // A point in 1e-5 degrees from 180 W and 90 S: 0 .. 36,000,000 and
    // 0 .. 18,000,000.
    struct Point {
        std::int32_t x;
        std::int32_t y;
    };
    // Edges that follow each other along a ring: points_[from] to
    // points_[from + 1], and so on count times.
    struct Run {
        std::uint32_t from;
        std::uint16_t count;
        std::uint16_t country; // index into countries_
    };

    void addRing(int country, std::vector<Point> ring);
    void buildGrid();
    int countryOfMixedCell(std::uint32_t mixed, int row, int column, double x, double y) const;

    std::vector<Country> countries_;
    // Each ring's points, the first repeated at its end, so that every
    // point but a ring's last starts an edge: ring r is
    // points_[ringStart_[r] .. ringStart_[r + 1]).
    std::vector<Point> points_;
    std::vector<std::uint32_t> ringStart_{0};
    std::vector<std::int32_t> ringCountry_;

    // The grid, in blocks of a degree of 8 x 8 cells: blocks_[block] is
    // either the country + 1 of the whole block (0: none), or, with the top
    // bit, the index of its 64 cells in cells_, row by row. A cell is the
    // same: its country + 1, or with the top bit the index of a crossed
    // cell: its edges are edges_[mixedStart_[m] .. mixedStart_[m + 1]),
    // the country at its middle mixedMiddle_[m].
    std::vector<std::uint32_t> blocks_;
    std::vector<std::uint32_t> cells_;
    std::vector<std::uint32_t> mixedStart_;
    std::vector<std::int32_t> mixedMiddle_;
    std::vector<Run> edges_;
};

} // namespace countries
