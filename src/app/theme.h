#pragma once

class QApplication;

namespace app {

// The viewer's slate-grey look: the Fusion style with a palette and a style
// sheet of our own, applied to the whole application.
void applyTheme(QApplication& application);

} // namespace app
