#include "app/aboutpage.h"

#include "product.h"
#include "store/database.h"

namespace app {

QString programVersion()
{
    return QStringLiteral(DROVANTA_VERSION);
}

QString aboutText()
{
    return QStringLiteral("<p style='font-size:15px'><b>Drovanta GPS tracks viewer</b></p>"
                          "<p>Version %1</p>"
                          "<p>Qt %2<br>SQLite %3</p>"
                          "<p><b>Map</b><br>"
                          "Drawn with <a href='https://leafletjs.com'>Leaflet</a>, "
                          "\u00a9 Volodymyr Agafonkin, under the BSD 2-Clause License.</p>"
                          "<p>Map data \u00a9 <a href='https://www.openstreetmap.org/copyright'>"
                          "OpenStreetMap contributors</a>, under the Open Database License (ODbL). "
                          "The map's corner names the tile service in use.</p>")
        .arg(programVersion().toHtmlEscaped(), QString::fromLatin1(qVersion()).toHtmlEscaped(),
             store::sqliteVersion().toHtmlEscaped());
}

} // namespace app
