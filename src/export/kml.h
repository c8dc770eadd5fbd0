#pragma once

#include "geo/log.h"
#include "store/database.h"
#include "store/fixes.h"
#include "store/source.h"
#include "store/stamp.h"

#include <QByteArray>
#include <QString>

namespace kml {

// The line the document writes for a fix, without its CR LF:
// "  <longitude>,<latitude>", twelve decimals each.
QString buildLineKML(double lat1, double lon1);

struct Document {
    QByteArray bytes;         // the whole file, CR LF after every line; empty when rows is 0
    qsizetype rows = 0;       // the rows read that are positions
    store::Glitches glitches; // the rows read that are not, left out
};

// Reads the range and builds the document: the first fix, then every fix
// closer than 150 m to the one before it, GPS glitches left out. Writes
// "found: N records" (every row) and the first glitch to log once the rows
// are counted. Throws store::Error naming the row's id and
// the column when a latitude or longitude does not convert. A read that
// another program's write spoilt is made again (store::walkRange()).
Document buildDocument(const store::Source& db, store::StampRange range, const geo::Log& log);

} // namespace kml
