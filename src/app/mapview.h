#pragma once

#include <functional>

class QEvent;
class QWebEngineView;
class QWidget;

namespace app {

class PageSchemeHandler;

// The map area of the window: a web view with the map's profile
// (mapprofile.h: pages stay in memory, tiles are cached on disk), the
// scheme handler that serves the drawn pages, a note over a page whose
// script library could not be reached, and drag and drop events passed on
// (a browser would open a dropped file as a page), so a file dropped on the
// map opens as anywhere else on the window.
struct MapView {
    QWebEngineView* view = nullptr;
    PageSchemeHandler* pages = nullptr;
};

// Creates the view as a child of parent; the profile and the handler belong
// to window. forwardDrops gets every drag and drop event aimed at the map.
MapView createMapView(QWidget* parent, QWidget* window,
                      std::function<void(QEvent*)> forwardDrops);

} // namespace app
