#pragma once

#include "store/stamp.h"

#include <QString>

namespace store {

class Database;

// What the file's points table is, read once at opening: what the text of
// its queries, and the way a long range is read, depend on.
struct TableSchema {
    // The phone app's layout when points is not a table, or SQLite cannot
    // tell about it.
    TableLayout layout;
    // Whether points' id is its rowid (id INTEGER PRIMARY KEY), so that the
    // rows in id order are those in rowid order.
    bool idsAreRowids = false;
    // The columns of fixColumns() that points has, for the bounded rows
    // query; "*" when it has none of them.
    QString fixColumns = QStringLiteral("*");
};

// Reads points' schema through db, inside its read(). A points that is a
// view may be endless, and a virtual table may run any code its module has:
// either throws Error, since only a table of the file is read. A file
// without points gives the defaults, and its first query says "no such
// table: points".
TableSchema readSchema(const Database& db);

} // namespace store
