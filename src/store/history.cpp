/*
 * Opens one track file, or the track files of a folder, as a single history that the rest of the
 * program reads through one Source and one day index. For a folder, open() lets a few threads test
 * each entry with notATrackFile() and open it as a Session; the result is gathered in a second
 * History and taken over only when nothing failed. settle() sorts the sessions and derives the
 * merged index and the shared days, so it has to run after the list of files changes. refresh()
 * later drops, reopens and adds files. The observer and log wrappers bring the reports of the
 * threads into single file.
 */
#include "store/history.h"

#include "store/nativename.h"
#include "store/trackpath.h"

#include <QLocale>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace {

// daysOf() cuts slots into days by this number, which needs a slot length that divides a day
// without remainder.
constexpr qint64 slotsPerDay = 86400000 / DayIndex::slotMs;

QString joinPath(const QString& folder, const QString& name)
{
    // A folder given with its slash at the end, or the root itself, gets no second one: "/tracks/"
    // and "a.db" give "/tracks/a.db".
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

QString nameOf(const QString& path)
{
    // Without a slash lastIndexOf() gives -1, so mid(0) returns the whole path.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The UTC days a file holds fixes on, ascending.
std::vector<qint64> daysOf(const DayIndex& index)
{
    // A day is compared with the last one added only, so the slots have to come in ascending
    // order. The result is then ascending and free of duplicates, as the set_intersection() in
    // settle() needs it.
    std::vector<qint64> days;
    for (const DayIndex::Slot& slot : index.slotTable()) {
        // Division in C++ rounds toward zero, which would put the slots just before 1970 into day
        // 0. The second branch rounds down instead: with 24 slots a day, key -1 gives -(24 / 24) =
        // -1, key -24 gives -(47 / 24) = -1 and key -25 gives -(48 / 24) = -2.
        const qint64 day = slot.key >= 0 ? slot.key / slotsPerDay
                                         : -((-slot.key + slotsPerDay - 1) / slotsPerDay);
        if (days.empty() || days.back() != day)
            days.push_back(day);
    }
    return days;
}

QDate dayDate(qint64 day)
{
    // Day 0 is 1 January 1970, day -1 the day before it, and day 18627 is 31 December 2020.
    return QDate(1970, 1, 1).addDays(day);
}

} // namespace

bool isFolderPath(const QString& path)
{
    // A path that stat() fails on counts as no folder, so open() goes on to treat it as a single
    // track file.
    struct stat info {};
    return ::stat(toNativeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

QString joinedLogLine(const QString& path)
{
    return QStringLiteral("File joined: ") + path;
}

std::optional<QString> notATrackFile(const QString& path)
{
    // Converted ahead of the calls below, so that errno is still the one stat() or open() left
    // when it is turned into a reason.
    const QByteArray native = toNativeName(path);
    struct stat info {};
    if (::stat(native.constData(), &info) != 0)
        return pathErrorReason(errno);
    // The tests run from cheap to costly, and the order matters: only a regular file gets as far
    // as open(), since opening a named pipe for reading would wait for a writer.
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("a folder");
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("not a regular file");
    // SQLite takes a file of no bytes for a valid empty database, so this case gets its own reason
    // here.
    if (info.st_size == 0)
        return QStringLiteral("an empty file");
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return pathErrorReason(errno);
    char header[16];
    // A file shorter than the header gives fewer than 16 bytes and is turned away by the length
    // test, before the comparison looks at bytes that were not read.
    const ssize_t got = ::read(fd, header, sizeof header);
    ::close(fd);
    // The literal has 15 characters; the sixteenth byte compared is its closing zero, which is
    // part of the SQLite header as well.
    if (got != ssize_t(sizeof header) || std::memcmp(header, "SQLite format 3", 16) != 0)
        return QStringLiteral("not an SQLite database");
    try {
        // The header alone does not prove a readable database. Whatever Error the opening or the
        // query throws becomes the reason, so a damaged file is passed over instead of failing the
        // folder.
        const Database db = Database::open(path, Database::Companions::AddNone);
        // Table names in SQLite ignore case, hence NOCASE. A view called points does not count.
        const qint64 tables = db.getSQLCount(
            QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = "
                           "'points' COLLATE NOCASE"));
        if (tables == 0)
            return QStringLiteral("an SQLite database without a table points");
    } catch (const Error& error) {
        return error.message();
    }
    return std::nullopt;
}

QString passedOverMessage(const QString& folder, const std::vector<PassedOver>& files)
{
    if (files.empty())
        return {};
    QStringList items;
    // Name and reason go in with one arg() call, which replaces both places in a single pass: a
    // "%2" within a file name stays as it is.
    for (const PassedOver& file : files)
        items << QStringLiteral("%1 (%2)").arg(file.name, file.reason);
    return QStringLiteral("Left out of the folder \"%1\", not track files: %2")
        .arg(folder, items.join(QStringLiteral("; ")));
}

QString overlapMessage(const std::vector<Overlap>& overlaps)
{
    QStringList lines;
    // The dates follow the English text around them, not the language of the user's system.
    const QLocale english(QLocale::English);
    const QString pattern = QStringLiteral("d MMMM yyyy");
    for (const Overlap& overlap : overlaps) {
        // One shared day is written as one date, several as "30 December 2020 to 2 January 2021".
        // The range gives only the first and last shared day; days between them may belong to one
        // file alone, so the count can be smaller than the range suggests.
        const QString days =
            overlap.firstDay == overlap.lastDay
                ? english.toString(overlap.firstDay, pattern)
                : english.toString(overlap.firstDay, pattern) + QStringLiteral(" to ")
                      + english.toString(overlap.lastDay, pattern);
        lines << QStringLiteral("%1 and %2 both hold fixes of %3 day(s) (%4); on such days their "
                                "fixes are merged in time order.")
                     .arg(overlap.first, overlap.second)
                     .arg(overlap.days)
                     .arg(days);
    }
    return lines.join(QLatin1Char('\n'));
}

// The files of a folder are read on several threads at opening; the one
// observer the history was given hears them one at a time.
class History::SharedObserver : public ReadObserver {
public:
    // Not owned; null while nobody listens, in which case reports are dropped and no stop is ever
    // requested.
    ReadObserver* inner = nullptr;

    void rowsRead(qint64 rows) override
    {
        // Held during the call to the observer. The mutex is not recursive, so an observer must
        // not cause another report on the same thread from within this one.
        const std::lock_guard lock(mutex_);
        if (inner)
            inner->rowsRead(rows);
    }
    void rowsExpected(qint64 rows) override
    {
        const std::lock_guard lock(mutex_);
        if (inner)
            inner->rowsExpected(rows);
    }
    // Asked without the lock, so the observer's own stopRequested() has to bear calls from several
    // threads at once.
    bool stopRequested() const override { return inner && inner->stopRequested(); }

private:
    std::mutex mutex_;
};

// The lines of the files' openings, which a folder runs on several threads.
class History::SharedLog {
public:
    void set(geo::Log log)
    {
        const std::lock_guard lock(mutex_);
        log_ = std::move(log);
    }
    void write(const QString& text)
    {
        // The lock is kept while the log function runs, so lines do not mix and set() cannot
        // replace the function in the middle of a call. The function itself must not write to this
        // log or set it again, as it would wait for itself.
        const std::lock_guard lock(mutex_);
        if (log_)
            log_(text);
    }

private:
    std::mutex mutex_;
    geo::Log log_;
};

// The files of a folder indexed side by side each report their own rows:
// added up, the progress runs once over the rows of all of them.
class History::OpeningProgress {
public:
    OpeningProgress(ReadObserver& out, size_t files)
        : out_(out)
        , files_(files)
    {
        // Each File points back here, and the sessions hold pointers to the Files. The vector
        // therefore gets its full size at once and never grows, and the object has to stay where
        // it is until the sessions have another observer.
        for (size_t i = 0; i < files; ++i)
            files_[i].all = this;
    }
    ReadObserver* file(size_t i) { return &files_[i]; }

private:
    struct File : ReadObserver {
        OpeningProgress* all = nullptr;
        qint64 read = 0;
        qint64 expected = 0;
        void rowsRead(qint64 rows) override { all->update(*this, rows, expected); }
        void rowsExpected(qint64 rows) override { all->update(*this, read, rows); }
        bool stopRequested() const override { return all->out_.stopRequested(); }
    };
    // Each file reports its own running totals, not steps, so its numbers are replaced and all
    // files summed anew. With one file at 100 of 500 rows and another at 0 of 300, the observer
    // hears 800 expected and 100 read.
    void update(File& file, qint64 read, qint64 expected)
    {
        const std::lock_guard lock(mutex_);
        // Noted before the old value is overwritten. The expected sum is passed on only when it
        // changed, and ahead of the rows read, so the observer knows the new whole first.
        const bool more = expected != file.expected;
        file.read = read;
        file.expected = expected;
        qint64 allRead = 0, allExpected = 0;
        for (const File& each : files_) {
            allRead += each.read;
            allExpected += each.expected;
        }
        if (more)
            out_.rowsExpected(allExpected);
        out_.rowsRead(allRead);
    }

    ReadObserver& out_;
    std::vector<File> files_;
    std::mutex mutex_;
};

History::History()
    : observer_(std::make_unique<SharedObserver>())
    , log_(std::make_unique<SharedLog>())
{
}

History::~History() = default;

QStringList History::candidates() const
{
    QStringList names;
    DIR* dir = ::opendir(toNativeName(path_).constData());
    if (!dir)
        throw Error(QStringLiteral("Cannot read the folder \"%1\": %2")
                        .arg(path_, pathErrorReason(errno)));
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        names << fromNativeName(name);
    }
    ::closedir(dir);
    // The order of readdir() is arbitrary; sorting makes messages and joins come out the same each
    // time.
    std::sort(names.begin(), names.end());
    // The -wal, -shm and -journal of a database go with it.
    QStringList kept;
    for (const QString& name : names) {
        // A suffix alone is not enough: "a.db-wal" is left out only when "a.db" is in the folder
        // too. Without its database it stays a candidate and is judged by its content.
        const bool companion = std::any_of(
            companionSuffixes.begin(), companionSuffixes.end(), [&](const char* suffix) {
                const QString tail = QString::fromLatin1(suffix);
                return name.endsWith(tail) && names.contains(name.chopped(tail.size()));
            });
        if (!companion)
            kept << name;
    }
    return kept;
}

std::unique_ptr<Session> History::openFile(const QString& path, ReadObserver* observer) const
{
    auto session = std::make_unique<Session>();
    // The session gets plain pointers to this history's observer and log. That is why open() calls
    // this on itself and not on its temporary History, whose wrappers are gone when it returns.
    session->setObserver(observer ? observer : observer_.get());
    session->setLog([log = log_.get()](const QString& text) { log->write(text); });
    session->open(path, Database::Companions::AddNone);
    return session;
}

void History::open(const QString& path, Indexing indexing)
{
    if (!isFolderPath(path)) {
        auto session = std::make_unique<Session>();
        session->setObserver(observer_.get());
        session->setLog([log = log_.get()](const QString& text) { log->write(text); });
        // Opened before any member is touched: when this throws, the history still holds what it
        // had.
        session->open(path, Database::Companions::MayAdd, indexing);
        files_.clear();
        files_.push_back(std::move(session));
        path_ = path;
        folder_ = false;
        passedOver_.clear();
        passedSeen_.clear();
        settle();
        return;
    }

    // Everything for the folder is collected here, and an exception on the way down leaves this
    // history unchanged.
    History opened;
    opened.path_ = path;
    opened.folder_ = true;
    const QStringList names = opened.candidates();
    // Each file is looked at and indexed on its own connection, so the
    // passes over the files run side by side.
    struct Look {
        std::unique_ptr<Session> session;
        std::optional<QString> reason;
        std::exception_ptr interrupted;
    };
    // One place per name, sized in advance. Each thread writes only to the places whose numbers it
    // drew, so they need no lock, and they are read only after the threads are joined.
    std::vector<Look> looks(size_t(names.size()));
    OpeningProgress progress(*observer_, looks.size());
    std::atomic<size_t> next{0};
    const auto work = [&] {
        // The atomic counter hands each number out once. A thread that got a small file simply
        // draws the next one, so a large file does not hold up the rest.
        for (size_t i; (i = next++) < looks.size();) {
            const QString file = joinPath(path, names[qsizetype(i)]);
            Look& look = looks[i];
            try {
                look.reason = notATrackFile(file);
                if (!look.reason)
                    look.session = openFile(file, progress.file(i));
            } catch (const Interrupted&) {
                // A stop is kept apart from an error: it ends the whole opening, whereas an error
                // only passes over this one file. It is carried to the calling thread, since an
                // exception leaving a std::thread ends the program.
                look.interrupted = std::current_exception();
            } catch (const Error& error) {
                look.reason = error.message();
            }
        }
    };
    std::vector<std::thread> helpers;
    // A few at a time: more passes side by side than that only make a disk
    // seek between them.
    constexpr size_t mostThreads = 4;
    // hardware_concurrency() may return 0, hence the 1. Eight processors and three files give
    // three threads: two helpers and the calling one. An empty folder gives 0, and work() then
    // returns at once.
    const size_t threads = std::min<size_t>(
        {std::max(1u, std::thread::hardware_concurrency()), mostThreads, looks.size()});
    for (size_t t = 1; t < threads; ++t)
        helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers)
        helper.join();
    for (size_t i = 0; i < looks.size(); ++i) {
        if (looks[i].interrupted)
            std::rethrow_exception(looks[i].interrupted);
        if (looks[i].session) {
            // The session still reports to progress, which ends with this function, so it is
            // turned to the lasting observer before it is kept.
            looks[i].session->setObserver(observer_.get());
            opened.files_.push_back(std::move(looks[i].session));
            continue;
        }
        const QString& name = names[qsizetype(i)];
        opened.passedOver_.push_back({name, looks[i].reason.value_or(QString())});
        // Remembered so that refresh() does not look at the same unchanged file again before each
        // action.
        opened.passedSeen_[name] = FileFingerprint::of(joinPath(path, name));
    }
    if (opened.files_.empty()) {
        // A folder without track files is an error that lists what was found. The list is cut from
        // the usual message, behind its "not track files: ".
        QString message = QStringLiteral("No track file in the folder \"%1\"").arg(path);
        if (!opened.passedOver_.empty())
            message += QStringLiteral(": ")
                       + passedOverMessage(path, opened.passedOver_)
                             .section(QStringLiteral("not track files: "), 1);
        throw Error(message);
    }
    // The last step that can fail on the folder's content; from here on the results are only moved
    // over.
    opened.settle();
    path_ = std::move(opened.path_);
    folder_ = true;
    files_ = std::move(opened.files_);
    index_ = std::move(opened.index_);
    passedOver_ = std::move(opened.passedOver_);
    passedSeen_ = std::move(opened.passedSeen_);
    overlaps_ = std::move(opened.overlaps_);
}

