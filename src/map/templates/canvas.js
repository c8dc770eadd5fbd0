	// Every line that follows goes to one canvas rather than an SVG element of its own,
	// and the lines of one colour make one layer: a year of segments is then a few
	// layers rather than tens of thousands, built, drawn and panned at once. Each line
	// runs from a fix back to the one before it: a line whose earlier end is where the
	// last one of its colour reached extends that one's run, so a stretch of one
	// colour is one run of points, projected and stroked once.
	mymap.options.renderer = L.canvas({padding: 0.5});
	var drovantaLines = {}, drovantaRuns = {};
	function addLine(lat1, lon1, lat2, lon2, color) {
		var run = drovantaRuns[color];
		if (run && run[run.length - 1][0] === lat2 && run[run.length - 1][1] === lon2) {
			run.push([lat1, lon1]);
			return;
		}
		run = drovantaRuns[color] = [[lat2, lon2], [lat1, lon1]];
		(drovantaLines[color] = drovantaLines[color] || []).push(run);
	}
	// The lines end with the map centred on the last fix: their layers go to the map first.
	function moveToLocation(lat, lon) {
		for (var color in drovantaLines)
			L.polyline(drovantaLines[color], {color: color}).addTo(mymap);
		drovantaLines = {};
		drovantaRuns = {};
		mymap.setView([lat, lon], 13);
	}
