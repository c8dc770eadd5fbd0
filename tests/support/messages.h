#pragma once

#include <QString>

namespace testsupport {

// The user's message for a range without fixes, as the tests expect to see
// it (written out here, not taken from the program, so a change shows).
inline const QString noTrack = QStringLiteral("No track. Please choose another date.");

} // namespace testsupport
