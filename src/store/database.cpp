#include "store/database.h"

#include "store/fingerprint.h"
#include "store/longpath.h"
#include "store/nativename.h"
#include "store/trackpath.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace {

constexpr int maxReadAttempts = 3;

// The track file and every companion another program's write changes, by
// the name SQLite reads it by: a read that ran during a write shows as a
// change, whichever way the writer keeps its pages.
FileSnapshot stateOf(const QByteArray& name)
{
    return FileSnapshot::of(name, {.journal = true});
}

// The failures SQLite gives when a file changes under a read: a page read
// between another program's writes, a lock held a moment too long, a -wal
// or -shm that came or went between two looks.
bool mayComeFromAWriter(int code)
{
    switch (code & 0xFF) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_PROTOCOL:
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
        return true;
    case SQLITE_READONLY:
        // A journal left by a write that died stays: no use reading again.
        return code != SQLITE_READONLY_ROLLBACK;
    default:
        return false;
    }
}

// Whether the file's header says write-ahead logging (read and write
// versions 2).
bool isWalMode(const QByteArray& real)
{
    const int fd = ::open(real.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    char header[20];
    const ssize_t got = ::read(fd, header, sizeof header);
    ::close(fd);
    return got == sizeof header && std::memcmp(header, "SQLite format 3", 16) == 0
           && header[18] == 2 && header[19] == 2;
}

bool exists(const QByteArray& path)
{
    return ::access(path.constData(), F_OK) == 0;
}

// A file: URI of the path's bytes. Everything but the plainest characters
// is escaped, so '?', '#' and '%' in a name stay part of it and bytes that
// are not UTF-8 reach the system as they are.
QByteArray fileUri(const QByteArray& real)
{
    QByteArray uri = "file:";
    for (const char c : real) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z')
            || (byte >= '0' && byte <= '9') || c == '/' || c == '.' || c == '_' || c == '-'
            || c == '~') {
            uri += c;
        } else {
            uri += '%';
            uri += QByteArray::number(byte, 16).rightJustified(2, '0').toUpper();
        }
    }
    return uri;
}

} // namespace

struct Database::Connection {
    QByteArray real; // the file's real path, as the system's bytes
    // The name SQLite opens it by: real, or its name in its held folder
    // when real is too long for SQLite.
    QByteArray name;
    int folder = -1; // the held folder, if any
    sqlite3* db = nullptr;
    bool immutable = false;
    FileSnapshot opened;
    int readDepth = 0;
    ReadObserver* observer = nullptr;
    Database::Companions companions = Database::Companions::MayAdd;

    ~Connection()
    {
        sqlite3_close_v2(db);
        if (folder >= 0)
            ::close(folder);
    }
};

QString sqliteVersion()
{
    return QString::fromLatin1(sqlite3_libversion());
}

Database::Database() = default;

Database::Database(Database&& other) noexcept
    : connection_(std::move(other.connection_))
    , path_(std::move(other.path_))
    , dayIndex_(std::move(other.dayIndex_))
    , cacheGeneration_(other.cacheGeneration_)
    , schema_(std::move(other.schema_))
{
}

Database& Database::operator=(Database&& other) noexcept
{
    if (this != &other) {
        close();
        connection_ = std::move(other.connection_);
        path_ = std::move(other.path_);
        dayIndex_ = std::move(other.dayIndex_);
        cacheGeneration_ = other.cacheGeneration_;
        schema_ = std::move(other.schema_);
    }
    return *this;
}

Database::~Database()
{
    close();
}

bool Database::isOpen() const
{
    return connection_ && connection_->db;
}

void Database::close()
{
    connection_.reset();
    dayIndex_.reset();
    cacheGeneration_ = 0;
}

namespace {

// SQLite asks every few thousand virtual machine steps, a few times a
// millisecond, so a stop lands at once even inside one long step.
void installObserver(sqlite3* db, ReadObserver* observer)
{
    if (observer)
        sqlite3_progress_handler(
            db, 4000,
            [](void* data) { return static_cast<ReadObserver*>(data)->stopRequested() ? 1 : 0; },
            observer);
    else
        sqlite3_progress_handler(db, 0, nullptr, nullptr);
}

} // namespace

