	L.control.scale({imperial: false}).addTo(mymap);
