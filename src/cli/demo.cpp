#include "cli/commands.h"

#include <cstdio>

namespace cli {

// Placeholder until the command is built.
int runDemo(const QStringList&)
{
    std::fputs("drovanta-tracks demo: not available yet\n", stderr);
    return 1;
}

} // namespace cli
