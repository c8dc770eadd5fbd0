#pragma once

#include <QDate>

#include <cstdint>
#include <functional>

// A made-up but plausible year of driving, as the phone app would record it:
// one fix a second while a trip runs, commutes and errands around one town,
// waiting at lights, arterial roads and motorway stretches, the car parked
// (no fixes) between trips. The same plan always gives the same fixes.
namespace demo {

struct Fix {
    qint64 id = 0;
    int battery = 0;
    qint64 stamp = 0; // milliseconds since the epoch, UTC
    double speedMS = 0;
    double latitude = 0;
    double longitude = 0;
    double altitude = 0;
    double accuracy = 0; // metres; the viewer never reads it
};

struct Plan {
    qint64 fixes = 1000000;
    QDate end;               // the last day that holds fixes
    bool continuous = false; // one fix every second, ending at the end day's 23:59:59
};

// How many fixes the twelve months ending on end can hold (the days with
// trips, each with room for pauses); more make the plan impossible.
qint64 capacity(QDate end);

// Calls sink for every fix, in id order (ids from 1) with stamps increasing.
// The first day is the day after the same date a year before end.
void generate(const Plan& plan, const std::function<void(const Fix&)>& sink);

} // namespace demo
