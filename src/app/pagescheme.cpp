/*
 * Answers the browser's requests for the map page and its density tiles from memory. publish() and
 * publishDensity() each replace what is held and return a fresh address; the density address is
 * needed first, as the page's html has to contain it. requestStarted() tries a request as a tile,
 * then as a picked place, then as the current page, and refuses the rest.
 */
#include "app/pagescheme.h"

#include "app/densitytiles.h"
#include "app/offlineassets.h"

#include <QBuffer>
#include <QUrlQuery>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <cmath>

namespace app {

namespace {

void registerSecureScheme(const char* name)
{
    // An unknown name gives a scheme with an empty name, so only a registered one returns here.
    if (QWebEngineUrlScheme::schemeByName(name).name() == name)
        return;
    QWebEngineUrlScheme scheme(name);
    // With this syntax the addresses have a host and no port, which lets requestStarted() compare
    // url.host() with "map".
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

} // namespace

void registerPageScheme()
{
    registerSecureScheme(pageScheme);
    // Every page loads the shipped script library through its own scheme.
    registerSecureScheme(assetScheme);
}

QUrl PageSchemeHandler::publish(const QByteArray& html)
{
    html_ = html;
    // Pages and grids share the counter: a grid published first is density-1 and its page track-2.
    url_ = QUrl(
        QStringLiteral("%1://map/track-%2.html").arg(QLatin1String(pageScheme)).arg(++serial_));
    return url_;
}

QString PageSchemeHandler::publishDensity(std::shared_ptr<const historymap::Grid> grid)
{
    density_ = std::move(grid);
    densityName_ = QStringLiteral("density-%1").arg(++serial_);
    return QStringLiteral("%1://map/%2/{z}/{x}/{y}.png")
        .arg(QLatin1String(pageScheme), densityName_);
}

void PageSchemeHandler::replyTile(QWebEngineUrlRequestJob* job, const QStringList& parts)
{
    // "", "density-N", z, x, "y.png"
    bool okZ = false, okX = false, okY = false;
    // "/density-3/5/17/11.png" gives zoom 5 and x 17, and chopping ".png" leaves y as 11.
    QString last = parts.value(4);
    if (!last.endsWith(QLatin1String(".png"))) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    last.chop(4);
    const int zoom = parts.value(2).toInt(&okZ);
    const uint x = parts.value(3).toUInt(&okX);
    const uint y = last.toUInt(&okY);
    if (!okZ || !okX || !okY || zoom < 0 || zoom > 24 || !density_) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The job is the buffer's parent, so the data lasts until the job is deleted.
    auto* buffer = new QBuffer(job);
    buffer->setData(densityTilePng(*density_, zoom, x, y));
    buffer->open(QIODevice::ReadOnly);
    job->reply(QByteArrayLiteral("image/png"), buffer);
}

void PageSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job)
{
    const QUrl url = job->requestUrl();
    const QStringList parts = url.path().split(QLatin1Char('/'));
    // A tile of an earlier grid fails the name test and ends in the refusal at the bottom.
    if (job->requestMethod() == "GET" && url.host() == QLatin1String("map") && parts.size() == 5
        && !densityName_.isEmpty() && parts[1] == densityName_) {
        replyTile(job, parts);
        return;
    }
    if (url.host() == QLatin1String("map") && url.path() == QLatin1String("/pick")) {
        const QUrlQuery query(url);
        bool okLatitude = false, okLongitude = false;
        const double latitude = query.queryItemValue(QStringLiteral("lat")).toDouble(&okLatitude);
        const double longitude = query.queryItemValue(QStringLiteral("lon")).toDouble(&okLongitude);
        auto* buffer = new QBuffer(job);
        buffer->open(QIODevice::ReadOnly);
        // The empty answer goes out before the signal, so a slow slot does not keep the request
        // waiting.
        job->reply(QByteArrayLiteral("text/plain"), buffer);
        // A missing or unreadable number, a latitude of 95 or a NaN is answered all the same but
        // sends no signal.
        if (okLatitude && okLongitude && std::abs(latitude) <= 90 && std::abs(longitude) <= 180)
            emit placePicked(latitude, longitude);
        return;
    }
    if (job->requestMethod() != "GET" || job->requestUrl() != url_) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The buffer shares the page's bytes (no copy) and lives as long as the job.
    auto* buffer = new QBuffer(job);
    buffer->setData(html_);
    buffer->open(QIODevice::ReadOnly);
    job->reply(QByteArrayLiteral("text/html"), buffer);
}

} // namespace app
