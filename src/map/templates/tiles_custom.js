	L.tileLayer(@TILE_URL@, {
		maxZoom: 19,
		attribution: @TILE_ATTRIBUTION@
	}).addTo(mymap);
