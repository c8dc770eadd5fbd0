// Placeholder until the KML export is built.
#include "export/kml.h"

namespace kml {

QString buildLineKML(double, double) { return {}; }
Document buildDocument(const store::Database&, store::StampRange, const Log&) { return {}; }
QString defaultFileName(QDate) { return {}; }

} // namespace kml
