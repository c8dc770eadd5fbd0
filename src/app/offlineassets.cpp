#include "app/offlineassets.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QWebEngineUrlRequestJob>

namespace app {

namespace {

struct Asset {
    const char* address; // as the page asks for it, without a query
    const char* file;    // in the shipped folder; nullptr: an empty script
    const char* type;
};

// The polyfill script of the second page fills gaps of old browsers that this
// one does not have: it is answered with an empty script, so nothing waits on
// the network for it.
constexpr Asset assets[] = {
    {"https://unpkg.com/leaflet@1.7.1/dist/leaflet.js", "leaflet.js", "application/javascript"},
    {"https://unpkg.com/leaflet@1.7.1/dist/leaflet.css", "leaflet.css", "text/css"},
    {"https://unpkg.com/leaflet@1.7.1/dist/images/layers.png", "images/layers.png", "image/png"},
    {"https://unpkg.com/leaflet@1.7.1/dist/images/layers-2x.png", "images/layers-2x.png",
     "image/png"},
    {"https://unpkg.com/leaflet@1.7.1/dist/images/marker-icon.png", "images/marker-icon.png",
     "image/png"},
    {"https://unpkg.com/leaflet@1.7.1/dist/images/marker-icon-2x.png", "images/marker-icon-2x.png",
     "image/png"},
    {"https://unpkg.com/leaflet@1.7.1/dist/images/marker-shadow.png", "images/marker-shadow.png",
     "image/png"},
    {"https://polyfill-fastly.io/v3/polyfill.min.js", nullptr, "application/javascript"},
};

// The shipped asset at an address, whatever its scheme: the local
// addresses are the CDN's with the scheme changed, so that the addresses
// the stylesheet gives relative to its own (its images) lead to shipped
// files too.
const Asset* assetAt(const QUrl& url)
{
    const QString address = QStringLiteral("https://") + url.host(QUrl::FullyEncoded)
                            + url.path(QUrl::FullyEncoded);
    for (const Asset& asset : assets) {
        if (address == QLatin1String(asset.address))
            return &asset;
    }
    return nullptr;
}

} // namespace

QUrl shippedAddress(const QUrl& requested)
{
    if (requested.scheme() != QLatin1String("https") || requested.port() != -1
        || !requested.userInfo().isEmpty() || !assetAt(requested))
        return {};
    QUrl local;
    local.setScheme(QLatin1String(assetScheme));
    local.setHost(requested.host());
    local.setPath(requested.path(QUrl::FullyEncoded), QUrl::StrictMode);
    return local;
}

ShippedAssets::ShippedAssets(QObject* parent, QString folder)
    : QWebEngineUrlSchemeHandler(parent)
    , folder_(std::move(folder))
{
}

void ShippedAssets::requestStarted(QWebEngineUrlRequestJob* job)
{
    const QUrl url = job->requestUrl();
    const Asset* asset = url.scheme() == QLatin1String(assetScheme) ? assetAt(url) : nullptr;
    if (!asset || job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    QByteArray bytes;
    if (asset->file) {
        QFile file(QDir(folder_).filePath(QLatin1String(asset->file)));
        if (!file.open(QIODevice::ReadOnly)) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        bytes = file.readAll();
    }
    auto* buffer = new QBuffer(job);
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    job->reply(asset->type, buffer);
}

} // namespace app
