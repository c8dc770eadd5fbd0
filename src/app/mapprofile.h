#pragma once

class QObject;
class QWebEngineProfile;

namespace app {

// The browser profile of the map: the shipped script library answers the
// page's CDN addresses (offlineassets.h), requests say who asks
// (tilepolicy.h), and tiles are kept in a disk HTTP cache of about
// tileCacheBytes under the user's cache folder, so tiles seen once come back
// without the network while their servers' expiry allows. Pages come from
// memory through their own scheme and never reach that cache, nor any other
// file; cookies are not kept.
//
// A second viewer running at the same time gets a cache in memory instead:
// one cache folder is never shared by two processes.
inline constexpr long long tileCacheBytes = 200LL * 1024 * 1024;

QWebEngineProfile* makeMapProfile(QObject* parent);

} // namespace app
