/*
 * Counts fixes in the cells of the web map and answers for tiles, whole levels and the top of the
 * colour scale. Positions become columns and rows, then Z-order keys, and sorted lists of keys
 * with counts are added up by heap merges. Building a Grid takes one pass over the finest cells of
 * its parts, which fills the totals, the box, the highest count of each level and the coarser kept
 * levels; later calls only read these. Work on the finest level goes back to the parts through
 * PartCursor. Key order carries it all: equal keys and children of one parent are neighbours, so
 * comparing with the last entry is enough.
 */
#include "historymap/grid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace historymap {

namespace {

constexpr double pi = 3.141592653589793;
// The web map's square ends at this latitude, north and south.
constexpr double edgeLatitude = 85.05112877980659;

// The bits of v spread to the even bits of the result.
quint64 spread(quint32 v)
{
    // Each step moves the halves of every group apart, and the mask clears the copies left behind.
    // 3 (binary 11) stays 3 until the last step, where 3 | 6 is 7 and the mask leaves 5 (binary
    // 101).
    quint64 x = v;
    x = (x | (x << 16)) & 0x0000FFFF0000FFFFULL;
    x = (x | (x << 8)) & 0x00FF00FF00FF00FFULL;
    x = (x | (x << 4)) & 0x0F0F0F0F0F0F0F0FULL;
    x = (x | (x << 2)) & 0x3333333333333333ULL;
    x = (x | (x << 1)) & 0x5555555555555555ULL;
    return x;
}

// Undoes spread(): the first mask drops the odd bits, so a whole key gives its x, and a key
// shifted right by one gives its y.
quint32 gather(quint64 x)
{
    x &= 0x5555555555555555ULL;
    x = (x | (x >> 1)) & 0x3333333333333333ULL;
    x = (x | (x >> 2)) & 0x0F0F0F0F0F0F0F0FULL;
    x = (x | (x >> 4)) & 0x00FF00FF00FF00FFULL;
    x = (x | (x >> 8)) & 0x0000FFFF0000FFFFULL;
    x = (x | (x >> 16)) & 0x00000000FFFFFFFFULL;
    return quint32(x);
}

// Converting a double outside the range of quint32 is undefined, so the value is brought onto the
// map before the cast. At level 21 a value of 2097152 or more gives the last cell, 2097151.
quint32 clampedCell(double value, int level)
{
    const double side = std::ldexp(1.0, level);
    if (!(value >= 0)) // NaN too
        return 0;
    if (value >= side)
        return quint32(side - 1);
    return quint32(value);
}

} // namespace

CellXY cellAt(double latitude, double longitude, int level)
{
    const double side = std::ldexp(1.0, level);
    const double lat = std::clamp(latitude, -edgeLatitude, edgeLatitude);
    // Longitudes wrap round the world: 190 becomes 370, then 10, the same column as -170. fmod
    // keeps the sign of its first argument, so -190 gives -10 and needs the 360 added. 180 itself
    // lands in the westmost column.
    double lon = std::fmod(longitude + 180.0, 360.0);
    if (lon < 0)
        lon += 360.0;
    const double phi = lat * pi / 180;
    const double x = lon / 360.0 * side;
    // The equator gives half of side, and the north edge gives 0 but for rounding, which
    // clampedCell() catches.
    const double y = (1 - std::asinh(std::tan(phi)) / pi) / 2 * side;
    return {clampedCell(x, level), clampedCell(y, level)};
}

quint64 keyOf(CellXY cell)
{
    // x takes the even bits and y the odd ones: column 3, row 1 gives 5 | 2 = 7. Shifted right by
    // 2 that is 1, column 1 of row 0, the parent.
    return spread(cell.x) | (spread(cell.y) << 1);
}

CellXY cellOf(quint64 key)
{
    return {gather(key), gather(key >> 1)};
}

double latitudeOfRow(double y, int level)
{
    // The inverse of the row formula in cellAt(): row 0 gives n = pi, the map's north edge, and
    // the middle row gives 0, the equator.
    const double n = pi * (1 - 2 * y / std::ldexp(1.0, level));
    return std::atan(std::sinh(n)) * 180 / pi;
}

