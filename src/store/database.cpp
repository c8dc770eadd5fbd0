#include "store/database.h"

#include "store/fingerprint.h"
#include "store/nativename.h"
#include "store/trackpath.h"

#include <QStringList>

#include <sqlite3.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace {

constexpr int maxReadAttempts = 3;

// The track file and the companions another program's write changes. The
// -shm is left out: every reader writes its marks there.
struct FileState {
    FileFingerprint file, wal, journal;

    explicit FileState(const QByteArray& real)
        : file(FileFingerprint::of(real))
        , wal(FileFingerprint::of(real + "-wal"))
        , journal(FileFingerprint::of(real + "-journal"))
    {
    }
    friend bool operator==(const FileState&, const FileState&) = default;
};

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

QString displayName(const QByteArray& native)
{
    return fromNativeName(native);
}

// A file whose real path is longer than SQLite takes is named to SQLite
// through its folder, held open by the connection: "/proc/self/fd/N/NAME".
// Such a name is short whatever the folder's path, and the kernel follows
// the descriptor's link when SQLite opens the file, its -wal, -shm or
// -journal beside it.
constexpr char heldFolders[] = "/proc/self/fd/";

bool inHeldFolder(const char* name)
{
    return std::strncmp(name, heldFolders, sizeof heldFolders - 1) == 0;
}

// The path of a file SQLite names, as the user knows it: a name in a held
// folder with that folder's own path.
QByteArray outsideName(const QByteArray& file)
{
    if (!inHeldFolder(file.constData()))
        return file;
    const qsizetype slash = file.indexOf('/', qsizetype(sizeof heldFolders - 1));
    char folder[PATH_MAX];
    const ssize_t length =
        slash < 0 ? -1 : ::readlink(file.left(slash).constData(), folder, sizeof folder);
    if (length <= 0 || length >= ssize_t(sizeof folder))
        return file;
    return QByteArray(folder, length) + file.mid(slash);
}

// SQLite's unix VFS follows every link of a name it is given, which would
// turn a name in a held folder back into the long path it stands for. This
// VFS is the unix one but for that: such a name stays as it is.
sqlite3_vfs* unixVfs = nullptr;

int keepHeldFolderNames(sqlite3_vfs*, const char* name, int size, char* out)
{
    if (!inHeldFolder(name))
        return unixVfs->xFullPathname(unixVfs, name, size, out);
    const size_t length = std::strlen(name);
    if (length >= size_t(size))
        return SQLITE_CANTOPEN;
    std::memcpy(out, name, length + 1);
    return SQLITE_OK;
}

// The name of that VFS, registered once (never as the default); none where
// SQLite has no unix VFS.
const char* heldFolderVfs()
{
    static const char* const name = []() -> const char* {
        static sqlite3_vfs vfs;
        unixVfs = sqlite3_vfs_find("unix");
        if (!unixVfs)
            return nullptr;
        vfs = *unixVfs;
        vfs.pNext = nullptr;
        vfs.zName = "drovanta-held-folder";
        vfs.xFullPathname = &keepHeldFolderNames;
        return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK ? vfs.zName : nullptr;
    }();
    return name;
}

QString reasonOf(sqlite3* db, int code, const QByteArray& real)
{
    if (code == SQLITE_READONLY_ROLLBACK)
        return QStringLiteral("an interrupted write of another program left its journal \"%1\" "
                              "beside the file; the file can be read after that program (or the "
                              "sqlite3 shell) opens it once")
            .arg(displayName(outsideName(real) + "-journal"));
    if ((code & 0xFF) == SQLITE_INTERRUPT)
        return QStringLiteral("the read was interrupted");
    if (code == SQLITE_CORRUPT_INDEX)
        return QStringLiteral("an index of the file is damaged (%1)")
            .arg(QString::fromUtf8(sqlite3_errmsg(db)));
    return QString::fromUtf8(sqlite3_errmsg(db));
}

[[noreturn]] void failQuery(sqlite3* db, const QString& path, const QString& sql)
{
    const int code = sqlite3_extended_errcode(db);
    const char* file = sqlite3_db_filename(db, "main");
    const QString message = QStringLiteral("Cannot read track file \"%1\": %2 (query: %3)")
                                .arg(path, reasonOf(db, code, QByteArray(file ? file : "")), sql);
    if ((code & 0xFF) == SQLITE_INTERRUPT)
        throw Interrupted(message);
    throw Error(message, code);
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

QByteArray folderOf(const QByteArray& real)
{
    const qsizetype slash = real.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : real.left(slash);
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

// The longest path SQLite opens: its limit less the "-journal" it appends.
int longestPath()
{
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    return (vfs ? vfs->mxPathname : 512) - int(std::strlen("-journal"));
}

// Whether the declared type of a column leaves text that reads as a number
// as text (SQLite's rules of column affinity: none, BLOB or TEXT). A column
// that is not there (NULL) counts as the phone app's: its queries fail as
// they always did.
bool keepsText(sqlite3_stmt* stmt, int column)
{
    if (sqlite3_column_type(stmt, column) == SQLITE_NULL)
        return false;
    const QByteArray type =
        QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column))).toUpper();
    if (type.contains("INT"))
        return false;
    return type.isEmpty() || type.contains("CHAR") || type.contains("CLOB")
           || type.contains("TEXT") || type.contains("BLOB");
}

} // namespace

