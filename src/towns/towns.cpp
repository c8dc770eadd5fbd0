#include "towns/towns.h"

#include "geo/distance.h"

#include <QResource>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <tuple>

namespace towns {

namespace {

// The grid: cells of a degree, 180 rows of 360. A town of the densest
// regions shares its cell with a few hundred others at most.
constexpr int rows = 180;
constexpr int columns = 360;

int rowOf(double latitude)
{
    return std::clamp(int(std::floor(latitude + 90)), 0, rows - 1);
}

int columnOf(double longitude)
{
    const int column = int(std::floor(longitude + 180)) % columns;
    return column < 0 ? column + columns : column;
}

// The fields of a line of the table, from its start to its end, into
// fields; how many there are (more than fieldCount: too many).
constexpr int fieldCount = 6;
int fieldsOf(QByteArrayView line, QByteArrayView (&fields)[fieldCount])
{
    qsizetype from = 0;
    for (int field = 0;; ++field) {
        const qsizetype tab = line.indexOf('\t', from);
        if (field < fieldCount)
            fields[field] = line.sliced(from, (tab < 0 ? line.size() : tab) - from);
        if (tab < 0)
            return field + 1;
        from = tab + 1;
    }
}

} // namespace

TownRank townRank(const Town& town, double distanceM, int index)
{
    const double reach = townRadiusM(town);
    const bool within = distanceM <= reach;
    return {within ? 0 : 1, within ? distanceM / reach : distanceM, -town.population, index};
}

QString folded(const QString& name)
{
    const QString decomposed = name.normalized(QString::NormalizationForm_KD);
    QString text;
    text.reserve(decomposed.size());
    bool space = false;
    for (const QChar c : decomposed) {
        const QChar::Category category = c.category();
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
            || category == QChar::Mark_Enclosing)
            continue;
        if (c.isSpace()) {
            space = !text.isEmpty();
            continue;
        }
        if (space)
            text += QLatin1Char(' ');
        space = false;
        text += c;
    }
    text = text.toCaseFolded();
    // Letters of their own that have no accent to drop, as people type
    // them without one ("Lodz" for "Łódź").
    static const std::pair<QChar, QLatin1String> plain[] = {
        {QChar(0x00DF), QLatin1String("ss")}, {QChar(0x00E6), QLatin1String("ae")},
        {QChar(0x00F0), QLatin1String("d")},  {QChar(0x00F8), QLatin1String("o")},
        {QChar(0x00FE), QLatin1String("th")}, {QChar(0x0111), QLatin1String("d")},
        {QChar(0x0131), QLatin1String("i")},  {QChar(0x0142), QLatin1String("l")},
        {QChar(0x0153), QLatin1String("oe")}};
    for (const auto& [letter, latin] : plain)
        text.replace(letter, latin);
    return text;
}

Towns::Towns(std::vector<Town> towns)
    : towns_(std::move(towns))
{
    // The cells counted, then filled: two arrays for the whole grid.
    cellStart_.assign(rows * columns + 1, 0);
    for (const Town& town : towns_)
        ++cellStart_[size_t(cellOf(town.latitude, town.longitude)) + 1];
    for (size_t cell = 1; cell < cellStart_.size(); ++cell)
        cellStart_[cell] += cellStart_[cell - 1];
    cellTowns_.resize(towns_.size());
    std::vector<int> next(cellStart_.begin(), cellStart_.end() - 1);
    for (size_t index = 0; index < towns_.size(); ++index)
        cellTowns_[size_t(next[size_t(cellOf(towns_[index].latitude, towns_[index].longitude))]++)] =
            int(index);
}

std::vector<Town> Towns::parse(const QByteArray& table)
{
    std::vector<Town> towns;
    towns.reserve(size_t(table.count('\n')));
    qsizetype from = table.indexOf('\n') + 1; // after the header
    // The codes repeat: one string each, shared (the keys point into table).
    QHash<QByteArrayView, QString> codes;
    const auto code = [&codes](QByteArrayView bytes) {
        auto found = codes.constFind(bytes);
        if (found == codes.constEnd())
            found = codes.insert(bytes, QString::fromUtf8(bytes));
        return *found;
    };
    QByteArrayView fields[fieldCount];
    while (from > 0 && from < table.size()) {
        qsizetype end = table.indexOf('\n', from);
        if (end < 0)
            end = table.size();
        const int count = fieldsOf(QByteArrayView(table).sliced(from, end - from), fields);
        from = end + 1;
        if (count != fieldCount || fields[0].isEmpty())
            continue;
        Town town;
        bool latitudeOk = false;
        bool longitudeOk = false;
        town.latitude = fields[3].toDouble(&latitudeOk);
        town.longitude = fields[4].toDouble(&longitudeOk);
        if (!latitudeOk || !longitudeOk || !(std::abs(town.latitude) <= 90)
            || !(std::abs(town.longitude) <= 180))
            continue;
        town.name = QString::fromUtf8(fields[0]);
        town.country = code(fields[1]);
        town.region = code(fields[2]);
        town.population = fields[5].toLongLong();
        towns.push_back(std::move(town));
    }
    return towns;
}

const Towns& Towns::shipped()
{
    // Never freed: a hundred thousand names are not worth the time at exit.
    static const Towns* towns = [] {
        // Read where the program holds it, not copied.
        const QResource resource(QStringLiteral(":/drovanta/towns/towns.tsv"));
        return new Towns(resource.isValid() ? parse(resource.uncompressedData())
                                            : std::vector<Town>{});
    }();
    return *towns;
}

