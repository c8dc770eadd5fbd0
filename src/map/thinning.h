#pragma once

#include <QtGlobal>

#include <limits>

namespace map {

// How strongly a result is thinned, by its number of rows: a result of at
// most maxRows rows (and more than the band before allows) folds counter
// close rows into each segment. The first band is not thinned. The drawing
// that holds its rows and the one that streams them both read this table.
struct ThinningBand {
    qsizetype maxRows;
    int counter;

    // Whether a result of rows rows falls in this band or in one before it.
    constexpr bool holds(qsizetype rows) const { return rows <= maxRows; }
};

inline constexpr ThinningBand thinningBands[] = {
    {1000, 0},
    {20000, 5},
    {50000, 10},
    {100000, 20},
    {200000, 50},
    {300000, 100},
    {500000, 150},
    {std::numeric_limits<qsizetype>::max(), 200},
};

// Rows folded into one thinned segment, by the size of the result (the
// smallest counter for results too small to be thinned).
int getOptimizeCounter(qsizetype totalRecords);

// The counter a result of rows rows is drawn with, 0 when it is not thinned
// (optimize off, or a result of the first band).
int thinningCounter(qsizetype rows, bool optimize);

// About how many segments such a result puts into the page.
qsizetype expectedLines(qsizetype rows, int counter);

} // namespace map