double longitudeOfColumn(double x, int level)
{
    return x / std::ldexp(1.0, level) * 360.0 - 180.0;
}

std::vector<Cell> countCells(std::vector<quint64> keys)
{
    // Sorting brings equal keys together, so the loop needs to look only at the last cell: keys 5,
    // 3, 5 become 3 counted once and 5 counted twice.
    std::sort(keys.begin(), keys.end());
    std::vector<Cell> cells;
    for (const quint64 key : keys) {
        if (!cells.empty() && cells.back().key == key)
            ++cells.back().count;
        else
            cells.push_back({key, 1});
    }
    return cells;
}

std::vector<Cell> mergeCells(std::vector<std::vector<Cell>> lists)
{
    // Empty lists must go first: the heap's comparison reads the cell each cursor points at, and
    // an empty list has none.
    lists.erase(std::remove_if(lists.begin(), lists.end(),
                               [](const std::vector<Cell>& list) { return list.empty(); }),
                lists.end());
    if (lists.empty())
        return {};
    if (lists.size() == 1)
        return std::move(lists.front());
    size_t total = 0;
    for (const auto& list : lists)
        total += list.size();
    std::vector<Cell> merged;
    merged.reserve(total);
    // The list whose next cell comes first, on top of a heap.
    using Cursor = std::pair<std::vector<Cell>::const_iterator, std::vector<Cell>::const_iterator>;
    // The standard heap puts the largest on top, so comparing the wrong way round brings the
    // smallest key there.
    const auto later = [](const Cursor& a, const Cursor& b) { return a.first->key > b.first->key; };
    std::vector<Cursor> heap;
    for (const auto& list : lists)
        heap.emplace_back(list.begin(), list.end());
    std::make_heap(heap.begin(), heap.end(), later);
    while (!heap.empty()) {
        // pop_heap moves the cursor with the smallest key to the back, where it can be stepped
        // without upsetting the heap. Then it either leaves, its list used up, or is pushed in
        // again at its new key.
        std::pop_heap(heap.begin(), heap.end(), later);
        Cursor& next = heap.back();
        const Cell& cell = *next.first;
        // Lists that share a key give it one after the other, so it can only be the last one
        // merged. The sum is made in 64 bits and stops at the largest quint32 instead of wrapping.
        if (!merged.empty() && merged.back().key == cell.key)
            merged.back().count =
                quint32(std::min<quint64>(quint64(merged.back().count) + cell.count, 0xFFFFFFFFu));
        else
            merged.push_back(cell);
        if (++next.first == next.second)
            heap.pop_back();
        else
            std::push_heap(heap.begin(), heap.end(), later);
    }
    return merged;
}

std::vector<Cell> parentCells(const std::vector<Cell>& cells)
{
    std::vector<Cell> up;
    up.reserve(cells.size() / 2 + 1);
    for (const Cell& cell : cells) {
        // Shifting keeps the order, so the up to four children of a parent follow each other: keys
        // 4, 5 and 7 all go to 1, and 8 starts 2.
        const quint64 key = cell.key >> 2;
        if (!up.empty() && up.back().key == key)
            up.back().count = quint32(
                std::min<quint64>(quint64(up.back().count) + cell.count, 0xFFFFFFFFu));
        else
            up.push_back({key, cell.count});
    }
    return up;
}

bool HeldCells::read(qint64 index, qint64 count, Cell* out) const
{
    // A run that reaches past the end is refused as a whole, and out stays untouched.
    if (index < 0 || count < 0 || index + count > size())
        return false;
    std::copy_n(cells_.begin() + index, count, out);
    return true;
}

