/*
 * Joins Qt's per-user configuration folder and a fixed relative file name.
 */
#include "app/settings.h"

#include <QStandardPaths>

namespace app {

QString viewerSettingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/drovanta/viewer.ini");
}

} // namespace app