void History::close()
{
    // The observer and the log are kept, so they also follow what is opened next.
    files_.clear();
    index_.reset();
    passedOver_.clear();
    passedSeen_.clear();
    overlaps_.clear();
    path_.clear();
    folder_ = false;
}

QStringList History::filePaths() const
{
    QStringList paths;
    for (const auto& file : files_)
        paths << file->path();
    return paths;
}

qint64 History::total() const
{
    qint64 total = 0;
    for (const auto& file : files_)
        total += file->total();
    return total;
}

Source History::source() const
{
    // Needs an open history, as front() of an empty list is undefined. The Source gets references
    // to databases that the sessions own.
    if (!folder_)
        return Source(files_.front()->database());
    std::vector<const Database*> files;
    for (const auto& file : files_)
        files.push_back(&file->database());
    return Source(std::move(files), index_.get());
}

void History::settle()
{
    if (!folder_) {
        // A single file lends its own index, which is null when it was opened without building
        // one.
        index_ = files_.empty() ? nullptr : files_.front()->index();
        overlaps_.clear();
        return;
    }
    // A file without fixes, or without an index, goes last.
    const auto firstSlot = [](const Session& file) {
        const DayIndex* index = file.index().get();
        const auto extent = index ? index->extent() : std::nullopt;
        return extent ? extent->from : std::numeric_limits<qint64>::max();
    };
    // Files that start in the same slot, and those put last, are ordered by path, so the reading
    // order does not depend on the order of joining.
    std::stable_sort(files_.begin(), files_.end(), [&](const auto& a, const auto& b) {
        const qint64 x = firstSlot(*a), y = firstSlot(*b);
        return x != y ? x < y : a->path() < b->path();
    });

    std::vector<const DayIndex*> indexes;
    for (const auto& file : files_) {
        if (!file->index()) {
            // One file without an index leaves the whole history without one: an index merged from
            // the others would miss that file's rows.
            indexes.clear();
            break;
        }
        indexes.push_back(file->index().get());
    }
    index_ = indexes.empty() ? nullptr
                             : std::make_shared<const DayIndex>(DayIndex::merge(indexes));

    overlaps_.clear();
    std::vector<std::vector<qint64>> days;
    for (const auto& file : files_)
        days.push_back(file->index() ? daysOf(*file->index()) : std::vector<qint64>{});
    // Each pair is compared once, the earlier file first. A day found in three files gives three
    // overlaps.
    for (size_t a = 0; a < files_.size(); ++a) {
        for (size_t b = a + 1; b < files_.size(); ++b) {
            std::vector<qint64> shared;
            std::set_intersection(days[a].begin(), days[a].end(), days[b].begin(),
                                  days[b].end(), std::back_inserter(shared));
            if (shared.empty())
                continue;
            overlaps_.push_back({nameOf(files_[a]->path()), nameOf(files_[b]->path()),
                                 dayDate(shared.front()), dayDate(shared.back()),
                                 qsizetype(shared.size())});
        }
    }
}

