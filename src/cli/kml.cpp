#include "cli/commands.h"

#include <cstdio>

namespace cli {

// Placeholder until the command is built.
int runKml(const QStringList&)
{
    std::fputs("drovanta-tracks kml: not available yet\n", stderr);
    return 1;
}

} // namespace cli
