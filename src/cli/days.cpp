#include "cli/commands.h"

#include <cstdio>

namespace cli {

// Placeholder until the command is built.
int runDays(const QStringList&)
{
    std::fputs("drovanta-tracks days: not available yet\n", stderr);
    return 1;
}

} // namespace cli
