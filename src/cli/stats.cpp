#include "cli/commands.h"

#include <cstdio>

namespace cli {

// Placeholder until the command is built.
int runStats(const QStringList&)
{
    std::fputs("drovanta-tracks stats: not available yet\n", stderr);
    return 1;
}

} // namespace cli
