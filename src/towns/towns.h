#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>
#include <tuple>
#include <vector>

// The towns of the world with at least 1,000 people, as the program ships
// them (third_party/towns): the nearest town of a point, to name where the
// car stands and where trips end, and a town found by its name.
namespace towns {

struct Town {
    QString name;        // "Zürich"
    QString country;     // ISO 3166-1 alpha-2 code, "CH"
    QString region;      // the code of the region within the country, "ZH"; may be empty
    double latitude = 0; // degrees
    double longitude = 0;
    qint64 population = 0; // 0 when not known
};

// A point is named after the town it lies in: within the reach of a town
// (townRadiusM()), the one whose middle it is nearest to for the town's
// size, so that the outer streets of a city go by the city, not by the
// village beyond its edge whose middle is nearer; outside any town's reach,
// the nearest town up to nearDistanceM away. Farther lie fields, forests,
// motorways, where "near Potsdam" helps little more than the coordinates.
// Where people live, towns of a thousand people or more stand less than
// 10 km apart, so the limit is reached only in empty country (or at sea,
// where no town is). Every town's reach lies within it, so one search of
// the grid within it finds both.
inline constexpr double nearDistanceM = 30000;

// A set of towns, with an index of where they lie and one of their names.
class Towns {
public:
    explicit Towns(std::vector<Town> towns);

    // The towns of the table (third_party/towns/README.md: a header line,
    // then name, country, region, latitude, longitude, population, tab
    // between, a line a town); lines that are no town are skipped.
    static std::vector<Town> parse(const QByteArray& table);
    // The towns the program ships, read at their first use (once, from any
    // thread).
    static const Towns& shipped();

    const std::vector<Town>& all() const { return towns_; }
    // The town latitude, longitude lies in, or else the nearest (the
    // distance on the sphere), within withinM of it (townRank()); nullptr
    // when none is that near.
    const Town* nearest(double latitude, double longitude,
                        double withinM = nearDistanceM) const;
    // The towns called name, whatever its case and accents ("zurich"
    // finds "Zürich"), the most people first.
    std::vector<const Town*> named(const QString& name) const;

private:
    int cellOf(double latitude, double longitude) const;

    std::vector<Town> towns_;
    // A grid of cells of a degree, row by row from the south pole: the
    // towns of cell c are cellTowns_[cellStart_[c] .. cellStart_[c + 1]).
    std::vector<int> cellStart_;
    std::vector<int> cellTowns_;
    // Folded names, sorted, each with its town: made at the first search,
    // as most uses of the towns look for none.
    mutable std::once_flag namesMade_;
    mutable std::vector<std::pair<QString, int>> names_;
};

// How well a town names a point distanceM from its middle: the least
// rank names it. The towns whose reach holds the point first, the one of
// least distance for its reach; then the nearest; on a tie the bigger
// town, then the one first in the table.
using TownRank = std::tuple<int, double, qint64, int>;
TownRank townRank(const Town& town, double distanceM, int index);

// A name as the search compares it: case-folded, accents dropped, runs of
// spaces as one ("Zürich " -> "zurich").
QString folded(const QString& name);

// The towns a text names: "Potsdam", or with the country and, before it,
// the region to tell towns of one name apart: "Potsdam, DE",
// "Springfield, IL, US" (case and accents as folded() takes them). The
// most people first; none when no town is called so.
std::vector<const Town*> townsNamed(const QString& text, const Towns& towns = Towns::shipped());

// The shipped town that names latitude, longitude (Towns::nearest()) within
// nearDistanceM, or nullptr.
const Town* nearestTown(double latitude, double longitude);

// How far around its middle a town reaches, to look for visits of it: from
// its people, as if they lived 2,000 to a square kilometre, from 1 km for
// a village to 20 km for the biggest cities, in 100 m.
double townRadiusM(const Town& town);

// "Potsdam", or "Salzburg, AT" when the town lies in another country than
// home (and home is known).
QString townText(const Town& town, const QString& homeCountry);
// The text of the town nearest latitude, longitude (townText()), or empty.
QString townTextAt(double latitude, double longitude, const QString& homeCountry);
// "Potsdam, 11, DE, 145292 people": a town as a list of choices shows it.
QString townChoice(const Town& town);

// The country most of a weight lies in: each point counts for the
// country of its nearest town; the most weighty one, empty when no
// point has a town near.
class CountryTally {
public:
    void add(double latitude, double longitude, double weight);
    QString most() const;

private:
    std::vector<std::pair<QString, double>> weights_;
};

} // namespace towns
