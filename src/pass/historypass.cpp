#include "pass/historypass.h"

#include "summary/daycache.h"

#include <memory>

namespace pass {

namespace {

// The days of each file walked, kept once its walk ended well.
class DaysOfWalks final : public historymap::FileWalkListener {
public:
    DaysOfWalks(const store::Source& source, const QTimeZone& zone, const geo::Log& log)
        : source_(source)
        , zone_(zone)
        , log_(log)
    {
    }

    store::TimedFixConsumer* walking(size_t file) override
    {
        // Days the cache would not keep are not worth making.
        if (!summary::keepsDays(source_))
            return nullptr;
        keeper_ = std::make_unique<summary::FileDaysKeeper>(source_, file, zone_, log_);
        return keeper_.get();
    }

    void walked(size_t) override
    {
        if (keeper_)
            keeper_->keep();
        keeper_.reset();
    }

private:
    const store::Source& source_;
    QTimeZone zone_;
    geo::Log log_;
    std::unique_ptr<summary::FileDaysKeeper> keeper_;
};

} // namespace

historymap::HistoryMap learnHistory(const store::Source& source, const QTimeZone& zone,
                                    const geo::Log& log, historymap::MapParts parts)
{
    DaysOfWalks days(source, zone, log);
    return historymap::historyMapOf(source, log, parts, &days);
}

} // namespace pass
