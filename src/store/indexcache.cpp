/*
 * Keeps the day index of a track file as an entry in a cache folder, so that a later opening need
 * not read every row. An Opening first notes how the file stands in its Marks. take() compares
 * them with those of the entry and returns the stored index, the stored index extended by new
 * rows, or none with the reason logged; in the last case the index built from the whole file is
 * handed to keep(). encode() and decode() mirror each other field by field. The folder and the
 * switches are shared by the whole process, and entries long unchanged are pruned once per
 * process.
 */
#include "store/indexcache.h"

#include "store/database.h"
#include "store/cachebytes.h"
#include "store/cachefile.h"
#include "store/fingerprint.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <unistd.h>

namespace store {

namespace {

// What an entry starts with (framedCacheBytes()).
constexpr char magic[8] = {'D', 'R', 'V', 'D', 'A', 'Y', 'I', 'X'};
// Spelled out again in the pattern of prune(); the two have to change together.
constexpr char entrySuffix[] = ".dayindex";
constexpr qint64 secondsPerDay = 86400;

// The mutex guards only the folder, as a QString cannot be read while another thread assigns it.
// The two flags are atomic and need no lock.
struct Settings {
    std::mutex mutex;
    QString folder;
    std::atomic<bool> enabled{true};
    // Set by the first Opening that prunes, so later ones skip it.
    std::atomic<bool> pruned{false};
};

Settings& settings()
{
    // Built at the first call, which the language makes safe between threads.
    static Settings instance;
    return instance;
}


quint64 digestOf(const std::vector<RowSample>& samples)
{
    // Rowid and digest of each sample go in as eight bytes each, lowest byte first, so the digest
    // does not depend on the byte order of the machine: 258 becomes 2, 1 and six zeros. The order
    // of the samples counts too.
    QByteArray bytes;
    bytes.reserve(qsizetype(samples.size() * 16));
    for (const RowSample& sample : samples) {
        for (const quint64 value : {quint64(sample.rowid), sample.digest}) {
            for (int shift = 0; shift < 64; shift += 8)
                bytes += char(quint8(value >> shift));
        }
    }
    return cacheDigest(bytes);
}

// The first size bytes of the file at path: fewer when it is shorter, none
// when it cannot be read.
QByteArray headOf(const QByteArray& path, int size)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return {};
    QByteArray bytes(size, '\0');
    qsizetype got = 0;
    // read() may return less than asked for, or be interrupted by a signal. The loop goes on until
    // the size is reached, the file ends or a real error comes; what was read until then is
    // returned.
    while (got < size) {
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(size - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    bytes.truncate(got);
    return bytes;
}

// How a track file stands: what another program's write moves. The
// snapshot's -wal is none when there is none or it is empty; no -journal is
// looked at.
struct Marks : FileSnapshot {
    quint64 header = 0;    // the database header: change counter, page size, ...
    quint64 walHeader = 0; // salts, checkpoint sequence
    // As SQLite reads the file, through its -wal:
    quint64 schema = 0; // every row of sqlite_master
    qint64 pageSize = 0;
    // More of them than before is taken by take() as a sign of deleted rows.
    qint64 freePages = 0;
    bool rowidColumn = false; // a column called rowid hides the rowid
    TableLayout layout;

    // Covers the fields of FileSnapshot and all fields here. A field added to Marks takes part by
    // itself, but it also has to go into encode() and decode(), or no stored entry would equal a
    // fresh look.
    friend bool operator==(const Marks&, const Marks&) = default;
};

Marks marksOf(const Database& db)
{
    Marks marks;
    const QByteArray real = db.realFile();
    // An empty -wal changes nothing.
    static_cast<FileSnapshot&>(marks) = FileSnapshot::of(real, {.emptyWal = false});
    // The first 100 bytes of an SQLite file are its header, with a counter that moves when the
    // file is written outside write-ahead mode.
    marks.header = cacheDigest(headOf(real, 100));
    // In write-ahead mode a write can rest in the -wal alone while the main file stays the same;
    // the 32 bytes are that file's header.
    if (marks.wal.exists)
        marks.walHeader = cacheDigest(headOf(real + "-wal", 32));
    db.read([&] {
        // Built within the block, so it starts empty if the block is run again. The query has a
        // fixed order, as the same tables could otherwise give another digest.
        QByteArray schema;
        Statement rows = db.prepare(QStringLiteral(
            "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name, tbl_name"));
        while (rows.step()) {
            for (int column = 0; column < 4; ++column) {
                const auto* text = reinterpret_cast<const char*>(
                    sqlite3_column_text(rows.handle(), column));
                // A null, such as the sql of an automatic index, gets a text of its own to differ
                // from an empty one. The zero after each column keeps "ab", "c" apart from "a",
                // "bc".
                schema += text ? QByteArray(text) : QByteArray("\x01null");
                schema += '\0';
            }
        }
        marks.schema = cacheDigest(schema);
        marks.pageSize = db.getSQLCount(QStringLiteral("PRAGMA page_size"));
        marks.freePages = db.getSQLCount(QStringLiteral("PRAGMA freelist_count"));
        // Column names ignore case in SQLite, hence lower(). With such a column "rowid" in a query
        // means the column, and rows can no longer be told old from new by it.
        marks.rowidColumn = db.getSQLCount(QStringLiteral(
                                "SELECT count(*) FROM pragma_table_info('points') WHERE "
                                "lower(name) = 'rowid'"))
                            > 0;
    });
    marks.layout = db.layout();
    return marks;
}

// The flags of the marks, one bit each.
constexpr quint64 rowidColumnBit = 1, indexedBit = 2, textStampsBit = 4, textIdsBit = 8;

} // namespace

// What is stored for one track file. The samples are kept as their rowids and one digest over all
// of them: enough to read the same rows again and see whether they still hold the same, without
// storing the rows.
struct IndexCache::Entry {
    Marks marks;
    DayIndex index;
    std::vector<qint64> sampleRowids; // ascending
    quint64 samplesDigest = 0;
    quint64 generation = 0;
};

// The order of the fields is the format. When a field, its order or a flag bit changes, decode()
// has to follow and formatVersion has to be raised, since old entries would otherwise be read as
// something else.
QByteArray IndexCache::encode(const Entry& entry)
{
    CacheWriter w;
    const Marks& m = entry.marks;
    w.fingerprint(m.file);
    w.fixed(m.header);
    w.fingerprint(m.wal);
    w.fixed(m.walHeader);
    w.fixed(m.schema);
    w.signedNumber(m.pageSize);
    w.signedNumber(m.freePages);
    // Four yes-or-no marks in one number: a rowid column and text ids give 1 + 8 = 9.
    w.number((m.rowidColumn ? rowidColumnBit : 0) | (m.layout.indexed ? indexedBit : 0)
             | (m.layout.textStamps ? textStampsBit : 0) | (m.layout.textIds ? textIdsBit : 0));

    const DayIndex& index = entry.index;
    w.signedNumber(index.total_);
    w.signedNumber(index.numeric_);
    w.signedNumber(index.unordered_);
    w.number(index.rowidsUsable_ ? 1 : 0);
    w.signedNumber(index.highestRowid_);
    w.number(index.slots_.size());
    // Differences are taken in unsigned numbers, where wrapping is defined, so that decode() gets
    // back the exact value over the full range. Slots with keys 100 and 101, holding rows 1 to 50
    // and 51 to 90, are written as 100, 50, 1, 49 and 1, 40, 1, 39.
    quint64 key = 0, high = 0;
    for (const DayIndex::Slot& slot : index.slots_) {
        // Slots mostly follow each other, each starting past the rows of
        // the one before: one or two bytes a number.
        w.signedNumber(qint64(quint64(slot.key) - key));
        w.number(quint64(slot.count));
        w.signedNumber(qint64(quint64(slot.lowRowid) - high));
        w.number(quint64(slot.highRowid) - quint64(slot.lowRowid));
        key = quint64(slot.key);
        high = quint64(slot.highRowid);
    }
    w.number(entry.sampleRowids.size());
    // The rowids ascend, so they are stored as steps too, the first one counted from 0.
    quint64 rowid = 0;
    for (const qint64 sample : entry.sampleRowids) {
        w.signedNumber(qint64(quint64(sample) - rowid));
        rowid = quint64(sample);
    }
    w.fixed(entry.samplesDigest);
    w.fixed(entry.generation);

    return framedCacheBytes(QByteArrayView(magic, sizeof magic), IndexCache::formatVersion,
                            w.bytes);
}

QString IndexCache::defaultFolder()
{
    // Only a proposal: nothing here sets it, and the cache stays off until setFolder() is given a
    // folder.
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
           + QStringLiteral("/drovanta/index");
}

void IndexCache::setFolder(const QString& folder)
{
    Settings& s = settings();
    const std::lock_guard lock(s.mutex);
    s.folder = folder;
}

QString IndexCache::folder()
{
    Settings& s = settings();
    const std::lock_guard lock(s.mutex);
    return s.folder;
}

void IndexCache::setEnabled(bool enabled)
{
    settings().enabled = enabled;
}

bool IndexCache::enabled()
{
    // An empty folder switches the cache off as well; without this test entry paths would start at
    // the root.
    return settings().enabled && !folder().isEmpty();
}

QString IndexCache::entryPath(const QByteArray& realFile)
{
    // The name is made from the path of the file, not its content: 32 hex digits of the hash,
    // always valid as a file name however long the path is. A track file that is moved or renamed
    // therefore gets a new entry, and the old one stays until prune() removes it.
    const QByteArray name =
        QCryptographicHash::hash(realFile, QCryptographicHash::Sha256).toHex().left(32);
    return folder() + QLatin1Char('/') + QString::fromLatin1(name)
           + QLatin1String(entrySuffix);
}

QString IndexCache::companionPath(const QByteArray& realFile, const QString& kind)
{
    QString path = entryPath(realFile);
    // sizeof also counts the closing zero, hence the 1. Kind "grid" gives the 32 digits and
    // ".grid". A new kind has to be added to the pattern in prune(), which would otherwise take
    // the file for an unfinished write and remove it after a day.
    path.chop(qsizetype(sizeof entrySuffix - 1));
    return path + QLatin1Char('.') + kind;
}

void IndexCache::prune()
{
    // Without this test QDir would take the empty name for the working directory, and files there
    // would be up for removal.
    const QString where = folder();
    if (where.isEmpty())
        return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QFileInfoList files = QDir(where).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo& file : files) {
        const QString name = file.fileName();
        // Only names this cache gives: 32 hex digits and the suffix of an
        // entry or of what is kept beside one, or the piece of a write that
        // never finished (the name and more).
        static const QRegularExpression ours(QStringLiteral(
            "^([0-9a-f]{32})(\\.dayindex|\\.days-[0-9a-f]{16}|\\.grid|\\.cells)?(.*)$"));
        const QRegularExpressionMatch match = ours.match(name);
        // Skipped are names of another form, the 32 digits alone, and digits followed by something
        // that does not start with a dot. Digits with ".dayindex.Xy12" or ".Xy12" pass as pieces
        // of a write.
        if (!match.hasMatch() || (match.captured(2).isEmpty() && match.captured(3).isEmpty())
            || (match.captured(2).isEmpty() && !match.captured(3).startsWith(QLatin1Char('.'))))
            continue;
        const bool whole = !match.captured(2).isEmpty() && match.captured(3).isEmpty();
        const bool entry = match.captured(2) == QLatin1String(entrySuffix);
        // Counted from the last change of the file. A time in the future gives a negative age,
        // which is over no limit.
        const qint64 age = file.lastModified().secsTo(now);
        // What was kept beside an entry is of no use once the entry is gone.
        const bool orphan = whole && !entry
                            && !QFileInfo::exists(where + QLatin1Char('/') + match.captured(1)
                                                  + QLatin1String(entrySuffix));
        // A whole file may stay for keptDays, a piece for one day, since a younger piece can
        // belong to a write still going on in another process. An orphan goes whatever its age.
        if (orphan || age > (whole ? keptDays * secondsPerDay : secondsPerDay))
            QFile::remove(file.filePath());
    }
}

// What an Opening knows of its file. There is none at all while the cache is off, which is how
// take() and keep() notice it.
struct IndexCache::Opening::Look {
    // Not owned: the database has to stay open as long as the Opening is used.
    const Database* db = nullptr;
    geo::Log log;
    QString entry;  // the entry's file
    QString folder; // the cache's
    std::optional<Marks> marks; // none when the file could not be looked at
};

IndexCache::Opening::Opening(const Database& db, geo::Log log)
{
    if (!IndexCache::enabled())
        return;
    look_ = std::make_unique<Look>();
    look_->db = &db;
    look_->log = std::move(log);
    look_->folder = IndexCache::folder();
    look_->entry = IndexCache::entryPath(db.realFile());
    try {
        // Taken before any row is read. If another program writes during the reading, the entry is
        // stored with the older marks, so the next opening sees a difference and compares instead
        // of trusting it blindly.
        look_->marks = marksOf(db);
        lookedAt_ = true;
    } catch (const Error& error) {
        // The reads that follow say what is wrong with the file.
        say(QStringLiteral("the cache is not used: ") + error.message());
    }
    // exchange() returns the value from before, so only one caller finds it false, even with
    // several files opened on different threads at once.
    if (!settings().pruned.exchange(true))
        IndexCache::prune();
}

IndexCache::Opening::~Opening() = default;

void IndexCache::Opening::say(const QString& text) const
{
    // Only to be called when there is a Look; the callers check this first.
    if (look_->log)
        look_->log(QStringLiteral("Day index of %1: %2").arg(look_->db->path(), text));
}

bool IndexCache::decode(const QByteArray& bytes, Entry& entry, QString& why)
{
    QByteArrayView payload;
    if (!unframedCacheBytes(bytes, QByteArrayView(magic, sizeof magic), IndexCache::formatVersion,
                            payload, why))
        return false;

    // Starts from an empty entry, so nothing of an earlier content is left when the bytes turn out
    // to be damaged. On false the entry may be half filled and must not be used.
    entry = Entry();
    CacheReader r(payload);
    Marks& m = entry.marks;
    m.file = r.fingerprint();
    m.header = r.fixed();
    m.wal = r.fingerprint();
    m.walHeader = r.fixed();
    m.schema = r.fixed();
    m.pageSize = r.signedNumber();
    m.freePages = r.signedNumber();
    const quint64 bits = r.number();
    m.rowidColumn = bits & rowidColumnBit;
    m.layout.indexed = bits & indexedBit;
    m.layout.textStamps = bits & textStampsBit;
    m.layout.textIds = bits & textIdsBit;
    // The layout is stored once, with the marks, and given to the index from there.
    entry.index.layout_ = m.layout;

    DayIndex& index = entry.index;
    // Damaged bytes can give any number here, so the counts are checked below before they are
    // used. That numeric_ and unordered_ fit into total_ is tested with a subtraction, as their
    // sum could overflow.
    index.total_ = r.signedNumber();
    index.numeric_ = r.signedNumber();
    index.unordered_ = r.signedNumber();
    const quint64 usable = r.number();
    index.rowidsUsable_ = usable == 1;
    index.highestRowid_ = r.signedNumber();
    const quint64 slotCount = r.number();
    // Each slot takes four bytes at least: a count beyond them is garbage,
    // not a reason to ask for memory.
    bool sane = r.ok() && usable <= 1 && slotCount <= quint64(r.left() / 4) && index.total_ >= 0
                && index.numeric_ >= 0 && index.unordered_ >= 0
                && index.numeric_ <= index.total_
                && index.unordered_ <= index.total_ - index.numeric_;
    quint64 key = 0, high = 0;
    qint64 counted = 0;
    if (sane)
        index.slots_.reserve(size_t(slotCount));
    // Ends at the first slot that breaks a rule; the entry is then refused as a whole.
    for (quint64 i = 0; sane && i < slotCount; ++i) {
        DayIndex::Slot slot{};
        // The reverse of encode(): the step is added to the value before it in unsigned numbers,
        // so that a wrapped difference comes out right.
        slot.key = qint64(key + quint64(r.signedNumber()));
        slot.count = qint64(r.number());
        slot.lowRowid = qint64(high + quint64(r.signedNumber()));
        const quint64 span = r.number();
        slot.highRowid = qint64(quint64(slot.lowRowid) + span);
        // Keys have to rise strictly, as other code walks the slots in order, and no slot is
        // empty. The count is held against what remains, which cannot overflow: with 100 numeric
        // rows and 90 counted so far, a slot of 20 is refused.
        sane = r.ok() && slot.count > 0 && slot.count <= index.numeric_ - counted
               && (i == 0 || slot.key > index.slots_.back().key)
               && (!index.rowidsUsable_ || slot.highRowid >= slot.lowRowid);
        counted += slot.count;
        key = quint64(slot.key);
        high = quint64(slot.highRowid);
        index.slots_.push_back(slot);
    }
    const quint64 sampleCount = sane ? r.number() : 0;
    // Checked before the loop, so that a garbage count does not make it run on.
    sane = sane && sampleCount <= quint64(DayIndex::sampleCount);
    quint64 rowid = 0;
    for (quint64 i = 0; sane && i < sampleCount; ++i) {
        const qint64 sample = qint64(rowid + quint64(r.signedNumber()));
        // Strictly ascending, as take() compares the list with the rowids it reads back.
        sane = i == 0 || sample > entry.sampleRowids.back();
        entry.sampleRowids.push_back(sample);
        rowid = quint64(sample);
    }
    entry.samplesDigest = sane ? r.fixed() : 0;
    entry.generation = sane ? r.fixed() : 0;
    // Bytes left over count as damage as well: a sound entry is used up exactly.
    if (!sane || !r.ok() || !r.atEnd()) {
        why = QStringLiteral("the entry is damaged");
        return false;
    }
    return true;
}

namespace {

// The samples of an index that grew: those of the rows counted before and
// those of the new rows' pass, thinned to DayIndex::sampleCount evenly
// spread ones, the first and the last always among them.
std::vector<RowSample> joinSamples(const std::vector<RowSample>& before,
                                   const std::vector<RowSample>& added)
{
    std::vector<RowSample> all = before;
    all.insert(all.end(), added.begin(), added.end());
    const size_t most = DayIndex::sampleCount;
    // Few enough to keep all; this also keeps the division below away from short lists.
    if (all.size() <= most)
        return all;
    std::vector<RowSample> kept;
    // Picks the nearest place to an even division. With 9 samples and room for 5, the places are
    // 0, 2, 4, 6 and 8. As there are more samples than places, no one is picked twice and the
    // order stays ascending, which decode() insists on.
    for (size_t i = 0; i < most; ++i)
        kept.push_back(all[(i * (all.size() - 1) + (most - 1) / 2) / (most - 1)]);
    return kept;
}

} // namespace

// Works from the surest case to the costliest: no entry, an entry with equal marks, signs that
// rule out mere growth, and last a comparison with the rows themselves. Null tells the caller to
// do without the cache.
std::shared_ptr<const DayIndex> IndexCache::Opening::take(bool indexing)
{
    origin_ = IndexOrigin::None;
    if (!look_ || !look_->marks)
        return nullptr;
    const Database& db = *look_->db;
    const Marks& now = *look_->marks;
    // Each refusal goes through here, so that the log names the reason and origin_ stays None.
    const auto notUsed = [&](const QString& why) -> std::shared_ptr<const DayIndex> {
        say(QStringLiteral("cache entry not used (%1); %2")
                .arg(why, indexing ? QStringLiteral("the file is read whole")
                                   : QStringLiteral("the file is read without it")));
        return nullptr;
    };

    // The limit for the read is 64 MiB and a fiftieth of the track file with its -wal: 84 MiB for
    // a file of 1000 MiB. It keeps a wrong file in the entry's place from being loaded whole.
    const CacheFile file(look_->entry);
    // No entry is larger than its share of the file.
    const qint64 largest = (qint64(64) << 20) + (now.file.size + now.wal.size) / 50;
    QByteArray bytes;
    QString why;
    switch (file.read(largest, bytes, why)) {
    case CacheFile::Found::Nothing:
        // A one-shot reader without an entry reads as it always did: no line.
        if (indexing)
            say(QStringLiteral("no cache entry; the file is read whole"));
        return nullptr;
    case CacheFile::Found::Unreadable:
        return notUsed(QStringLiteral("the entry cannot be read: ") + why);
    case CacheFile::Found::TooLarge:
        return notUsed(why);
    case CacheFile::Found::Read:
        break;
    }
    auto entry = std::make_unique<Entry>();
    if (!decode(bytes, *entry, why))
        return notUsed(why);

    // Nothing has moved since the entry was written, so the index holds without looking at a
    // single row.
    if (entry->marks == now) {
        file.markUsed();
        origin_ = IndexOrigin::Cache;
        generation_ = entry->generation;
        say(QStringLiteral("from the cache"));
        return std::make_shared<const DayIndex>(std::move(entry->index));
    }

    // Changed on disk: it may only have grown.
    const Marks& was = entry->marks;
    // The stored index was counted under the old tables; with another schema or layout its numbers
    // may mean something else.
    if (was.schema != now.schema || was.layout != now.layout || was.rowidColumn != now.rowidColumn)
        return notUsed(QStringLiteral("the file's tables changed"));
    // The page size of a filled database changes only when the whole file is rebuilt, and its rows
    // may then have new rowids.
    if (was.pageSize != now.pageSize)
        return notUsed(QStringLiteral("the file's page size changed"));
    if (now.file.size < was.file.size)
        return notUsed(QStringLiteral("the file shrank"));
    // Only an increase counts. Fewer free pages fit with growth, as new rows use them up.
    if (now.freePages > was.freePages)
        return notUsed(QStringLiteral("pages of the file were freed: rows were deleted"));
    // Growth is read as the rows above the highest rowid counted. Without that number, without
    // samples to check the old rows by, or with the rowid hidden, old and new rows cannot be told
    // apart.
    const std::optional<qint64> highest = entry->index.highestRowid();
    if (!highest || entry->sampleRowids.empty() || now.rowidColumn)
        return notUsed(QStringLiteral("the file changed, and its rows cannot be compared"));

    std::optional<DayIndex> grown;
    std::vector<RowSample> before, added;
    QString changed;
    try {
        // All queries of the comparison run inside one read. The results are cleared at its start,
        // so a second run of the block does not find those of the first.
        db.read([&] {
            grown.reset();
            changed.clear();
            const Statement top = [&] {
                Statement s = db.prepare(QStringLiteral("SELECT max(rowid) FROM ")
                                         + pointsTable(db.layout()));
                s.step();
                return s;
            }();
            // max() of an empty table is null, not an integer, so a table that lost all its rows
            // ends up here too.
            if (sqlite3_column_type(top.handle(), 0) != SQLITE_INTEGER
                || top.int64(0) < *highest) {
                changed = QStringLiteral("rows were deleted");
                return;
            }
            const qint64 last = top.int64(0);
            before = readRowSamples(db, entry->sampleRowids);
            std::vector<qint64> rowids;
            for (const RowSample& sample : before)
                rowids.push_back(sample.rowid);
            // A sampled row that is gone shows in the list of rowids, one whose content changed in
            // the digest.
            if (rowids != entry->sampleRowids || digestOf(before) != entry->samplesDigest) {
                changed = QStringLiteral("rows it counted were changed or deleted");
                return;
            }
            // With 5000 as the highest rowid counted and 5120 now, only the rows above 5000 are
            // read. When both are equal there is nothing to add, and the stored index holds as it
            // is.
            if (last > *highest)
                grown = entry->index.extended(db, *highest, &added);
            else
                added.clear();
        });
    } catch (const Error& error) {
        return notUsed(QStringLiteral("the file cannot be compared with it: ") + error.message());
    }
    if (!changed.isEmpty())
        return notUsed(changed);

    std::shared_ptr<const DayIndex> index;
    if (grown) {
        const qint64 rows = grown->total() - entry->index.total();
        origin_ = IndexOrigin::CacheAndNewRows;
        say(QStringLiteral("from the cache and the %1 row(s) added since").arg(rows));
        index = std::make_shared<const DayIndex>(std::move(*grown));
    } else {
        origin_ = IndexOrigin::Cache;
        say(QStringLiteral("from the cache (the file changed on disk, the rows it counted did "
                           "not)"));
        index = std::make_shared<const DayIndex>(std::move(entry->index));
    }
    // The entry as the file stands now, so that the next opening finds it
    // unchanged; the same generation, as the rows it counted are the same.
    generation_ = entry->generation;
    write(*index, joinSamples(before, added));
    return index;
}

void IndexCache::Opening::keep(const DayIndex& index, const std::vector<RowSample>& samples)
{
    if (!look_ || !look_->marks)
        return;
    // Never 0, which stands for none.
    generation_ = QRandomGenerator::global()->generate64() | 1;
    write(index, samples);
}

void IndexCache::Opening::write(const DayIndex& index, const std::vector<RowSample>& samples)
{
    Entry entry;
    // The marks from the start of the Opening, not a fresh look: they must not be newer than the
    // rows counted.
    entry.marks = *look_->marks;
    entry.index = index;
    for (const RowSample& sample : samples)
        entry.sampleRowids.push_back(sample.rowid);
    entry.samplesDigest = digestOf(samples);
    entry.generation = generation_;
    const QByteArray bytes = IndexCache::encode(entry);

    const qint64 fileBytes = entry.marks.file.size + entry.marks.wal.size;
    // Whatever is not kept has no generation: nothing may be kept beside it.
    const quint64 generation = generation_;
    // Cleared first and put back only at the end, so that each early return below leaves it at 0.
    generation_ = 0;
    // Multiplied out instead of divided, so that nothing is lost to rounding. With a limit of 2
    // percent, a file of 100,000 bytes allows an entry of up to 2,000 bytes; for small files an
    // entry is not worth its space.
    if (bytes.size() * 100 > fileBytes * mostPercentOfFile) {
        say(QStringLiteral("not kept in the cache: its %1 bytes would be more than %2 % of the "
                           "file's size")
                .arg(bytes.size())
                .arg(mostPercentOfFile));
        return;
    }
    const QString& folder = look_->folder;
    const QByteArray real = look_->db->realFile();
    // The part before the last slash, but at least one character: "/a.db" lies in "/", not in an
    // empty name.
    const QByteArray trackFolder = real.left(std::max<qsizetype>(real.lastIndexOf('/'), 1));
    const QString cacheFolder = QFileInfo(folder).canonicalFilePath();
    // canonicalFilePath() resolves links and is empty for a folder that does not exist yet, in
    // which no track file can lie. The test keeps the cache from writing beside the user's track
    // files.
    if (!cacheFolder.isEmpty() && QFile::encodeName(cacheFolder) == trackFolder) {
        say(QStringLiteral("not kept in the cache: the file lies in the cache's folder"));
        return;
    }
    if (QString why; !CacheFile(look_->entry).write(bytes, why)) {
        say(QStringLiteral("not kept in the cache: ") + why);
        return;
    }
    // Only now does an entry with this number stand on disk.
    generation_ = generation;
    say(QStringLiteral("kept in the cache (%1 bytes)").arg(bytes.size()));
}

} // namespace store
