#include "historymap/grid.h"
#include "historymap/historymap.h"

#include "geo/distance.h"
#include "store/dayindex.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <set>

using historymap::Cell;
using historymap::CellXY;

namespace {

struct Spot {
    double latitude;
    double longitude;
};

// Fixes scattered round a few places: a town, a village beside it, the
// date line, and the far north where the web map's square ends.
std::vector<Spot> scatter(int count)
{
    QRandomGenerator random(20261217);
    const Spot middles[] = {{48.2, 16.4}, {48.25, 16.45}, {-16.5, 179.999}, {-16.5, -179.999},
                            {86.0, 10.0}, {0.0, 0.0}};
    std::vector<Spot> spots;
    for (int i = 0; i < count; ++i) {
        // A place after another, as a car visits them.
        const Spot& middle = middles[size_t(i) * std::size(middles) / size_t(count)];
        // Within about a kilometre, many fixes on the same few cells.
        const double north = (random.bounded(2000) - 1000) / 111195.0;
        const double east = (random.bounded(2000) - 1000) / 111195.0;
        double longitude = middle.longitude + east;
        if (longitude > 180)
            longitude -= 360;
        if (longitude < -180)
            longitude += 360;
        spots.push_back({middle.latitude + north, longitude});
    }
    return spots;
}

std::map<quint64, quint32> bruteCells(const std::vector<Spot>& spots, int level)
{
    std::map<quint64, quint32> counts;
    for (const Spot& spot : spots)
        ++counts[historymap::keyOf(historymap::cellAt(spot.latitude, spot.longitude, level))];
    return counts;
}

// The grid of the spots, dealt in turn to parts (as the files of a history
// whose years pass the same streets): a cell is in several parts.
historymap::Grid gridOf(const std::vector<Spot>& spots, int parts = 1)
{
    std::vector<std::vector<quint64>> keys{size_t(parts)};
    for (size_t i = 0; i < spots.size(); ++i)
        keys[i % keys.size()].push_back(historymap::keyOf(
            historymap::cellAt(spots[i].latitude, spots[i].longitude, historymap::finestLevel)));
    std::vector<std::shared_ptr<const historymap::CellList>> lists;
    for (std::vector<quint64>& part : keys)
        lists.push_back(
            std::make_shared<historymap::HeldCells>(historymap::countCells(std::move(part))));
    return historymap::Grid(std::move(lists));
}

} // namespace

class TestHistoryMap : public QObject {
    Q_OBJECT

private slots:
    void cells();
    void countsAtEveryLevel_data();
    void countsAtEveryLevel();
    void tiles_data();
    void tiles();
    void minutesNearACircle();
    void keptBytes();
};

// A cell's key and its column and row are one another's; the web map's
// square is cut where it ends.
void TestHistoryMap::cells()
{
    for (const CellXY cell : {CellXY{0, 0}, CellXY{1, 2}, CellXY{2097151, 2097151},
                              CellXY{123456, 654321}}) {
        const CellXY back = historymap::cellOf(historymap::keyOf(cell));
        QCOMPARE(back.x, cell.x);
        QCOMPARE(back.y, cell.y);
    }
    // A key shifted by two bits is the parent's.
    const CellXY child = historymap::cellAt(48.2, 16.4, 21);
    const CellXY parent = historymap::cellAt(48.2, 16.4, 20);
    QCOMPARE(historymap::keyOf(child) >> 2, historymap::keyOf(parent));
    QCOMPARE(historymap::cellAt(89.9, 0, 3).y, 0u);
    QCOMPARE(historymap::cellAt(-89.9, 0, 3).y, 7u);
    QCOMPARE(historymap::cellAt(0, 180, 3).x, 0u); // the date line from the west
    QCOMPARE(historymap::cellAt(0, 179.99, 3).x, 7u);
    QVERIFY(qAbs(historymap::latitudeOfRow(0, 0) - 85.0511287798) < 1e-9);
    QVERIFY(qAbs(historymap::longitudeOfColumn(1, 1)) < 1e-12);
}

void TestHistoryMap::countsAtEveryLevel_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("parts");
    QTest::newRow("finest, about 19 m") << historymap::finestLevel << 1;
    QTest::newRow("a level kept") << 15 << 1;
    QTest::newRow("a level made from the one below") << 13 << 1;
    QTest::newRow("the world in one cell") << 0 << 1;
    QTest::newRow("finest, of three parts") << historymap::finestLevel << 3;
    QTest::newRow("between the finest and the next kept, of three parts") << 19 << 3;
    QTest::newRow("a level kept, of three parts") << 18 << 3;
}

