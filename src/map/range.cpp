#include "map/range.h"

#include "store/fixes.h"

namespace map {

std::optional<Drawing> drawRange(const store::Database& db, store::StampRange range,
                                 const DrawOptions& options, const Credentials& credentials,
                                 const Log& log)
{
    log(store::rangeRowsQuery(range));
    const store::FixRows rows = store::fetchFixes(db, range, store::Need::PositionAndSpeed);
    log(QStringLiteral("found: ") + QString::number(rows.count) + QStringLiteral(" records"));
    if (rows.count == 0)
        return std::nullopt;
    return drawTrack(rows, options, credentials, log);
}

} // namespace map
