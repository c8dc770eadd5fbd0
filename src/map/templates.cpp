#include "map/templates.h"

#include "map/tiles.h"

#include <QFile>
#include <QUrl>

namespace map {

// A file as stored (one line per text line, whatever line ends the checkout
// gave the file), handed out with CR LF between its lines and none after the
// last.
QString templateFile(const char* name)
{
    QFile file(QStringLiteral(":/drovanta/map/templates/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("The page template %s is not compiled into the program.", name);
    QString text = QString::fromUtf8(file.readAll());
    text.remove(QLatin1Char('\r'));
    while (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text;
}

namespace {

// Everything but letters, digits and "-._~" becomes %XX (UTF-8 bytes), so a
// value can close neither the address, nor the quoted attribute or script
// string around it, nor the element; Leaflet's {z}-style fields are escaped too.
QString encoded(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

QString getTemplateOSM(bool isStart, const Credentials& credentials)
{
    if (!isStart)
        return templateFile("osm_after.html");
    return templateFile("osm_before.html")
        .replace(QLatin1String("@TILE_LAYER@"), tileLayer(credentials))
        .replace(QLatin1String("@TILE_ACCESS_TOKEN@"), encoded(credentials.tileAccessToken));
}

QString getTemplateGoogle(bool isStart, const Credentials& credentials)
{
    if (!isStart)
        return templateFile("google_after.html");
    return templateFile("google_before.html")
        .replace(QLatin1String("@MAPS_API_KEY@"), encoded(credentials.mapsApiKey));
}

QString getTemplateBegin(const Credentials& credentials)
{
    return getTemplateOSM(true, credentials);
}

QString getTemplateEnd(const Credentials& credentials)
{
    return getTemplateOSM(false, credentials);
}

} // namespace map
