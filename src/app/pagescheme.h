#pragma once

#include <QByteArray>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

#include "historymap/grid.h"

#include <memory>

namespace app {

// Map pages reach the browser from memory through this scheme: a page of
// several megabytes is too big for QWebEngineView::setHtml, and writing it
// to a temporary file would leave the track on disk.
inline constexpr char pageScheme[] = "drovanta";

// Must run before the QApplication is created; registers assetScheme too. The
// scheme is secure and CORS-enabled so the page may load its https scripts
// (with their integrity checks) and tiles.
void registerPageScheme();

// Serves the latest published page, the tiles of its density layer, and
// nothing else; and hears the page's "when was I here?" (a right click on
// the map asks for pick?lat=…&lon=…).
class PageSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    // Keeps html and gives the address that loads it. Each page gets an
    // address of its own, so a late request for an earlier page is refused
    // rather than answered with the wrong track.
    QUrl publish(const QByteArray& html);
    // Keeps grid for the tiles of the next page's density layer and gives
    // their address, with {z}, {x} and {y} for Leaflet; tiles of a grid
    // before are refused.
    QString publishDensity(std::shared_ptr<const historymap::Grid> grid);

    void requestStarted(QWebEngineUrlRequestJob* job) override;

signals:
    void placePicked(double latitude, double longitude);

private:
    void replyTile(QWebEngineUrlRequestJob* job, const QStringList& parts);

    QByteArray html_;
    QUrl url_;
    quint64 serial_ = 0;
    std::shared_ptr<const historymap::Grid> density_;
    QString densityName_; // "density-N"
};

} // namespace app
