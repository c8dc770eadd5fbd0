#include "visits/nearby.h"

#include "store/dayindex.h"

#include <algorithm>

namespace visits {

RangeVisits visitsNear(const store::Source& source, const historymap::HistoryMap& map,
                       const Circle& circle, const QTimeZone& zone, const geo::Log& log)
{
    const std::vector<const store::Database*>& files = source.files();
    const bool indexed = map.files.size() == files.size()
                         && std::all_of(files.begin(), files.end(), [](const auto* file) {
                                return file->dayIndex() && file->dayIndex()->exact();
                            });
    if (!indexed)
        return findVisits(source, circle, std::nullopt, zone, log);

    // The stretches to read: the minutes near the circle, two of them read
    // as one when no quarter of an hour with fixes lies between them (the
    // phone slept in the car park, or the car stayed near: no fix outside
    // the circle may end the run there, and what lies between is read). A
    // quarter of an hour with fixes and no minute near the circle holds
    // none inside it, so it ends any run as a walk's end does.
    std::vector<qint64> near;
    std::vector<trips::Trip> split;
    for (size_t f = 0; f < files.size(); ++f) {
        const std::vector<qint64> ofFile =
            map.files[f]->where.minutesNear(circle.latitude, circle.longitude, circle.radiusM);
        near.insert(near.end(), ofFile.begin(), ofFile.end());
        split.insert(split.end(), map.files[f]->trips.begin(), map.files[f]->trips.end());
    }
    std::sort(near.begin(), near.end());
    near.erase(std::unique(near.begin(), near.end()), near.end());
    // The quarters with fixes, of every file: the night across New Year
    // lies in two.
    std::vector<qint64> held;
    for (const store::Database* file : files) {
        for (const store::DayIndex::Slot& slot : file->dayIndex()->slotTable())
            held.push_back(slot.key);
    }
    std::sort(held.begin(), held.end());
    std::vector<store::StampRange> ranges;
    for (const qint64 minute : near) {
        const store::StampRange stretch{minute * historymap::whereMinuteMs,
                                        (minute + 1) * historymap::whereMinuteMs};
        if (!ranges.empty()) {
            const qint64 lastSlot = store::floorDiv(ranges.back().to - 1, store::DayIndex::slotMs);
            const auto after = std::upper_bound(held.begin(), held.end(), lastSlot);
            if (after == held.end()
                || *after >= store::floorDiv(stretch.from, store::DayIndex::slotMs)) {
                ranges.back().to = stretch.to;
                continue;
            }
        }
        ranges.push_back(stretch);
    }
    const qsizetype nearMinutes = qsizetype(near.size());
    const qsizetype stretches = qsizetype(ranges.size());
    RangeVisits found = findVisits(source, circle, std::move(ranges), zone, {}, &split);
    if (log)
        log(QStringLiteral("Visits: %1 (%2 minute(s) near the place, %3 stretch(es) read, %4 "
                           "rows)")
                .arg(found.visits.size())
                .arg(nearMinutes)
                .arg(stretches)
                .arg(found.rows));
    // What the history holds is what its walks found, not the stretches'.
    const store::RangeCount whole = map.count();
    found.rows = whole.rows;
    found.positions = whole.positions;
    found.glitches = whole.glitches;
    return found;
}

} // namespace visits
