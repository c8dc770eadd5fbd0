#pragma once

#include "historymap/historymap.h"
#include "store/source.h"

#include <QString>

// A file that grew, taken up from the last time its phone slept instead of
// walked whole: where the walk may start again, and the map of the grown
// file from the map kept of it.
namespace historymap {

// Keeps map's resume point only where a walk from there alone learns what
// the whole walk (that found count) learnt from there on: the same fixes,
// cells, trips and end. Then what the walk found before it is known.
void confirmResume(const store::Source& one, FileMap& map, const store::RangeCount& count);

// The map of a file that grew, made from the map kept of it as it was (with
// its cells) and a walk from its resume point: what was learnt before the
// point stays. False, and why, when rows were added before the point.
bool extendMap(const store::Source& one, FileMap& map, const CellList& kept, qint64 total,
               qint64 highest, QString& why);

} // namespace historymap
