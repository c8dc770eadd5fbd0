/*
 * Numbers drawing requests and queues them with checks by which the worker's thread sees that
 * newer ones have come. The key of the drawing on its way stays in pending_ from send() until
 * landed() sees its number, and until then blocks a repeat.
 */
#include "app/showrequests.h"

namespace app {

void ShowRequests::send(ShowRequest request,
                        std::function<void(const ShowRequest&, const ShowOutcome&)> done)
{
    const DrawKey key{request.range, request.options.oneColor, request.options.optimize,
                      request.options.fit, request.density, request.zone};
    if (pending_ != key) {
        // A newer drawing: the one in progress stops, and its page never
        // replaces this one's.
        request.drawGeneration = ++drawGeneration_;
        pending_ = key;
    } else if (request.listGeneration == 0) {
        // With a listing, a repeated drawing goes on as a list-only request.
        return;
    }
    latestList_ = listGeneration_;
    latestDraw_ = drawGeneration_;
    const ShowStale stale{
        [this, g = request.listGeneration] { return g != latestList_.load(); },
        [this, g = request.drawGeneration] { return g != latestDraw_.load(); }};
    const bool listing = request.listGeneration != 0;
    const bool drawing = request.drawGeneration != 0;
    JobSteps steps;
    steps.refresh = true;
    // A part not asked for counts as stale, so a replaced listing still runs while its drawing is
    // current.
    steps.stale = [stale, listing, drawing] {
        return (!listing || stale.list()) && (!drawing || stale.draw());
    };
    worker_.run<ShowOutcome>(
        std::move(steps),
        [request, stale](const JobContext& job, ShowOutcome& outcome) {
            showJob(job, request, stale, outcome);
        },
        [request, done = std::move(done)](const ShowOutcome& outcome) { done(request, outcome); });
}

bool ShowRequests::landed(const ShowRequest& request)
{
    const bool current = request.drawGeneration != 0 && request.drawGeneration == drawGeneration_;
    if (current)
        pending_.reset();
    return current;
}

} // namespace app
