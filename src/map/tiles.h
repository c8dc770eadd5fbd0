#pragma once

#include "map/credentials.h"

#include <QString>

namespace map {

// The statement of the page that adds its tile layer. A tile address of the
// settings goes first; else, with a token, the token's service, its field
// @TILE_ACCESS_TOKEN@ still to be filled; else OpenStreetMap's standard
// tiles, which need no token.
QString tileLayer(const Credentials& credentials);

} // namespace map