// Each cell holds as many fixes as a count of every fix finds in it.
void TestHistoryMap::countsAtEveryLevel()
{
    QFETCH(int, level);
    QFETCH(int, parts);
    const std::vector<Spot> spots = scatter(20000);
    const historymap::Grid grid = gridOf(spots, parts);
    QCOMPARE(grid.fixes(), qint64(spots.size()));
    const std::map<quint64, quint32> expected = bruteCells(spots, level);
    const std::vector<Cell> cells = grid.cellsAt(level);
    QCOMPARE(cells.size(), expected.size());
    auto want = expected.begin();
    quint32 most = 0;
    for (const Cell& cell : cells) {
        // Copies: a packed cell's key may not be bound to a reference.
        const quint64 key = cell.key;
        const quint32 count = cell.count;
        QCOMPARE(key, want->first);
        QCOMPARE(count, want->second);
        most = std::max(most, count);
        ++want;
    }
    if (level >= historymap::tileLevels)
        QCOMPARE(grid.mostInPixel(level - historymap::tileLevels), most);
}

void TestHistoryMap::tiles_data()
{
    QTest::addColumn<int>("zoom");
    QTest::addColumn<int>("parts");
    QTest::newRow("a region (zoom 9)") << 9 << 1;
    QTest::newRow("a town (zoom 12)") << 12 << 1;
    QTest::newRow("streets (zoom 16), cells larger than pixels") << 16 << 1;
    QTest::newRow("a region, of three parts") << 9 << 3;
    QTest::newRow("a town, of three parts") << 12 << 3;
    QTest::newRow("streets, of three parts") << 16 << 3;
}

// A tile's pixels hold the fixes that fall in them, and the tiles round a
// place hold all of its fixes.
void TestHistoryMap::tiles()
{
    QFETCH(int, zoom);
    QFETCH(int, parts);
    const std::vector<Spot> spots = scatter(6000);
    const historymap::Grid grid = gridOf(spots, parts);
    const CellXY tile = historymap::cellAt(48.2, 16.4, zoom);
    const std::vector<quint32> counts = grid.tile(zoom, tile.x, tile.y);
    QCOMPARE(counts.size(), size_t(historymap::tileSide * historymap::tileSide));
    const int pixelLevel = zoom + historymap::tileLevels;
    std::map<size_t, quint32> expected;
    for (const Spot& spot : spots) {
        // The pixel of the spot, through the finest cell it lies in.
        const CellXY finest = historymap::cellAt(spot.latitude, spot.longitude, 21);
        const CellXY at = historymap::cellAt(spot.latitude, spot.longitude, std::min(pixelLevel, 21));
        if ((finest.x >> (21 - zoom)) != tile.x || (finest.y >> (21 - zoom)) != tile.y)
            continue;
        if (pixelLevel <= 21) {
            ++expected[size_t((at.y - (tile.y << 8)) * 256 + (at.x - (tile.x << 8)))];
        } else {
            const int grow = pixelLevel - 21;
            const quint32 x = (finest.x << grow) - (tile.x << 8);
            const quint32 y = (finest.y << grow) - (tile.y << 8);
            ++expected[size_t(y * 256 + x)];
        }
    }
    QVERIFY(!expected.empty());
    for (size_t i = 0; i < counts.size(); ++i) {
        if (pixelLevel <= 21 || expected.count(i))
            QCOMPARE(counts[i], expected.count(i) ? expected[i] : 0u);
    }
    // Off the map: nothing.
    QCOMPARE(grid.tile(zoom, quint32(1) << zoom, 0), std::vector<quint32>(counts.size(), 0));
    const auto bounds = grid.bounds();
    QVERIFY(bounds);
    QVERIFY(bounds->south < -16.5 && bounds->north > 85 && bounds->west <= -179.99
            && bounds->east >= 179.99);
}

