#include "map/thinning.h"

#include <iterator>

namespace map {

int getOptimizeCounter(int totalRecords)
{
    for (const ThinningBand& band : thinningBands) {
        if (band.counter > 0 && totalRecords <= band.maxRows)
            return band.counter;
    }
    return thinningBands[std::size(thinningBands) - 1].counter;
}

int thinningCounter(qsizetype rows, bool optimize)
{
    if (!optimize)
        return 0;
    for (const ThinningBand& band : thinningBands) {
        if (rows <= band.maxRows)
            return band.counter;
    }
    return thinningBands[std::size(thinningBands) - 1].counter;
}

qsizetype expectedLines(qsizetype rows, int counter)
{
    return counter ? rows / (counter + 1) : rows;
}

} // namespace map
