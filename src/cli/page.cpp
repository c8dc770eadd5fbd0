#include "cli/commands.h"

#include <cstdio>

namespace cli {

// Placeholder until the command is built.
int runPage(const QStringList&)
{
    std::fputs("drovanta-tracks page: not available yet\n", stderr);
    return 1;
}

} // namespace cli
