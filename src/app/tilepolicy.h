#pragma once

#include <QByteArray>
#include <QString>

class QWebEngineUrlRequestInfo;

namespace app {

// Tile servers ask the programs that use them to say who they are
// (OpenStreetMap's tile usage policy among them): every request of the map
// pages carries a User-Agent naming this program and its version, and,
// where the program has a home page (DROVANTA_HOME_PAGE at build time), tile
// requests over https a Referer naming it. Nothing else of the browser's
// requests changes: no cache-defeating headers, nothing fetched ahead of
// what the map shows.
QString mapUserAgent();
QByteArray tileReferer();

// Sets the Referer on a tile request: an image fetched over https.
void applyTilePolicy(QWebEngineUrlRequestInfo& info);

} // namespace app
