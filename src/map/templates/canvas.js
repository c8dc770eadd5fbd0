	// Every line that follows goes to one canvas rather than an SVG element of its own.
	mymap.options.renderer = L.canvas({padding: 0.5});