// drovanta-countries-bench [--points N]
//
// The shipped borders (countries::Borders): their first reading, their
// memory and how many points a second they place, far from any border and
// near one. Prints one figure a line, for bench/jobs/countries.sh:
//
//   load <seconds>            the first Borders::shipped(): reading, grid
//   memory_bytes <bytes>      what the borders and their grid hold
//   interior <per second>     points well inside countries (Spain, Kansas,
//                             Russia, Brazil): a look into the grid
//   border <per second>       points within 2 km of a border or a coast
//                             (a vertex of a ring, moved at random)
//   track <per second>        a drive Berlin - Basel - Geneva - Milan, a
//                             point every 10 m, borders crossed in order
//   floor <per second>        the same interior points looked up in a flat
//                             table of a byte per cell: the least a grid costs
//   agree <share>             the border points placed by countryAt as a
//                             look at every ring of their country places them
#include "countries/countries.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

struct Point {
    double latitude;
    double longitude;
};

double seconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

// Points a second of lookup over points, and a sum so the work stays.
template <typename Lookup>
double perSecond(const std::vector<Point>& points, Lookup lookup, long long& sum)
{
    QElapsedTimer timer;
    timer.start();
    for (const Point& point : points)
        sum += lookup(point);
    return double(points.size()) / seconds(timer);
}

bool inRing(const std::vector<QPointF>& ring, double latitude, double longitude)
{
    bool inside = false;
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const QPointF& a = ring[j];
        const QPointF& b = ring[i];
        if ((a.y() > latitude) != (b.y() > latitude)
            && a.x() + (latitude - a.y()) * (b.x() - a.x()) / (b.y() - a.y()) < longitude)
            inside = !inside;
    }
    return inside;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("points"), QStringLiteral("Points of each kind."), QStringLiteral("N"),
                      QStringLiteral("2000000")});
    parser.process(application);
    const int count = std::max(1000, parser.value(QStringLiteral("points")).toInt());

    QElapsedTimer timer;
    timer.start();
    const countries::Borders& borders = countries::Borders::shipped();
    std::printf("load %.4f\n", seconds(timer));
    std::printf("memory_bytes %zu\n", borders.memoryBytes());

    QRandomGenerator random(1);
    const struct {
        double south, west, north, east;
    } inland[] = {{39, -5, 41, -3}, {37, -100, 40, -96}, {54, 40, 57, 50}, {-15, -55, -10, -50}};
    std::vector<Point> interior;
    for (int i = 0; i < count; ++i) {
        const auto& box = inland[i % 4];
        interior.push_back({box.south + random.generateDouble() * (box.north - box.south),
                            box.west + random.generateDouble() * (box.east - box.west)});
    }
    // Near a border: a vertex of a ring, moved up to 0.02 degrees.
    std::vector<std::vector<std::vector<QPointF>>> rings;
    std::vector<std::pair<int, int>> ringOf; // country, ring
    for (int country = 0; country < int(borders.all().size()); ++country) {
        rings.push_back(borders.ringsOf(country));
        for (int ring = 0; ring < int(rings.back().size()); ++ring)
            ringOf.emplace_back(country, ring);
    }
    std::vector<Point> border;
    std::vector<int> borderRing;
    for (int i = 0; i < count; ++i) {
        const int r = int(random.bounded(quint32(ringOf.size())));
        const std::vector<QPointF>& ring = rings[size_t(ringOf[size_t(r)].first)][size_t(ringOf[size_t(r)].second)];
        const QPointF vertex = ring[random.bounded(quint32(ring.size()))];
        border.push_back({std::clamp(vertex.y() + (random.generateDouble() - 0.5) * 0.04, -90.0, 90.0),
                          std::clamp(vertex.x() + (random.generateDouble() - 0.5) * 0.04, -180.0, 180.0)});
        borderRing.push_back(r);
    }
    const Point stops[] = {{52.52, 13.405}, {47.56, 7.59}, {46.20, 6.14}, {45.46, 9.19}};
    std::vector<Point> track;
    for (int leg = 0; leg < 3; ++leg) {
        const Point a = stops[leg];
        const Point b = stops[leg + 1];
        const double km = std::hypot(b.latitude - a.latitude,
                                     (b.longitude - a.longitude) * std::cos(a.latitude * M_PI / 180))
                          * 111.2;
        const int steps = int(km * 100);
        for (int step = 0; step < steps; ++step) {
            const double t = double(step) / steps;
            track.push_back({a.latitude + t * (b.latitude - a.latitude), a.longitude + t * (b.longitude - a.longitude)});
        }
    }

    // A flat table of a byte per cell of an eighth of a degree.
    std::vector<unsigned char> table(size_t(1440) * 2880);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = (unsigned char)(i * 2654435761u >> 24);

    long long sum = 0;
    const auto lookup = [&borders](const Point& p) { return borders.countryAt(p.latitude, p.longitude); };
    perSecond(interior, lookup, sum); // warm-up
    std::printf("interior %.0f\n", perSecond(interior, lookup, sum));
    std::printf("border %.0f\n", perSecond(border, lookup, sum));
    std::printf("track %.0f\n", perSecond(track, lookup, sum));
    std::printf("floor %.0f\n", perSecond(interior, [&table](const Point& p) {
        const int row = std::clamp(int((p.latitude + 90) * 8), 0, 1439);
        const int column = std::clamp(int((p.longitude + 180) * 8), 0, 2879);
        return int(table[size_t(row) * 2880 + size_t(column)]);
    }, sum));

    // The border points placed as the rings of their country place them
    // (a sample: the look at a ring is slow).
    int agree = 0;
    int asked = 0;
    for (size_t i = 0; i < border.size(); i += std::max<size_t>(1, border.size() / 20000)) {
        const int country = ringOf[size_t(borderRing[i])].first;
        bool inside = false;
        for (const std::vector<QPointF>& ring : rings[size_t(country)])
            inside ^= inRing(ring, border[i].latitude, border[i].longitude);
        const int got = borders.countryAt(border[i].latitude, border[i].longitude);
        agree += inside ? got == country : got != country;
        ++asked;
    }
    std::printf("agree %.6f\n", double(agree) / asked);
    std::fprintf(stderr, "(%lld)\n", sum);
    return 0;
}
