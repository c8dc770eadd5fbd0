#pragma once

#include <QByteArray>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

namespace app {

// Map pages reach the browser from memory through this scheme: a page of
// several megabytes is too big for QWebEngineView::setHtml, and writing it
// to a temporary file would leave the track on disk.
inline constexpr char pageScheme[] = "drovanta";

// Must run before the QApplication is created; registers assetScheme too. The
// scheme is secure and CORS-enabled so the page may load its https scripts
// (with their integrity checks) and tiles.
void registerPageScheme();

// Serves the latest published page, and nothing else.
class PageSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    // Keeps html and gives the address that loads it. Each page gets an
    // address of its own, so a late request for an earlier page is refused
    // rather than answered with the wrong track.
    QUrl publish(const QByteArray& html);

    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    QByteArray html_;
    QUrl url_;
    quint64 serial_ = 0;
};

} // namespace app