void Database::setObserver(ReadObserver* observer)
{
    if (!connection_)
        return;
    connection_->observer = observer;
    if (connection_->db)
        installObserver(connection_->db, observer);
}

ReadObserver* Database::observer() const
{
    return connection_ ? connection_->observer : nullptr;
}

QByteArray Database::realFile() const
{
    return connection_ ? connection_->real : QByteArray();
}

sqlite3* Database::handle() const
{
    return connection_ ? connection_->db : nullptr;
}

Database Database::open(const QString& path, Companions companions)
{
    auto fail = [&](const QString& reason) -> Database {
        throw Error(QStringLiteral("Cannot open track file \"%1\": %2").arg(path, reason));
    };
    // Every look at the file is made at its real path: a link to a file
    // with rows in its -wal must find them beside the real file.
    const QByteArray real = realPath(path);
    if (real.isEmpty())
        return fail(pathErrorReason(errno));
    struct stat info {};
    if (::stat(real.constData(), &info) != 0)
        return fail(pathErrorReason(errno));
    if (S_ISDIR(info.st_mode))
        return fail(QStringLiteral("it is a folder, not a file"));
    // A pipe or a device would hold every read up forever, or for good.
    if (!S_ISREG(info.st_mode))
        return fail(QStringLiteral("it is not a regular file"));
    if (::access(real.constData(), R_OK) != 0)
        return fail(pathErrorReason(errno));

    Database db;
    db.path_ = path;
    db.connection_ = std::make_unique<Connection>();
    db.connection_->real = real;
    db.connection_->name = real;
    db.connection_->companions = companions;
    if (real.size() > longestPath()) {
        const std::optional<HeldFolder> held = holdFolder(real);
        if (!held)
            return fail(QStringLiteral("its path (\"%1\") is %2 bytes long; SQLite opens files "
                                       "whose path has at most %3 bytes")
                            .arg(fromNativeName(real))
                            .arg(real.size())
                            .arg(longestPath()));
        db.connection_->folder = held->folder;
        db.connection_->name = held->name;
    }
    db.connect();
    db.read([&] { db.schema_ = readSchema(db); });
    return db;
}

Database Database::openAgain() const
{
    if (!isOpen())
        throw Error(QStringLiteral("No track file is open"));
    Database again = open(path_, connection_->companions);
    again.setObserver(observer());
    return again;
}

