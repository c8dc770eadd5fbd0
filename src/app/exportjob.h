#pragma once

#include "app/worker.h"
#include "export/exportfile.h"
#include "export/kml.h"
#include "places/places.h"

#include <QByteArray>
#include <QString>
#include <QTimeZone>

namespace app {

struct ExportOutcome : JobOutcome {
    kml::Document document; // bytes only when it is not written here
    bool saved = false;
};

// Reads range and writes it to target, as GPX, KML or the trips' mileage
// log (clock times in zone, the ends of the trips named after places); with
// no target, reads the KML document only.
void exportJob(const JobContext& job, store::StampRange range, const QString& target,
               exports::Format format, const QTimeZone& zone,
               const std::vector<places::Place>& places, ExportOutcome& outcome);

} // namespace app
