// Placeholder until the map page is built.
#include "map/page.h"

namespace map {

Credentials Credentials::load() { return {}; }
QString getTemplateOSM(bool, const Credentials&) { return {}; }
QString getTemplateGoogle(bool, const Credentials&) { return {}; }
QString getTemplateBegin(const Credentials&) { return {}; }
QString getTemplateEnd(const Credentials&) { return {}; }
int getOptimizeCounter(int) { return 5; }
QString buildLineHTML(double, double, double, double, double, bool) { return {}; }
Drawing drawTrack(const store::FixRows&, const DrawOptions&, const Credentials&, const Log&) { return {}; }
QString statsLabel(const TripStats&, const QLocale&) { return {}; }

} // namespace map
