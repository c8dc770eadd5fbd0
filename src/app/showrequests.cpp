#include "app/showrequests.h"

namespace app {

void ShowRequests::send(ShowRequest request, std::function<void(const ShowOutcome&)> done)
{
    const DrawKey key{request.range, request.options.oneColor, request.options.optimize,
                      request.options.fit, request.density, request.zone};
    if (pending_ != key) {
        // A newer drawing: the one in progress stops, and its page never
        // replaces this one's.
        request.drawGeneration = ++drawGeneration_;
        pending_ = key;
    } else if (request.listGeneration == 0) {
        return;
    }
    worker_.supersede(listGeneration_, drawGeneration_);
    worker_.show(request, std::move(done));
}

bool ShowRequests::landed(const ShowRequest& request)
{
    const bool current = request.drawGeneration != 0 && request.drawGeneration == drawGeneration_;
    if (current)
        pending_.reset();
    return current;
}

} // namespace app
