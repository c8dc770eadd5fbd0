#include "app/tilepolicy.h"

#include "app/about.h"
#include "product.h"

#include <QWebEngineUrlRequestInfo>

namespace app {

QString mapUserAgent()
{
    return QStringLiteral("drovanta-viewer/%1 (+%2) QtWebEngine/%3")
        .arg(QLatin1String(DROVANTA_VERSION), QLatin1String(homePage), QLatin1String(qVersion()));
}

QByteArray tileReferer()
{
    return QByteArray(homePage) + '/';
}

void applyTilePolicy(QWebEngineUrlRequestInfo& info)
{
    // Never to a plain http server: the browser would cancel a request that
    // sends an https address there.
    if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeImage
        && info.requestUrl().scheme() == QLatin1String("https"))
        info.setHttpHeader(QByteArrayLiteral("Referer"), tileReferer());
}

} // namespace app
