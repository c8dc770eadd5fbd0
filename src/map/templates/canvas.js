	// Every line that follows goes to one canvas rather than an SVG element of its own,
	// and the lines of one colour make one layer: a year of segments is then a few
	// layers rather than tens of thousands, built, drawn and panned at once.
	mymap.options.renderer = L.canvas({padding: 0.5});
	var drovantaLines = {};
	function addLine(lat1, lon1, lat2, lon2, color) {
		(drovantaLines[color] = drovantaLines[color] || []).push([[lat1, lon1], [lat2, lon2]]);
	}
	// The lines end with the map centred on the last fix: their layers go to the map first.
	function moveToLocation(lat, lon) {
		for (var color in drovantaLines)
			L.polyline(drovantaLines[color], {color: color}).addTo(mymap);
		drovantaLines = {};
		mymap.setView([lat, lon], 13);
	}