History::Changes History::refresh()
{
    Changes changes;
    if (files_.empty())
        return changes;
    if (!folder_) {
        if (files_.front()->refresh()) {
            // The session has a new index after it was read anew; settle() takes it over in place
            // of the old one.
            changes.reopened << files_.front()->path();
            settle();
        }
        return changes;
    }

    for (auto it = files_.begin(); it != files_.end();) {
        Session& file = **it;
        if (::access(toNativeName(file.path()).constData(), F_OK) != 0) {
            changes.left << file.path();
            // erase() returns the file after the removed one, so the loop goes on without a step
            // of its own.
            it = files_.erase(it);
            continue;
        }
        if (file.refresh())
            changes.reopened << file.path();
        ++it;
    }

    QStringList members;
    for (const auto& file : files_)
        members << nameOf(file->path());
    for (const QString& name : candidates()) {
        if (members.contains(name))
            continue;
        const QString path = joinPath(path_, name);
        const auto before = passedSeen_.find(name);
        // Taken before the file is looked at: if a copy goes on meanwhile, the fingerprint at the
        // next refresh() differs from this one and the file gets another look.
        const FileFingerprint now = FileFingerprint::of(path);
        if (before != passedSeen_.end() && before->second == now)
            continue;
        // New, or changed since it was passed over (a copy that was not done).
        passedSeen_[name] = now;
        if (notATrackFile(path))
            continue;
        try {
            files_.push_back(openFile(path));
            // Forgotten once it is a member, so a file that leaves and later comes back unchanged
            // is looked at again.
            passedSeen_.erase(name);
            changes.joined << path;
        } catch (const Error&) {
            // Looked at again once it changes.
        }
    }
    // Once for all changes together, as settle() merges the indexes and compares the files pair by
    // pair.
    if (changes.any())
        settle();
    return changes;
}

void History::setObserver(ReadObserver* observer)
{
    observer_->inner = observer;
}

void History::setLog(geo::Log log)
{
    log_->set(std::move(log));
}

std::vector<IndexOrigin> History::indexOrigins() const
{
    std::vector<IndexOrigin> origins;
    for (const auto& file : files_)
        origins.push_back(file->indexOrigin());
    return origins;
}

} // namespace store
