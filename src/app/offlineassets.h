#pragma once

#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

namespace app {

// The script library the map pages load from a public CDN is shipped with
// the program (Leaflet 1.7.1, byte for byte the CDN's files). Requests for
// those addresses are redirected into this scheme and answered from the
// shipped copy, so the map draws without a network while the page keeps its
// addresses and integrity digests: the browser checks the shipped bytes.
// The browser only accepts such an answer to the page's CORS requests from a
// scheme registered secure and CORS-enabled before the application starts
// (registerPageScheme registers it).
inline constexpr char assetScheme[] = "drovanta-assets";

// The shipped copy of a page request, as an address of assetScheme, or an
// empty address when nothing is shipped for it.
QUrl shippedAddress(const QUrl& requested);

// Answers assetScheme from a folder holding the shipped files (by default
// the copy compiled into the program).
class ShippedAssets : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    explicit ShippedAssets(QObject* parent = nullptr,
                           QString folder = QStringLiteral(":/drovanta/leaflet"));

    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    QString folder_;
};

} // namespace app