namespace {

// Callers add in 64 bits before they come here; a sum already wrapped in 32 bits could not be told
// from a small count.
quint32 saturated(quint64 count)
{
    return quint32(std::min<quint64>(count, 0xFFFFFFFFu));
}

// The cells of one part read a run at a time: a part's list may be far too
// large to hold.
class PartCursor {
public:
    // The first run is of firstRun cells, each after it twice the one before
    // up to runCells: a tile needs a few cells of a part, a level all.
    explicit PartCursor(const CellList& list, qint64 from = 0, qint64 firstRun = runCells)
        : list_(list)
        , next_(from)
        , runLength_(firstRun)
    {
        fill();
    }
    // An empty run means the end, as fill() leaves one when nothing is left or a read failed.
    // cell() may be called only while this is false.
    bool done() const { return at_ == run_.size(); }
    const Cell& cell() const { return run_[at_]; }
    void step()
    {
        // A refill overwrites the run, so a reference got from cell() must not be used after
        // step().
        if (++at_ == run_.size())
            fill();
    }

private:
    static constexpr qint64 runCells = 32768;
    void fill()
    {
        const qint64 count = std::min(runLength_, list_.size() - next_);
        runLength_ = std::min(runCells, 2 * runLength_);
        run_.resize(size_t(std::max<qint64>(count, 0)));
        at_ = 0;
        // A part that cannot be read counts for no more than it gave.
        if (count > 0 && !list_.read(next_, count, run_.data()))
            run_.clear();
        next_ += std::max<qint64>(count, 0);
    }

