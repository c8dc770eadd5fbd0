#pragma once

#include <QString>

namespace app {

// The window's remembered choices, such as whether the speed chart is shown:
// drovanta/viewer.ini under the user's configuration folder (~/.config, or
// XDG_CONFIG_HOME). Kept apart from the credentials' file, which the window
// only reads, so that no comment written there by hand is ever lost.
QString viewerSettingsPath();

} // namespace app
