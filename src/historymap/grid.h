#pragma once

#include <QtGlobal>

#include <memory>
#include <optional>
#include <vector>

// Everywhere the car has been: how many fixes lie in each small cell of the
// map, at every zoom.
namespace historymap {

// The cells are those of the web map's square (Web Mercator, as the tiles
// of OpenStreetMap): 2^level of them across the world at a level. At the
// finest, a cell is about 19 m wide at the equator and narrower towards
// the poles: the width of a road at street zoom.
inline constexpr int finestLevel = 21;
// A map tile's side in pixels: a tile at zoom z shows cells of level z + 8.
inline constexpr int tileSide = 256;
inline constexpr int tileLevels = 8; // 2^8 == tileSide

// A cell's column and row at its level, from the west and from the north.
struct CellXY {
    quint32 x = 0;
    quint32 y = 0;
};

// The cell of a position at level; latitudes beyond the web map's edge
// (about 85.05 degrees) fall in its first or last row.
CellXY cellAt(double latitude, double longitude, int level);
// The key of a cell: its Z-order (Morton) code, x and y bits interleaved, so
// that the cells of a tile follow each other in key order, and a cell's key
// shifted right by 2 bits is its parent's one level up.
quint64 keyOf(CellXY cell);
CellXY cellOf(quint64 key);
// The latitude of the north edge of row y and the longitude of the west
// edge of column x at level (fractions allowed).
double latitudeOfRow(double y, int level);
double longitudeOfColumn(double x, int level);

// Packed to 12 bytes: five years hold millions of cells.
#pragma pack(push, 4)
struct Cell {
    quint64 key = 0; // keyOf() at the level of its list
    quint32 count = 0;
    friend bool operator==(const Cell&, const Cell&) = default;
};
#pragma pack(pop)
static_assert(sizeof(Cell) == 12);

// The cells of finestLevel of one part of a history (a track file), in key
// order, each key once: held in memory, or read from where the cache keeps
// them as they are needed, so that years of them need not be in memory.
class CellList {
public:
    virtual ~CellList() = default;
    virtual qint64 size() const = 0;
    // count cells from index on into out; false when they cannot be read.
    virtual bool read(qint64 index, qint64 count, Cell* out) const = 0;
    // What the list holds in memory.
    virtual qsizetype memoryBytes() const { return 0; }
};

// Cells held in memory.
class HeldCells final : public CellList {
public:
    explicit HeldCells(std::vector<Cell> cells)
        : cells_(std::move(cells))
    {
    }
    qint64 size() const override { return qint64(cells_.size()); }
    bool read(qint64 index, qint64 count, Cell* out) const override;
    qsizetype memoryBytes() const override
    {
        return qsizetype(cells_.capacity() * sizeof(Cell));
    }

private:
    std::vector<Cell> cells_;
};

// The fixes of a history counted in the cells of every level, built from
// the finest; every third level is kept (the finest and those 3, 6, ...
// above it), a tile of another adds up at most 16 kept cells a pixel. The
// finest level stays in the lists of the parts, added up where a tile or a
// level asks for it; the others are held, added up, in memory: they are
// small beside it.
inline constexpr int keptEvery = 3;

class Grid {
public:
    Grid() = default;
    // finest: cells of finestLevel, in key order, each key once.
    explicit Grid(std::vector<Cell> finest);
    // The finest cells of each part; a key may be in several.
    explicit Grid(std::vector<std::shared_ptr<const CellList>> parts);

    bool empty() const { return fixes_ == 0; }
    // Every fix counted.
    qint64 fixes() const { return fixes_; }

    // The cells of level (0 to finestLevel) with their counts, in key order.
    std::vector<Cell> cellsAt(int level) const;
    // The fixes in each pixel of the tile (zoom, x, y) of a 256-pixel web
    // map: tileSide * tileSide counts, row by row from the north-west.
    // Beyond finestLevel a cell covers several pixels; a tile off the map
    // is all zeros.
    std::vector<quint32> tile(int zoom, quint32 x, quint32 y) const;
    // The most fixes in one pixel at zoom: the top of the colour scale.
    quint32 mostInPixel(int zoom) const;

    struct Bounds {
        double south = 0;
        double west = 0;
        double north = 0;
        double east = 0;
    };
    // The box of every cell with fixes; none when there are none.
    std::optional<Bounds> bounds() const;
    qsizetype memoryBytes() const;

private:
    // The kept level at or below level (a finer one), and its cells; empty
    // for the finest, which the parts hold.
    const std::vector<Cell>& keptAtOrBelow(int level, int& kept) const;
    // The finest cells added up over the parts.
    std::vector<Cell> finest() const;

    std::vector<std::shared_ptr<const CellList>> parts_;
    // levels_[k] holds level finestLevel - keptEvery * k; levels_[0] is
    // empty.
    std::vector<std::vector<Cell>> levels_;
    std::optional<Bounds> bounds_;
    // The most fixes in one cell of each level, 0 to finestLevel.
    std::vector<quint32> most_;
    qint64 fixes_ = 0;
};

// Cells of a level, one key per fix as a walk finds them, into a list in
// key order with each key once.
std::vector<Cell> countCells(std::vector<quint64> keys);
// Lists of cells of the same level, each in key order, added up into one.
std::vector<Cell> mergeCells(std::vector<std::vector<Cell>> lists);
// Cells one level up: keys shifted by 2 bits, counts added.
std::vector<Cell> parentCells(const std::vector<Cell>& cells);

} // namespace historymap
