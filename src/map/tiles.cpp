/*
 * Picks one of three script templates by which credentials are set.
 */
#include "map/tiles.h"

#include "map/scripttext.h"
#include "map/templates.h"

namespace map {

QString tileLayer(const Credentials& credentials)
{
    // The attribution is HTML-escaped before it is quoted, so script hands Leaflet the escaped
    // text. scriptString() escapes @, so the second replacement cannot match inside the inserted
    // address.
    if (!credentials.tileUrl.isEmpty()) {
        // The attribution is plain text: Leaflet shows it as markup.
        return templateFile("tiles_custom.js")
            .replace(QLatin1String("@TILE_URL@"), scriptString(credentials.tileUrl))
            .replace(QLatin1String("@TILE_ATTRIBUTION@"),
                     scriptString(credentials.tileAttribution.toHtmlEscaped()));
    }
    if (!credentials.tileAccessToken.isEmpty())
        return templateFile("tiles_mapbox.js");
    return templateFile("tiles_openstreetmap.js");
}

} // namespace map
