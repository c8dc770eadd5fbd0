	(function () {
		var drawn = L.latLngBounds([]);
		mymap.eachLayer(function (layer) {
			if (layer instanceof L.Polyline)
				drawn.extend(layer.getBounds());
			else if (layer instanceof L.CircleMarker)
				drawn.extend(layer.getLatLng());
		});
		if (drawn.isValid())
			mymap.fitBounds(drawn, {padding: [24, 24], maxZoom: 17, animate: false});
	})();