int Towns::cellOf(double latitude, double longitude) const
{
    return rowOf(latitude) * columns + columnOf(longitude);
}

const Town* Towns::nearest(double latitude, double longitude, double withinM) const
{
    if (!std::isfinite(latitude) || !std::isfinite(longitude) || !(withinM >= 0))
        return nullptr;
    // The cells of the box around the circle: its rows, and its columns on
    // either side as wide as the circle is at its widest (all of them when
    // it holds a pole).
    const double reach = withinM / geo::earthRadiusM; // radians
    // (A millionth of a degree more, for the rounding of the bounds.)
    const double reachDegrees = reach * 180 / std::numbers::pi + 1e-6;
    const int firstRow = rowOf(latitude - reachDegrees);
    const int lastRow = rowOf(latitude + reachDegrees);
    int firstColumn = 0;
    int columnCount = columns;
    // The box round the circle: a town outside it is farther than withinM,
    // and needs no distance worked out.
    const double halfWidth = geo::longitudeReach(latitude, withinM);
    if (2 * halfWidth + 2 < columns) {
        firstColumn = columnOf(longitude - halfWidth);
        columnCount = int(std::floor(longitude + halfWidth + 180))
                      - int(std::floor(longitude - halfWidth + 180)) + 1;
    }
    const Town* best = nullptr;
    TownRank bestRank;
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int step = 0; step < columnCount; ++step) {
            const size_t cell = size_t(row * columns + (firstColumn + step) % columns);
            for (int i = cellStart_[cell]; i < cellStart_[cell + 1]; ++i) {
                const int index = cellTowns_[size_t(i)];
                const Town& town = towns_[size_t(index)];
                if (std::abs(town.latitude - latitude) > reachDegrees
                    || std::abs(geo::longitudeOffset(town.longitude, longitude)) > halfWidth)
                    continue;
                const double distance =
                    geo::getDistance(latitude, longitude, town.latitude, town.longitude);
                if (distance > withinM)
                    continue;
                const TownRank rank = townRank(town, distance, index);
                if (!best || rank < bestRank) {
                    best = &town;
                    bestRank = rank;
                }
            }
        }
    }
    return best;
}

std::vector<const Town*> Towns::named(const QString& name) const
{
    std::call_once(namesMade_, [this] {
        names_.reserve(towns_.size());
        for (size_t index = 0; index < towns_.size(); ++index)
            names_.emplace_back(folded(towns_[index].name), int(index));
        std::sort(names_.begin(), names_.end());
    });
    const QString key = folded(name);
    std::vector<const Town*> found;
    auto it = std::lower_bound(names_.begin(), names_.end(), std::pair<QString, int>(key, -1));
    for (; it != names_.end() && it->first == key; ++it)
        found.push_back(&towns_[size_t(it->second)]);
    std::stable_sort(found.begin(), found.end(), [](const Town* a, const Town* b) {
        return a->population > b->population;
    });
    return found;
}

std::vector<const Town*> townsNamed(const QString& text, const Towns& towns)
{
    std::vector<const Town*> found = towns.named(text);
    if (!found.empty())
        return found;
    // "Name, CC" or "Name, REGION, CC": the last parts tell which.
    QStringList parts = text.split(QLatin1Char(','));
    for (QString& part : parts)
        part = folded(part);
    if (parts.size() < 2 || parts.size() > 3)
        return found;
    const QString country = parts.takeLast();
    const QString region = parts.size() == 2 ? parts.takeLast() : QString();
    for (const Town* town : towns.named(parts.first())) {
        if (folded(town->country) == country
            && (region.isEmpty() || folded(town->region) == region))
            found.push_back(town);
    }
    return found;
}

const Town* nearestTown(double latitude, double longitude)
{
    return Towns::shipped().nearest(latitude, longitude);
}

double townRadiusM(const Town& town)
{
    constexpr double peoplePerSquareKm = 2000;
    const double km = std::sqrt(double(town.population) / (std::numbers::pi * peoplePerSquareKm));
    return std::clamp(std::round(km * 10) * 100, 1000.0, 20000.0);
}

QString townText(const Town& town, const QString& homeCountry)
{
    if (homeCountry.isEmpty() || town.country == homeCountry)
        return town.name;
    return town.name + QStringLiteral(", ") + town.country;
}

QString townTextAt(double latitude, double longitude, const QString& homeCountry)
{
    const Town* town = nearestTown(latitude, longitude);
    return town ? townText(*town, homeCountry) : QString();
}

QString townChoice(const Town& town)
{
    QStringList parts{town.name};
    if (!town.region.isEmpty())
        parts << town.region;
    parts << town.country;
    parts << (town.population > 0 ? QStringLiteral("%1 people").arg(town.population)
                                  : QStringLiteral("people not known"));
    return parts.join(QStringLiteral(", "));
}

void CountryTally::add(double latitude, double longitude, double weight)
{
    const Town* town = nearestTown(latitude, longitude);
    if (!town)
        return;
    for (auto& [country, sum] : weights_) {
        if (country == town->country) {
            sum += weight;
            return;
        }
    }
    weights_.emplace_back(town->country, weight);
}

QString CountryTally::most() const
{
    // The first of the most on ties: the order the points came in.
    const std::pair<QString, double>* best = nullptr;
    for (const auto& entry : weights_) {
        if (!best || entry.second > best->second)
            best = &entry;
    }
    return best ? best->first : QString();
}

} // namespace towns
