#pragma once

#include <QStringList>

// Each command gets its own name and arguments (args[0] is "drovanta-tracks
// NAME") and returns the exit status: 0 done, 1 failed, 2 wrong usage.
namespace cli {

int runCount(const QStringList& args);
int runDays(const QStringList& args);
int runPage(const QStringList& args);
int runStats(const QStringList& args);
int runKml(const QStringList& args);
int runGpx(const QStringList& args);
int runTrips(const QStringList& args);
int runPlaces(const QStringList& args);
int runVisits(const QStringList& args);
int runSummary(const QStringList& args);
int runCountries(const QStringList& args);
int runDensity(const QStringList& args);
int runDemo(const QStringList& args);

} // namespace cli