    // Only referred to: the list must outlive the cursor.
    const CellList& list_;
    qint64 next_;
    qint64 runLength_;
    std::vector<Cell> run_;
    size_t at_ = 0;
};

// The first cell of list whose key is key or after it.
qint64 lowerBound(const CellList& list, quint64 key)
{
    // Cells before low have smaller keys, and those from high on have key or a later one, until
    // the two meet. Each step reads a single cell, about 20 reads for a million cells.
    qint64 low = 0;
    qint64 high = list.size();
    Cell cell;
    while (low < high) {
        const qint64 middle = low + (high - low) / 2;
        // The end of the list as the answer makes a cursor from there done at once, so the part
        // adds nothing.
        if (!list.read(middle, 1, &cell))
            return list.size();
        if (cell.key < key)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// Hands take() the cells of the parts added up, in key order.
template <typename Take>
void forAddedUp(const std::vector<std::shared_ptr<const CellList>>& parts, Take take)
{
    // Held by pointer because the heap moves its elements about, and a PartCursor, with its
    // reference member, cannot be assigned.
    std::vector<std::unique_ptr<PartCursor>> cursors;
    for (const auto& part : parts) {
        auto cursor = std::make_unique<PartCursor>(*part);
        if (!cursor->done())
            cursors.push_back(std::move(cursor));
    }
    // The part whose next cell comes first, on top of a heap.
    const auto later = [](const std::unique_ptr<PartCursor>& a,
                          const std::unique_ptr<PartCursor>& b) {
        return a->cell().key > b->cell().key;
    };
    std::make_heap(cursors.begin(), cursors.end(), later);
    bool have = false;
    Cell sum;
    while (!cursors.empty()) {
        std::pop_heap(cursors.begin(), cursors.end(), later);
        PartCursor& next = *cursors.back();
        const Cell& cell = next.cell();
        // A sum is held back until another key turns up, so a key found in several parts reaches
        // take() once, with its full count.
        if (have && sum.key == cell.key) {
            sum.count = saturated(quint64(sum.count) + cell.count);
        } else {
            if (have)
                take(sum);
            sum = cell;
            have = true;
        }
        next.step();
        if (next.done())
            cursors.pop_back();
        else
            std::push_heap(cursors.begin(), cursors.end(), later);
    }
    // No further key follows to push out the last sum.
    if (have)
        take(sum);
}

} // namespace

// Wraps the cells as a single part, so that both ways of building share the one pass below.
Grid::Grid(std::vector<Cell> finest)
    : Grid(std::vector<std::shared_ptr<const CellList>>{
          std::make_shared<const HeldCells>(std::move(finest))})
{
}

Grid::Grid(std::vector<std::shared_ptr<const CellList>> parts)
    : parts_(std::move(parts))
{
    // One entry for each level from 0 to 21. The empty list added next stands in for the finest
    // level, so that an index into levels_ is also the number of steps of keptEvery.
    most_.assign(finestLevel + 1, 0);
    levels_.emplace_back();
    // One pass over the finest cells added up: the fixes, the box, the most
    // in a cell of the levels between the finest and the next kept one,
    // and that one's cells.
    constexpr int between = keptEvery; // levels up to the next kept one
    // groups[up] is the cell being added up at level finestLevel - up - 1, that is 20, 19 and 18;
    // open[up] tells whether it has begun.
    Cell groups[between] = {};
    bool open[between] = {};
    std::vector<Cell> level;
    quint32 minX = std::numeric_limits<quint32>::max(), minY = minX, maxX = 0, maxY = 0;
    const auto close = [&](int up) {
        most_[size_t(finestLevel - up - 1)] =
            std::max(most_[size_t(finestLevel - up - 1)], groups[up].count);
        // Only the last of these levels, 18, is kept as cells; of the other two just the highest
        // count stays.
        if (up == between - 1)
            level.push_back(groups[up]);
    };
    forAddedUp(parts_, [&](const Cell& cell) {
        fixes_ += cell.count;
        most_[finestLevel] = std::max(most_[finestLevel], cell.count);
        const CellXY at = cellOf(cell.key);
        minX = std::min(minX, at.x);
        maxX = std::max(maxX, at.x);
        minY = std::min(minY, at.y);
        maxY = std::max(maxY, at.y);
        for (int up = 0; up < between; ++up) {
            // The shifts are 2, 4 and 6 bits, for the parent, grandparent and great-grandparent.
            // Cells come in key order, so a changed key means the old group is complete and can be
            // closed.
            const quint64 key = cell.key >> (2 * (up + 1));
            if (open[up] && groups[up].key == key) {
                groups[up].count = saturated(quint64(groups[up].count) + cell.count);
                continue;
            }
            if (open[up])
                close(up);
            groups[up] = {key, cell.count};
            open[up] = true;
        }
    });
    // The last group of each level has no later cell to close it.
    for (int up = 0; up < between; ++up) {
        if (open[up])
            close(up);
    }
    // Rows count from the north, so the south edge is the far side of the largest row and the
    // north edge the near side of the smallest.
    if (fixes_ > 0)
        bounds_ = Bounds{latitudeOfRow(maxY + 1.0, finestLevel), longitudeOfColumn(minX, finestLevel),
                         latitudeOfRow(minY, finestLevel), longitudeOfColumn(maxX + 1.0, finestLevel)};
    // level holds the cells of level at on every turn. Levels 18, 15 and so on down to 0 are kept
    // as levels_[1] to levels_[7]; those between serve for their highest count and as the step to
    // the next.
    for (int at = finestLevel - between; at >= 0; --at) {
        for (const Cell& cell : level)
            most_[size_t(at)] = std::max(most_[size_t(at)], cell.count);
        // Worked out before level may be moved into levels_.
        std::vector<Cell> up = at > 0 ? parentCells(level) : std::vector<Cell>{};
        if ((finestLevel - at) % keptEvery == 0)
            levels_.push_back(std::move(level));
        level = std::move(up);
    }
}

std::vector<Cell> Grid::finest() const
{
    std::vector<Cell> cells;
    forAddedUp(parts_, [&cells](const Cell& cell) { cells.push_back(cell); });
    return cells;
}

const std::vector<Cell>& Grid::keptAtOrBelow(int level, int& kept) const
{
    // Rounding down picks the nearest kept level that is at least as fine: level 16 gives k = 1
    // and level 18, level 19 gives k = 0 and the finest. A Grid made without parts has no levels_,
    // so callers check empty() first.
    const int k = std::max(0, (finestLevel - level) / keptEvery);
    kept = finestLevel - keptEvery * k;
    return levels_[size_t(k)];
}

std::vector<Cell> Grid::cellsAt(int level) const
{
    if (empty() || level < 0 || level > finestLevel)
        return {};
    int kept = finestLevel;
    std::vector<Cell> cells = keptAtOrBelow(level, kept);
    if (kept == finestLevel)
        cells = finest();
    // At most two rounds, as kept levels lie three apart.
    for (; kept > level; --kept)
        cells = parentCells(cells);
    return cells;
}

std::vector<quint32> Grid::tile(int zoom, quint32 x, quint32 y) const
{
    std::vector<quint32> counts(size_t(tileSide) * tileSide, 0);
    if (empty() || zoom < 0 || zoom > 30 || x >= (quint64(1) << zoom) || y >= (quint64(1) << zoom))
        return counts;
    const int pixelLevel = zoom + tileLevels;
    // The cells drawn: of the pixel's level, or the finest when a pixel is
    // smaller than they are.
    int kept = finestLevel;
    const std::vector<Cell>& held = keptAtOrBelow(std::min(pixelLevel, finestLevel), kept);
    if (zoom > kept)
        return counts; // no finer cell than a tile: never the case at zooms a map asks
    const quint64 tileKey = keyOf({x, y});
    // The tile's cells share its key as their leading bits and so form one unbroken key range. At
    // zoom 10 the kept level is 18, below is 8, and the range spans 65536 keys.
    const int below = kept - zoom; // levels from the tile down to the cells
    const quint64 first = tileKey << (2 * below);
    const quint64 end = (tileKey + 1) << (2 * below);
    const quint64 originX = quint64(x) << below;
    const quint64 originY = quint64(y) << below;
    const auto draw = [&](const Cell& cell) {
        const CellXY at = cellOf(cell.key);
        const quint64 cx = at.x - originX;
        const quint64 cy = at.y - originY;
        // Several cells may share a pixel: at zoom 8 pixels are of level 16 and the cells of 18,
        // so up is 2 and 4 by 4 cells add up.
        if (pixelLevel <= kept) {
            const int up = kept - pixelLevel;
            quint32& pixel = counts[size_t((cy >> up) * tileSide + (cx >> up))];
            pixel = saturated(quint64(pixel) + cell.count);
        } else {
            // A cell of several pixels: a key in several parts adds up.
            const int grow = pixelLevel - kept;
            // At zoom 15 pixels are of level 23, so a finest cell fills 4 by 4 of them. Each gets
            // the cell's whole count, not a share of it.
            const quint64 side = quint64(1) << grow;
            for (quint64 py = cy << grow; py < (cy << grow) + side; ++py) {
                for (quint64 px = cx << grow; px < (cx << grow) + side; ++px) {
                    quint32& pixel = counts[size_t(py * tileSide + px)];
                    pixel = saturated(quint64(pixel) + cell.count);
                }
            }
        }
    };
    if (kept != finestLevel) {
        auto cell = std::lower_bound(held.begin(), held.end(), first,
                                     [](const Cell& c, quint64 key) { return c.key < key; });
        for (; cell != held.end() && cell->key < end; ++cell)
            draw(*cell);
        return counts;
    }
    // The finest cells of the tile, read from each part.
    for (const auto& part : parts_) {
        // The parts need no merging here, since draw() adds to the pixels in whatever order cells
        // come. The first run is short because a tile often needs few cells.
        for (PartCursor cursor(*part, lowerBound(*part, first), 256);
             !cursor.done() && cursor.cell().key < end; cursor.step())
            draw(cursor.cell());
    }
    return counts;
}

quint32 Grid::mostInPixel(int zoom) const
{
    if (most_.empty())
        return 0;
    // From zoom 13 on this is the finest level's highest count, matching tile(), which gives a
    // pixel the whole count of its cell.
    return most_[size_t(std::clamp(zoom + tileLevels, 0, finestLevel))];
}

std::optional<Grid::Bounds> Grid::bounds() const
{
    return bounds_;
}

qsizetype Grid::memoryBytes() const
{
    qsizetype bytes = 0;
    for (const std::vector<Cell>& level : levels_)
        bytes += qsizetype(level.capacity() * sizeof(Cell));
    for (const auto& part : parts_)
        bytes += part->memoryBytes();
    return bytes;
}

} // namespace historymap
