#pragma once

#include "summary/summary.h"

#include <QCommandLineParser>
#include <QString>
#include <QTimeZone>

#include <optional>
#include <vector>

namespace cli {

// The --year option, and the year it names (none when not given); a year
// that is no year is wrong usage.
void addYearOption(QCommandLineParser& parser);
std::optional<int> yearFrom(const QCommandLineParser& parser);

// The days of the track at path in zone (of year only, when given): with
// the cache, the figures kept there and the days added since; without it,
// a walk of the rows.
std::vector<summary::Day> summaryDays(const QString& path, const QTimeZone& zone,
                                      std::optional<int> year);

} // namespace cli