Error::Error(const QString& message, int code)
    : std::runtime_error(toNativeName(message).toStdString())
    , code_(code)
{
}

QString Error::message() const
{
    return fromNativeName(QByteArray(what()));
}

Interrupted::Interrupted(const QString& message)
    : what_(toNativeName(message).toStdString())
{
}

QString Interrupted::message() const
{
    return fromNativeName(QByteArray(what()));
}

struct Database::Connection {
    QByteArray real; // the file's real path, as the system's bytes
    // The name SQLite opens it by: real, or its name in its held folder
    // when real is too long for SQLite.
    QByteArray name;
    int folder = -1; // the held folder, if any
    sqlite3* db = nullptr;
    bool immutable = false;
    FileState opened{QByteArray()};
    int readDepth = 0;
    ReadObserver* observer = nullptr;
    Database::Companions companions = Database::Companions::MayAdd;

    // Names the file through its folder, held open from now on; false
    // where that does not reach the same file (no /proc, say).
    bool holdFolder();

    ~Connection()
    {
        sqlite3_close_v2(db);
        if (folder >= 0)
            ::close(folder);
    }
};

bool Database::Connection::holdFolder()
{
    if (!heldFolderVfs())
        return false;
    // O_PATH: the folder is only named through, never read.
    const int fd = ::open(folderOf(real).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const QByteArray held = QByteArray(heldFolders) + QByteArray::number(fd) + '/'
                            + real.mid(real.lastIndexOf('/') + 1);
    struct stat viaFolder {}, direct {};
    if (held.size() > longestPath() || ::stat(held.constData(), &viaFolder) != 0
        || ::stat(real.constData(), &direct) != 0 || viaFolder.st_dev != direct.st_dev
        || viaFolder.st_ino != direct.st_ino) {
        ::close(fd);
        return false;
    }
    folder = fd;
    name = held;
    return true;
}

QString sqliteVersion()
{
    return QString::fromLatin1(sqlite3_libversion());
}

Statement::Statement(sqlite3_stmt* stmt, QString sql, QString path)
    : stmt_(stmt)
    , sql_(std::move(sql))
    , path_(std::move(path))
{
}

Statement::Statement(Statement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr))
    , sql_(std::move(other.sql_))
    , path_(std::move(other.path_))
{
}

Statement& Statement::operator=(Statement&& other) noexcept
{
    if (this != &other) {
        sqlite3_finalize(stmt_);
        stmt_ = std::exchange(other.stmt_, nullptr);
        sql_ = std::move(other.sql_);
        path_ = std::move(other.path_);
    }
    return *this;
}

Statement::~Statement()
{
    sqlite3_finalize(stmt_);
}

bool Statement::step()
{
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    failQuery(sqlite3_db_handle(stmt_), path_, sql_);
}

int Statement::columnIndex(const char* name) const
{
    const int count = sqlite3_column_count(stmt_);
    for (int i = 0; i < count; ++i) {
        if (sqlite3_stricmp(sqlite3_column_name(stmt_, i), name) == 0)
            return i;
    }
    return -1;
}

qint64 Statement::int64(int column) const
{
    return sqlite3_column_int64(stmt_, column);
}

Database::Database() = default;

Database::Database(Database&& other) noexcept
    : connection_(std::move(other.connection_))
    , path_(std::move(other.path_))
    , dayIndex_(std::move(other.dayIndex_))
    , cacheGeneration_(other.cacheGeneration_)
    , layout_(other.layout_)
    , idsAreRowids_(other.idsAreRowids_)
    , fixColumns_(std::move(other.fixColumns_))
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
        layout_ = other.layout_;
        idsAreRowids_ = other.idsAreRowids_;
        fixColumns_ = std::move(other.fixColumns_);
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
    if (real.size() > longestPath() && !db.connection_->holdFolder())
        return fail(QStringLiteral("its path (\"%1\") is %2 bytes long; SQLite opens files whose "
                                   "path has at most %3 bytes")
                        .arg(displayName(real))
                        .arg(real.size())
                        .arg(longestPath()));
    db.connect();
    // A points that is a view may be endless, and a virtual table may run
    // any code its module has: only a table of the file is read.
    db.read([&] {
        Statement type = db.prepare(
            QStringLiteral("SELECT type, rootpage FROM sqlite_master WHERE type IN ('table', "
                           "'view') AND name = 'points' COLLATE NOCASE"));
        if (!type.step())
            return; // the first query says "no such table: points"
        const QByteArray kind(reinterpret_cast<const char*>(sqlite3_column_text(type.handle(), 0)));
        if (kind == "view")
            throw Error(QStringLiteral("Cannot read track file \"%1\": its points are a view, not "
                                       "a table; only a table of fixes is read")
                            .arg(path));
        if (type.int64(1) == 0)
            throw Error(QStringLiteral("Cannot read track file \"%1\": its points are a virtual "
                                       "table, not a table; only a table of fixes is read")
                            .arg(path));
        db.layout_ = db.readLayout();
        db.readColumns();
    });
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