// Opens (or opens again) the connection to the real file, choosing how to
// read it from what lies beside it now.
void Database::connect() const
{
    Connection& c = *connection_;
    const QByteArray& real = c.real;
    // Every look at the files SQLite reads goes by the name SQLite reads
    // them by, also when real is close to the system's limit.
    const QByteArray& name = c.name;
    const QByteArray folder = folderOf(real);
    const bool wal = isWalMode(name);
    const bool walPending = exists(name + "-wal");
    const bool folderWritable = ::access(folder.constData(), W_OK) == 0;
    const bool mayAdd = c.companions == Companions::MayAdd;
    auto fail = [&](const QString& reason) {
        throw Error(QStringLiteral("Cannot open track file \"%1\": %2").arg(path_, reason));
    };

    // SQLite reads a -wal beside the file, and its -shm, whatever the
    // file's header says; one the user may not read fails with no reason.
    if (walPending) {
        for (const char* suffix : {"-wal", "-shm"}) {
            const QByteArray companion = name + suffix;
            if (!exists(companion) || ::access(companion.constData(), R_OK) == 0)
                continue;
            const QString reason = pathErrorReason(errno);
            const QString shown = fromNativeName(real + suffix);
            throw Error(std::strcmp(suffix, "-wal") == 0
                            ? QStringLiteral("Cannot read \"%1\": %2; it holds the newest rows of "
                                             "the track file \"%3\"")
                                  .arg(shown, reason, path_)
                            : QStringLiteral("Cannot read \"%1\": %2; SQLite reads the newest "
                                             "rows of the track file \"%3\" through it")
                                  .arg(shown, reason, path_));
        }
    }

    // With rows pending, SQLite needs its index file (-shm) beside the file;
    // reading without it would silently drop the newest rows.
    if (wal && walPending && !exists(name + "-shm") && !folderWritable)
        fail(QStringLiteral("its newest rows are in \"%1-wal\", which SQLite can only read "
                            "where it may create its index file \"%1-shm\"; copy the track "
                            "file and its -wal file to a folder you can write")
                 .arg(path_));
    if (wal && walPending && !exists(name + "-shm") && !mayAdd)
        fail(QStringLiteral("its newest rows are in \"%1-wal\", which SQLite can only read by "
                            "creating its index file \"%1-shm\" beside it, and nothing is "
                            "created in a folder read as a history; open the file by itself")
                 .arg(path_));

    // A WAL-mode file is read as SQLite reads it, so that another program's
    // writes meanwhile are seen whole or not at all; that read creates an
    // empty -wal and a -shm beside a file with nothing pending. Where that is
    // not possible (a folder we may not write), or where those files would
    // belong to us and could keep the file's owner from writing, the file is
    // read as it stands instead ("immutable"), and a change to it during a
    // read makes read() open it again.
    struct stat info {};
    const bool ours = ::stat(real.constData(), &info) == 0
                      && (::geteuid() == 0 || info.st_uid == ::geteuid());
    const bool immutable = wal && !walPending && !(folderWritable && ours && mayAdd);
    QByteArray uri = fileUri(name) + "?mode=ro";
    if (immutable)
        uri += "&immutable=1";

    const FileSnapshot state = stateOf(name);
    sqlite3* db = nullptr;
    // A connection is used by one thread at a time (a stop is asked for by
    // the observer, on that thread), so SQLite need not lock its own mutex
    // around every step and column read of a scan.
    const int rc = sqlite3_open_v2(uri.constData(), &db,
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                                   c.folder >= 0 ? heldFolderVfs() : nullptr);
    if (rc != SQLITE_OK) {
        const QString reason = db ? QString::fromUtf8(sqlite3_errmsg(db))
                                  : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        throw Error(QStringLiteral("Cannot open track file \"%1\": %2").arg(path_, reason), rc);
    }
    sqlite3_extended_result_codes(db, 1);
    // A connection setting only: it does not touch the file. The busy
    // timeout lets a read wait out another program's short write. Reads go
    // through the page cache, not a memory map: a full scan is no faster
    // mapped (measured on a year file), and a map of every file of a folder
    // would count hundreds of megabytes each against the viewer's memory.
    sqlite3_busy_timeout(db, 2000);
    installObserver(db, c.observer);

    sqlite3_close_v2(std::exchange(c.db, db));
    c.immutable = immutable;
    c.opened = state;
}

void Database::readSteadily(const std::function<void()>& body) const
{
    if (!isOpen() || connection_->readDepth > 0) {
        body();
        return;
    }
    Connection& c = *connection_;
    ++c.readDepth;
    const struct Depth {
        Connection& c;
        ~Depth() { --c.readDepth; }
    } depth{c};

    for (int attempt = 1;; ++attempt) {
        // A file read as it stands is only right while it stands.
        if (c.immutable && stateOf(c.name) != c.opened)
            connect();
        const FileSnapshot before = stateOf(c.name);
        try {
            body();
            if (!c.immutable || stateOf(c.name) == c.opened)
                return;
            if (attempt == maxReadAttempts)
                throw Error(QStringLiteral("Cannot read track file \"%1\": another program "
                                           "changed it during every read; try again when it "
                                           "is done")
                                .arg(path_));
        } catch (const Error& error) {
            if (attempt == maxReadAttempts || !mayComeFromAWriter(error.code())
                || stateOf(c.name) == before)
                throw;
        }
        connect();
    }
}

Statement Database::prepare(const QString& sql) const
{
    if (!isOpen())
        throw Error(QStringLiteral("No track file is open (query: %1)").arg(sql));
    sqlite3* db = connection_->db;
    sqlite3_stmt* stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK)
        failQuery(db, path_, sql);
    return Statement(stmt, sql, path_);
}

qint64 Database::getSQLCount(const QString& sql) const
{
    return read([&] {
        Statement stmt = prepare(sql);
        if (!stmt.step())
            throw Error(QStringLiteral("Cannot read track file \"%1\": no result row (query: %2)")
                            .arg(path_, sql));
        return stmt.int64(0);
    });
}

} // namespace store
