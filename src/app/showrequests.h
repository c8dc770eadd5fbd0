#pragma once

#include "app/showjob.h"

#include <QTimeZone>

#include <atomic>
#include <functional>
#include <optional>

namespace app {

// The lists and drawings asked of the worker. Each new list or drawing gets
// the next number; the worker drops what an older number asked for, and an
// older answer never reaches the screen. The same drawing asked again while
// it is on its way (the calendar's two notifications of one click) is not
// sent twice.
class ShowRequests {
public:
    explicit ShowRequests(Worker& worker)
        : worker_(worker)
    {
    }

    // The number of a new month listing.
    quint64 newListing() { return ++listGeneration_; }
    // Sends request (its listGeneration from newListing(), or 0), numbering
    // its drawing; nothing is sent for the drawing on its way without a
    // listing.
    // done gets the request as sent with its outcome.
    void send(ShowRequest request,
              std::function<void(const ShowRequest&, const ShowOutcome&)> done);
    // Whether the answer is of the drawing asked for last, which is then no
    // longer on its way.
    bool landed(const ShowRequest& request);
    bool drawingPending() const { return pending_.has_value(); }

private:
    struct DrawKey {
        store::StampRange range;
        bool oneColor, optimize, fit, density;
        QTimeZone zone;
        friend bool operator==(const DrawKey&, const DrawKey&) = default;
    };

    Worker& worker_;
    quint64 listGeneration_ = 0;
    quint64 drawGeneration_ = 0;
    // The newest numbers sent, read by the worker's thread.
    std::atomic<quint64> latestList_{0};
    std::atomic<quint64> latestDraw_{0};
    std::optional<DrawKey> pending_;
};

} // namespace app
