#include "app/pagescheme.h"

#include "app/offlineassets.h"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace app {

namespace {

void registerSecureScheme(const char* name)
{
    if (QWebEngineUrlScheme::schemeByName(name).name() == name)
        return;
    QWebEngineUrlScheme scheme(name);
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
    url_ = QUrl(
        QStringLiteral("%1://map/track-%2.html").arg(QLatin1String(pageScheme)).arg(++serial_));
    return url_;
}

void PageSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job)
{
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
