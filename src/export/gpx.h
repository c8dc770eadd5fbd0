#pragma once

#include "geo/log.h"
#include "store/database.h"
#include "store/fixes.h"
#include "store/source.h"
#include "store/stamp.h"

#include <QString>

#include <functional>

namespace gpx {

// Receives the document piece by piece.
using Sink = std::function<void(const char* data, qsizetype size)>;

// Writes the GPX 1.1 document of a range to sink while the rows are read,
// so a year of fixes is never held: one track, a new segment wherever a fix
// lies 150 m or more from the one before it (the map's and the KML export's
// gap rule), every fix a point with its time, its altitude when that is a
// number and its speed in the Garmin TrackPointExtension. GPS glitches are
// left out, and told to glitches when given. Writes "found: N records" (every
// row) and the first glitch to log once the rows are counted, and returns the
// number of positions written; with none, nothing reaches sink.
//
// Throws store::Error naming the row's id and the column when a stamp,
// latitude or longitude does not convert, after counting the rows. The pieces
// before that row may have reached sink: give it a destination that can be
// thrown away (io::AtomicSave). A read that another program's write spoilt
// is made again (store::walkRange()) while nothing has reached sink yet;
// once a piece has, that read stands, so nothing reaches sink twice.
qsizetype writeDocument(const store::Source& db, store::StampRange range, const Sink& sink,
                        const geo::Log& log, store::Glitches* glitches = nullptr);

// Longest text appendTime writes.
inline constexpr int maxTimeChars = 32;

// The stamp (milliseconds since the epoch) as UTC ISO 8601,
// "2019-05-07T10:00:00Z", with ".mmm" before the Z when it is not a whole
// second. Writes at out and returns the end.
char* appendTime(char* out, qint64 stamp);
QString formatTime(qint64 stamp);

} // namespace gpx