// Every minute in which a fix lay within the circle is among the minutes
// near it: at a town, across the date line, in the far north.
void TestHistoryMap::minutesNearACircle()
{
    const std::vector<Spot> spots = scatter(30000);
    historymap::FileMapBuilder builder;
    builder.restart();
    const qint64 start = 1'600'000'000'000;
    for (size_t i = 0; i < spots.size(); ++i) {
        store::TimedFix fix;
        fix.stamp = start + qint64(i) * 20'000;
        fix.latitude = spots[i].latitude;
        fix.longitude = spots[i].longitude;
        builder.add(fix);
    }
    builder.finish();
    const historymap::FileMap map = builder.take();
    for (const Spot middle : {Spot{48.2, 16.4}, Spot{-16.5, 179.9995}, Spot{86.0, 10.0}}) {
        for (const double radius : {100.0, 700.0}) {
            std::set<qint64> expected;
            for (size_t i = 0; i < spots.size(); ++i) {
                if (geo::getDistance(middle.latitude, middle.longitude, spots[i].latitude,
                                     spots[i].longitude)
                    <= radius)
                    expected.insert((start + qint64(i) * 20'000) / historymap::whereMinuteMs);
            }
            QVERIFY(!expected.empty());
            const std::vector<qint64> near =
                map.where.minutesNear(middle.latitude, middle.longitude, radius);
            for (const qint64 slot : expected)
                QVERIFY2(std::binary_search(near.begin(), near.end(), slot),
                         qPrintable(QStringLiteral("%1,%2 r %3: minute %4")
                                        .arg(middle.latitude)
                                        .arg(middle.longitude)
                                        .arg(radius)
                                        .arg(slot)));
            // And not every minute: the index narrows the read.
            QVERIFY(near.size() < size_t(spots.size() * 20'000 / historymap::whereMinuteMs) / 2);
        }
    }
}

// What the cache keeps comes back as it was; damaged or of another
// generation, it is refused.
void TestHistoryMap::keptBytes()
{
    historymap::FileMapBuilder builder;
    builder.restart();
    const std::vector<Spot> spots = scatter(3000);
    for (size_t i = 0; i < spots.size(); ++i)
        builder.add({1'600'000'000'000 + qint64(i) * 1000, spots[i].latitude,
                     spots[i].longitude, 10.0 + double(i % 5), std::nullopt});
    builder.finish();
    historymap::FileMap map = builder.take();
    map.rows = 3000;
    map.highestRowid = 3000;
    map.count.rows = 3000;
    map.count.glitches.count = 2;
    const QByteArray bytes = historymap::encodeFileMap(map, 77);
    historymap::FileMap back;
    QString why;
    QVERIFY2(historymap::decodeFileMap(bytes, 77, back, why), qPrintable(why));
    QVERIFY(back.cells.empty()); // kept in a file of their own
    QCOMPARE(back.where.pairs(), map.where.pairs());
    QCOMPARE(back.trips.size(), map.trips.size());
    QCOMPARE(back.count.glitches.count, qsizetype(2));
    QCOMPARE(back.highestRowid, qint64(3000));
    // The ends of the walk, for the places' first and last stops.
    QVERIFY(back.hasFixes);
    QCOMPARE(back.firstFix.stamp, qint64(1'600'000'000'000));
    QCOMPARE(back.firstFix.latitude, spots.front().latitude);
    QCOMPARE(back.firstFix.longitude, spots.front().longitude);
    QCOMPARE(back.lastStamp, qint64(1'600'000'000'000) + 2999 * 1000);
    QVERIFY(!historymap::decodeFileMap(bytes, 78, back, why));
    QCOMPARE(why, QStringLiteral("the day index was built anew since"));
    QVERIFY(!historymap::decodeFileMap(bytes.left(bytes.size() - 3), 77, back, why));
    QByteArray damaged = bytes;
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x40);
    QVERIFY(!historymap::decodeFileMap(damaged, 77, back, why));
    QCOMPARE(why, QStringLiteral("the entry is damaged"));

    // The cells, read back from their file as a tile asks for them.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cells"));
    const auto writeCells = [&path](const QByteArray& cells) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(cells), cells.size());
    };
    const QByteArray cells = historymap::encodeCells(map, 77);
    writeCells(cells);
    const auto list = historymap::keptCells(path, 77, 3000, 3000, why);
    QVERIFY2(list, qPrintable(why));
    QCOMPARE(list->size(), qint64(map.cells.size()));
    std::vector<Cell> read(map.cells.size());
    QVERIFY(list->read(0, list->size(), read.data()));
    QCOMPARE(read, map.cells);
    QVERIFY(!list->read(1, list->size(), read.data()));
    QVERIFY(!historymap::keptCells(path, 78, 3000, 3000, why));
    QCOMPARE(why, QStringLiteral("the day index was built anew since"));
    QVERIFY(!historymap::keptCells(path, 77, 3001, 3001, why));
    QCOMPARE(why, QStringLiteral("rows were added to the file since"));
    writeCells(cells.left(cells.size() - 5));
    QVERIFY(!historymap::keptCells(path, 77, 3000, 3000, why));
    QCOMPARE(why, QStringLiteral("the entry is damaged"));
    // A link at the name is no file of the cache's.
    const QString target = dir.filePath(QStringLiteral("target"));
    QVERIFY(QFile::rename(path, target));
    writeCells(cells);
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::link(target, path));
    QVERIFY(!historymap::keptCells(path, 77, 3000, 3000, why));
    QVERIFY(why.isEmpty());
}

QTEST_GUILESS_MAIN(TestHistoryMap)
#include "test_historymap.moc"
