/*
 * Takes the first band that holds the row count, which relies on the table's ascending limits.
 */
#include "map/thinning.h"

#include <iterator>

namespace map {

int getOptimizeCounter(qsizetype totalRecords)
{
    for (const ThinningBand& band : thinningBands) {
        if (band.counter > 0 && band.holds(totalRecords))
            return band.counter;
    }
    return thinningBands[std::size(thinningBands) - 1].counter;
}

int thinningCounter(qsizetype rows, bool optimize)
{
    return optimize && !thinningBands[0].holds(rows) ? getOptimizeCounter(rows) : 0;
}

qsizetype expectedLines(qsizetype rows, int counter)
{
    // At counter 5, five rows fold and the sixth closes the segment: 1200 rows give 200.
    return counter ? rows / (counter + 1) : rows;
}

} // namespace map
