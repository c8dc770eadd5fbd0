#pragma once

#include "map/walk.h"

#include <QCommandLineParser>

namespace cli {

// The options the window's check boxes give, with the range options: shared
// by the page and stats commands.
void addDrawOptions(QCommandLineParser& parser);
// Opens FILE and draws the range the arguments give; options brings what the
// command adds to the shared options. Notes go to standard error; a range
// without a position fails with "No track".
map::Drawing drawFromArguments(const QCommandLineParser& parser, map::DrawOptions options);

} // namespace cli
