	// Everywhere the car has been: the fixes counted in small cells, drawn as tiles
	// over the map, from pale blue for a cell passed once to red for the most visited.
	L.tileLayer('@DENSITY_TILES@', {maxZoom: 19, opacity: 0.9, attribution: 'Drovanta'}).addTo(mymap);
	mymap.fitBounds([[@SOUTH@, @WEST@], [@NORTH@, @EAST@]], {padding: [24, 24], maxZoom: 15, animate: false});
	(function () {
		var legend = L.control({position: 'bottomright'});
		legend.onAdd = function () {
			var box = L.DomUtil.create('div');
			box.style.cssText = 'background: rgba(255,255,255,0.85); padding: 4px 8px; font: 12px sans-serif; border-radius: 4px';
			box.innerHTML = 'fewer <span style="display: inline-block; width: 90px; height: 10px; vertical-align: middle; ' +
				'background: linear-gradient(to right, #4c8fd6, #35c0c0, #f2d024, #e8551c, #b0001c)"></span> more fixes';
			return box;
		};
		legend.addTo(mymap);
	})();