void Database::readColumns()
{
    idsAreRowids_ = false;
    fixColumns_ = QStringLiteral("*");
    // SQLite matches names without regard to ASCII case only.
    QList<QByteArray> has;
    int keyColumns = 0;
    QByteArray idKeyType; // id's declared type, when it is the first key column
    try {
        Statement columns =
            prepare(QStringLiteral("SELECT name, upper(type), pk FROM pragma_table_info('points')"));
        while (columns.step()) {
            const auto* name =
                reinterpret_cast<const char*>(sqlite3_column_text(columns.handle(), 0));
            const QByteArray lower = name ? QByteArray(name).toLower() : QByteArray();
            has << lower;
            const qint64 pk = columns.int64(2);
            keyColumns += pk > 0;
            if (pk == 1 && lower == "id")
                idKeyType = reinterpret_cast<const char*>(sqlite3_column_text(columns.handle(), 1));
        }
        // id is the rowid only as the one column of the primary key declared
        // exactly INTEGER, and with no index of its own: "INTEGER PRIMARY KEY
        // DESC" and a table WITHOUT ROWID keep their keys in an index.
        idsAreRowids_ = keyColumns == 1 && idKeyType == "INTEGER"
                        && getSQLCount(QStringLiteral("SELECT count(*) FROM "
                                                      "pragma_index_list('points') WHERE origin = 'pk'"))
                               == 0;
    } catch (const Error&) {
        return;
    }
    // Named only when the table has them: a column it lacks is then
    // reported by the reader that needs it, as with "*".
    QStringList named;
    for (const QString& column : store::fixColumns().split(QStringLiteral(", "))) {
        if (has.contains(column.toLatin1().toLower()))
            named << column;
    }
    if (!named.isEmpty())
        fixColumns_ = named.join(QStringLiteral(", "));
}

TableLayout Database::readLayout() const
{
    TableLayout layout;
    try {
        Statement schema = prepare(QStringLiteral(
            "SELECT (SELECT count(*) FROM pragma_index_list('points')), "
            "(SELECT type FROM pragma_table_info('points') WHERE name = 'stamp' COLLATE NOCASE), "
            "(SELECT type FROM pragma_table_info('points') WHERE name = 'id' COLLATE NOCASE)"));
        if (!schema.step())
            return layout;
        layout.indexed = schema.int64(0) > 0;
        layout.textStamps = keepsText(schema.handle(), 1);
        layout.textIds = keepsText(schema.handle(), 2);
    } catch (const Error&) {
        // A schema SQLite cannot tell about: the queries say what is wrong.
        return {};
    }
    return layout;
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
            const QString shown = displayName(real + suffix);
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

    const FileState state(name);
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
        if (c.immutable && FileState(c.name) != c.opened)
            connect();
        const FileState before(c.name);
        try {
            body();
            if (!c.immutable || FileState(c.name) == c.opened)
                return;
            if (attempt == maxReadAttempts)
                throw Error(QStringLiteral("Cannot read track file \"%1\": another program "
                                           "changed it during every read; try again when it "
                                           "is done")
                                .arg(path_));
        } catch (const Error& error) {
            if (attempt == maxReadAttempts || !mayComeFromAWriter(error.code())
                || FileState(c.name) == before)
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

WithoutMemoryMap::WithoutMemoryMap(const Database& db)
    : db_(db)
{
    try {
        Statement current = db_.prepare(QStringLiteral("PRAGMA mmap_size"));
        if (!current.step())
            return;
        previous_ = current.int64(0);
        if (previous_ > 0)
            run(QStringLiteral("PRAGMA mmap_size=0"));
    } catch (const Error&) {
        // Not readable as a database: the query that follows says so.
        previous_ = 0;
    } catch (const Interrupted&) {
        // A stop lands again at the next long statement of the read.
        previous_ = 0;
    }
}

WithoutMemoryMap::~WithoutMemoryMap()
{
    if (previous_ <= 0)
        return;
    try {
        run(QStringLiteral("PRAGMA mmap_size=%1").arg(previous_));
    } catch (const Error&) {
        // Only a loss of speed for later reads, never of data.
    } catch (const Interrupted&) {
        // The same; and a destructor that runs while a stop unwinds must
        // not throw.
    }
}

void WithoutMemoryMap::run(const QString& sql) const
{
    Statement statement = db_.prepare(sql);
    while (statement.step()) {
    }
}

} // namespace store
