	[[@START@, '#1565c0', @START_LABEL@], [@END@, '#6a1b9a', @END_LABEL@]].forEach(function (end) {
		L.circleMarker(end[0], {radius: 7, color: '#ffffff', weight: 2, fillColor: end[1], fillOpacity: 1})
			.bindTooltip(end[2], {direction: 'top', offset: [0, -7]})
			.addTo(mymap);
	});
