#include "store/schema.h"

#include "store/database.h"

#include <QList>
#include <QStringList>

#include <sqlite3.h>

namespace store {

namespace {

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

TableLayout readLayout(const Database& db)
{
    TableLayout layout;
    try {
        Statement schema = db.prepare(QStringLiteral(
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

// Sets idsAreRowids and fixColumns from the table's columns.
void readColumns(const Database& db, TableSchema& schema)
{
    // SQLite matches names without regard to ASCII case only.
    QList<QByteArray> has;
    int keyColumns = 0;
    QByteArray idKeyType; // id's declared type, when it is the first key column
    try {
        Statement columns = db.prepare(
            QStringLiteral("SELECT name, upper(type), pk FROM pragma_table_info('points')"));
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
        schema.idsAreRowids =
            keyColumns == 1 && idKeyType == "INTEGER"
            && db.getSQLCount(QStringLiteral("SELECT count(*) FROM "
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
        schema.fixColumns = named.join(QStringLiteral(", "));
}

} // namespace

TableSchema readSchema(const Database& db)
{
    TableSchema schema;
    Statement type = db.prepare(
        QStringLiteral("SELECT type, rootpage FROM sqlite_master WHERE type IN ('table', "
                       "'view') AND name = 'points' COLLATE NOCASE"));
    if (!type.step())
        return schema; // the first query says "no such table: points"
    const QByteArray kind(reinterpret_cast<const char*>(sqlite3_column_text(type.handle(), 0)));
    if (kind == "view")
        throw Error(QStringLiteral("Cannot read track file \"%1\": its points are a view, not "
                                   "a table; only a table of fixes is read")
                        .arg(db.path()));
    if (type.int64(1) == 0)
        throw Error(QStringLiteral("Cannot read track file \"%1\": its points are a virtual "
                                   "table, not a table; only a table of fixes is read")
                        .arg(db.path()));
    schema.layout = readLayout(db);
    readColumns(db, schema);
    return schema;
}

} // namespace store
