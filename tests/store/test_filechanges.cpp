// Before each action the store asks whether a track file changed on disk. It
// answers yes exactly when another program wrote or replaced the file,
// whatever bytes its name is made of and through a link: an untouched file
// is not read anew (a full pass for its day index) at every action.
#include "store/history.h"
#include "store/nativename.h"
#include "store/session.h"

#include "trackfile.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <optional>
#include <unistd.h>

using testsupport::TrackFile;
using testsupport::utcStamp;

namespace {

enum class Change { None, Appended, AppendedToWal, Replaced };

// A track file of two fixes, the only entry of a folder of its own: named by
// name's bytes, or a link of that name to the file in a folder beside it.
class Fixture {
public:
    Fixture(const QString& root, const QByteArray& name, bool link, Change change)
        : root_(root)
        , folderBytes_(store::toNativeName(root + QStringLiteral("/history")))
        , name_(name)
        , change_(change)
    {
        QDir().mkpath(root + QStringLiteral("/history"));
        QDir().mkpath(root + QStringLiteral("/elsewhere"));
        opened_ = store::fromNativeName(folderBytes_ + '/' + name);
        file_ = link ? root + QStringLiteral("/elsewhere/track.db") : opened_;
        TrackFile track(file_);
        // A write-ahead log takes another program's rows in its -wal.
        if (change == Change::AppendedToWal)
            track.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        add(track, 2);
        if (link)
            linked_ = ::symlink(store::toNativeName(file_).constData(),
                                (folderBytes_ + '/' + name).constData())
                      == 0;
    }

    // QTemporaryDir cannot remove names that are not UTF-8.
    ~Fixture()
    {
        writer_.reset();
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            ::unlink((folderBytes_ + '/' + name_ + suffix).constData());
    }

    bool isValid() const { return linked_; }
    // The path the store opens, and the folder it is in.
    const QString& opened() const { return opened_; }
    QString folder() const { return store::fromNativeName(folderBytes_); }

    // What another program does to the file: adds a fix, or puts a copy with
    // three in its place. False when it could not.
    bool apply()
    {
        switch (change_) {
        case Change::None:
            return true;
        case Change::Appended: {
            TrackFile writer = TrackFile::existing(file_);
            add(writer, 1, 3);
            return true;
        }
        case Change::AppendedToWal:
            // The writer stays, so its rows stay in the -wal.
            writer_.emplace(TrackFile::existing(file_));
            add(*writer_, 1, 3);
            return true;
        case Change::Replaced: {
            const QString copy = root_ + QStringLiteral("/replacement.db");
            {
                TrackFile track(copy);
                add(track, 3);
            }
            return std::rename(store::toNativeName(copy).constData(),
                               store::toNativeName(file_).constData())
                   == 0;
        }
        }
        return false;
    }

private:
    static void add(TrackFile& track, int n, qint64 firstId = 1)
    {
        for (qint64 id = firstId; id < firstId + n; ++id)
            track.add(id, utcStamp(2021, 3, 15, 8) + id * 1000, 10, 50, 10);
    }

    QString root_;
    QByteArray folderBytes_;
    QByteArray name_;
    Change change_;
    QString opened_;
    QString file_;
    bool linked_ = true;
    std::optional<TrackFile> writer_;
};

} // namespace

Q_DECLARE_METATYPE(Change)

class TestFileChanges : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }
    void fileRefresh_data();
    void fileRefresh();
    void folderRefresh_data() { fileRefresh_data(); }
    void folderRefresh();

private:
    QString rowFolder() { return dir_.filePath(QString::number(++rows_)); }
    QTemporaryDir dir_;
    int rows_ = 0;
};

void TestFileChanges::fileRefresh_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("link");
    QTest::addColumn<Change>("change");
    const struct {
        const char* tag;
        QByteArray name;
        bool link;
    } names[] = {{"ASCII", "track.db", false},
                 {"UTF-8", "tr\xc3\xa8k.db", false},
                 {"not UTF-8", "caf\xe9.db", false},
                 {"a link to the file", "link.db", true}};
    const struct {
        const char* tag;
        Change change;
    } changes[] = {{"untouched", Change::None},
                   {"appended", Change::Appended},
                   {"appended to its -wal by a writer still open", Change::AppendedToWal},
                   {"replaced", Change::Replaced}};
    for (const auto& n : names) {
        for (const auto& c : changes)
            QTest::addRow("%s, %s", n.tag, c.tag) << n.name << n.link << c.change;
    }
}

// A track file opened by itself, as the window and its day index keep it.
void TestFileChanges::fileRefresh()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, link);
    QFETCH(Change, change);
    Fixture fixture(rowFolder(), name, link, change);
    QVERIFY(fixture.isValid());
    store::Session session;
    session.open(fixture.opened());
    QCOMPARE(session.total(), 2);
    QVERIFY(!session.refresh());

    QVERIFY(fixture.apply());
    QCOMPARE(session.refresh(), change != Change::None);
    QCOMPARE(session.total(), change == Change::None ? 2 : 3);
    QVERIFY(!session.refresh());
}

// The same file as a folder's track file, read as it stands (nothing is
// added beside it).
void TestFileChanges::folderRefresh()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, link);
    QFETCH(Change, change);
    Fixture fixture(rowFolder(), name, link, change);
    QVERIFY(fixture.isValid());
    store::History history;
    history.open(fixture.folder());
    QCOMPARE(history.filePaths(), QStringList{fixture.opened()});
    QVERIFY(!history.refresh().any());

    QVERIFY(fixture.apply());
    const store::History::Changes changes = history.refresh();
    QCOMPARE(changes.reopened,
             change == Change::None ? QStringList() : QStringList{fixture.opened()});
    QVERIFY(changes.joined.isEmpty() && changes.left.isEmpty());
    QCOMPARE(history.total(), change == Change::None ? 2 : 3);
    QVERIFY(!history.refresh().any());
}

QTEST_GUILESS_MAIN(TestFileChanges)
#include "test_filechanges.moc"
