#include "app/tilepolicy.h"

#include "product.h"

#include <QWebEngineUrlRequestInfo>

namespace app {

QString mapUserAgent()
{
    // Names the program and its version, as tile servers ask; its home page
    // only when it has a real one.
    const QLatin1String home(DROVANTA_HOME_PAGE);
    return QStringLiteral("drovanta-viewer/%1%2 QtWebEngine/%3")
        .arg(QLatin1String(DROVANTA_VERSION),
             home.isEmpty() ? QString() : QStringLiteral(" (+%1)").arg(home),
             QLatin1String(qVersion()));
}

QByteArray tileReferer()
{
    const QByteArray home(DROVANTA_HOME_PAGE);
    return home.isEmpty() ? QByteArray() : home + '/';
}

void applyTilePolicy(QWebEngineUrlRequestInfo& info)
{
    // Never to a plain http server: the browser would cancel a request that
    // sends an https address there.
    const QByteArray referer = tileReferer();
    if (!referer.isEmpty() && info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeImage
        && info.requestUrl().scheme() == QLatin1String("https"))
        info.setHttpHeader(QByteArrayLiteral("Referer"), referer);
}

} // namespace app
