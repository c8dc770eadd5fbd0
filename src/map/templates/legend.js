	(function (bands) {
		var legend = L.control({position: 'bottomright'});
		legend.onAdd = function () {
			var box = L.DomUtil.create('div', 'speed-legend');
			box.style.cssText = 'background: rgba(255, 255, 255, 0.9); padding: 6px 10px; border-radius: 4px;' +
				' box-shadow: 0 1px 5px rgba(0, 0, 0, 0.4); font: 12px/18px sans-serif; color: #222;';
			var rows = ['<b>Speed, @SPEED_UNIT@</b>'];
			bands.forEach(function (band, i) {
				var text = i === 0 ? 'over ' + band[0]
					: band[0] === null ? bands[i - 1][0] + ' or less'
					: band[0] + ' \u2013 ' + bands[i - 1][0];
				rows.push('<i style="display: inline-block; width: 22px; height: 5px; margin-right: 7px;' +
					' vertical-align: middle; background: ' + band[1] + '"></i>' + text);
			});
			box.innerHTML = rows.join('<br>');
			return box;
		};
		legend.addTo(mymap);
	})(@SPEED_BANDS@);
