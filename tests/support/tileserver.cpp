/*
 * Answers map tile requests on the loopback address with pictures drawn at the moment they are
 * asked for. The constructor prepares a plain or TLS server, and each connection's incoming bytes
 * go to answer(), which waits for a whole header, records the request, replies and closes.
 * tilePng() computes a tile from its zoom, column and row alone, so tiles drawn separately fit
 * together and a repeated request gives the same picture. The work is driven by signals, so the
 * thread that owns the server must run its event loop for replies to go out.
 */
#include "tileserver.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpSocket>

#include <cmath>

namespace testsupport {

namespace {

// A repeatable number from 0 to 1 for a block of the made-up town.
double noise(qint64 a, qint64 b)
{
    // Unsigned arithmetic wraps on overflow, so negative block numbers work too. The two factors
    // differ so that noise(a, b) and noise(b, a) are in general different numbers.
    quint64 h = quint64(a) * 0x9E3779B97F4A7C15ULL ^ quint64(b) * 0xC2B2AE3D27D4EB4FULL;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 32;
    // Gives steps of 0.0001 from 0 to 0.9999, never 1. A test such as "< 0.3" therefore holds for
    // 3000 of the 10000 possible values.
    return double(h % 10000) / 10000.0;
}

} // namespace

// When the key or certificate cannot be made, the constructor returns early and server_ stays
// null: listening() is then false and the port in urlTemplate() is 0.
TileServer::TileServer(Scheme scheme, QObject* parent)
    : QObject(parent)
    , scheme_(scheme)
{
    if (scheme == Scheme::Https) {
        const QString key = certificate_.filePath(QStringLiteral("key.pem"));
        const QString certificate = certificate_.filePath(QStringLiteral("certificate.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                       QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                       QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"),
                       key, QStringLiteral("-out"), certificate});
        // Blocks until openssl ends, 30 seconds at most. It also gives up when the tool could not
        // be started.
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            return;
        QFile keyFile(key), certificateFile(certificate);
        if (!keyFile.open(QIODevice::ReadOnly) || !certificateFile.open(QIODevice::ReadOnly))
            return;
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        // QSsl::Ec must agree with the "ec" key asked of openssl above: a change of key type has
        // to be made in both places.
        configuration.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec));
        configuration.setLocalCertificate(QSslCertificate(certificateFile.readAll()));
        auto server = std::make_unique<QSslServer>();
        server->setSslConfiguration(configuration);
        server_ = std::move(server);
    } else {
        server_ = std::make_unique<QTcpServer>();
    }
    connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied until it
        // returns null.
        while (QTcpSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // Bytes that came before readyRead was connected give no signal of their own, so they
            // are read here.
            if (socket->bytesAvailable() > 0)
                answer(socket);
        }
    });
    // No port is named, so the system picks a free one and servers running side by side do not
    // collide. urlTemplate() reads it back.
    server_->listen(QHostAddress::LocalHost);
}

QString TileServer::urlTemplate() const
{
    return QStringLiteral("%1://127.0.0.1:%2/{z}/{x}/{y}.png")
        .arg(scheme_ == Scheme::Https ? QLatin1String("https") : QLatin1String("http"))
        .arg(server_ ? server_->serverPort() : 0);
}

// Runs each time bytes arrive, so a header split over several packets passes through here more
// than once before it gets its reply.
void TileServer::answer(QTcpSocket* socket)
{
    // The request so far is kept on the socket until its header is whole.
    QByteArray received = socket->property("received").toByteArray() + socket->readAll();
    socket->setProperty("received", received);
    const qsizetype headerEnd = received.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    // Splitting at the line feed leaves a carriage return at the end of each line, which trimmed()
    // takes off.
    const QList<QByteArray> lines = received.left(headerEnd).split('\n');
    Request request;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.path = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                   lines[i].mid(colon + 1).trimmed());
    }
    // Recorded before the path is looked at, so requests answered with 404 are listed too, and
    // before served(), so a slot on that signal finds its request here.
    requests_.append(request);

    static const QRegularExpression tile(QStringLiteral("^/(\\d+)/(\\d+)/(\\d+)\\.png$"));
    const QRegularExpressionMatch match = tile.match(QString::fromLatin1(request.path));
    QByteArray reply;
    if (first.value(0) == "GET" && match.hasMatch()) {
        const QByteArray png = tilePng(match.captured(1).toInt(), match.captured(2).toInt(),
                                       match.captured(3).toInt());
        reply = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nCache-Control: max-age=86400\r\n"
                "Content-Length: "
                + QByteArray::number(png.size()) + "\r\nConnection: close\r\n\r\n" + png;
    } else {
        reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    }
    socket->write(reply);
    // Closes only after the reply has been written out. The disconnected signal then deletes the
    // socket.
    socket->disconnectFromHost();
    emit served();
}

QByteArray TileServer::tilePng(int z, int x, int y)
{
    // Everything is drawn in world pixels of this zoom, so that neighbouring
    // tiles join and a street keeps its place from zoom to zoom.
    constexpr int size = 256;
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(QColor(0xf2, 0xef, 0xe9));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // 1 at zoom 16 and halved by each step out: at zoom 14 it is 0.25, and a block of 180 pixels
    // measures 45.
    const double scale = std::pow(2.0, z - 16); // world pixels per zoom-16 pixel
    const double left = double(x) * size, top = double(y) * size;
    painter.translate(-left, -top);

    // Blocks of 180 zoom-16 pixels (about 400 m at mid latitudes), built-up
    // or parks, drawn once they are big enough to see; woods and parks in
    // patches of six blocks; streets between the blocks, and main roads on
    // some of them.
    const double block = 180 * scale;
    // The first and last cell touching the tile, with one more on either side so that what reaches
    // over from a neighbour is drawn too. Column 3 at zoom 16 spans pixels 768 to 1024, which
    // gives blocks 3 to 6.
    const auto blocksIn = [&](double from, double length, double cell) {
        return std::pair(qint64(std::floor(from / cell)) - 1,
                         qint64(std::floor((from + length) / cell)) + 1);
    };
    const double patch = 6 * block;
    const auto [patchLeft, patchRight] = blocksIn(left, size, patch);
    const auto [patchTop, patchBottom] = blocksIn(top, size, patch);
    for (qint64 column = patchLeft; column <= patchRight; ++column) {
        for (qint64 row = patchTop; row <= patchBottom; ++row) {
            const double kind = noise(column, row);
            if (kind < 0.3) {
                const QRectF area(column * patch, row * patch, patch, patch);
                // The swapped arguments give a second number for the same patch, so its margin, 2
                // to 14 percent, does not simply follow its colour.
                const double inset = patch * (0.02 + 0.12 * noise(row, column));
                painter.setPen(Qt::NoPen);
                painter.setBrush(kind < 0.12 ? QColor(0xad, 0xd1, 0x9e) : QColor(0xcd, 0xeb, 0xb0));
                painter.drawRoundedRect(area.adjusted(inset, inset, -inset, -inset), patch * 0.15,
                                        patch * 0.15);
            }
        }
    }
    const auto [blockLeft, blockRight] = blocksIn(left, size, block);
    const auto [blockTop, blockBottom] = blocksIn(top, size, block);
    // Built-up blocks appear from zoom 14 (45 pixels); at zoom 13 a block is 22.5 pixels. The
    // streets' lower limit of 14 still lets them show there.
    if (block > 24) {
        for (qint64 column = blockLeft; column <= blockRight; ++column) {
            for (qint64 row = blockTop; row <= blockBottom; ++row) {
                if (noise(column, row) < 0.6) {
                    const QRectF area(column * block, row * block, block, block);
                    painter.fillRect(area.adjusted(block * 0.12, block * 0.12, -block * 0.12,
                                                   -block * 0.12),
                                     QColor(0xe0, 0xda, 0xd2));
                }
            }
        }
    }
    if (block > 14) {
        const double width = std::max(1.0, 7 * scale);
        painter.setPen(QPen(QColor(0xff, 0xff, 0xff), width));
        for (qint64 column = blockLeft; column <= blockRight; ++column)
            painter.drawLine(QPointF(column * block, top - 10), QPointF(column * block, top + size + 10));
        for (qint64 row = blockTop; row <= blockBottom; ++row)
            painter.drawLine(QPointF(left - 10, row * block), QPointF(left + size + 10, row * block));
    }
    painter.setPen(QPen(QColor(0xf7, 0xd4, 0x96), std::max(1.5, 12 * scale)));
    for (qint64 column = blockLeft; column <= blockRight; ++column) {
        // The fixed second argument makes the choice depend on the column alone, so a main road
        // runs unbroken through all tiles above and below.
        if (column % 4 == 0 && noise(column, 7) < 0.6)
            painter.drawLine(QPointF(column * block, top - 10), QPointF(column * block, top + size + 10));
    }
    for (qint64 row = blockTop; row <= blockBottom; ++row) {
        if (row % 4 == 0 && noise(11, row) < 0.6)
            painter.drawLine(QPointF(left - 10, row * block), QPointF(left + size + 10, row * block));
    }
    QPainterPath river;
    // Through the middle of the demo track's town, at 48.2 degrees north.
    const double latitude = 48.2 * M_PI / 180;
    // The Web Mercator height of that latitude, about 0.347 of the world's height from the top,
    // times the world's size in pixels: about 88.8 of 256 at zoom 0.
    const double base = (1 - std::log(std::tan(latitude) + 1 / std::cos(latitude)) / M_PI) / 2
                        * std::ldexp(double(size), z);
    const double period = 2600 * scale, amplitude = 500 * scale;
    // Start and step are multiples of 4, as is each tile's left edge, so neighbouring tiles
    // compute the river at the same points and its line meets at the seam. Another step could
    // break that.
    for (double px = left - 20; px <= left + size + 20; px += 4) {
        const double py = base + amplitude * std::sin(px / period * 2 * M_PI)
                          + amplitude * 0.4 * std::sin(px / period * 5.3);
        if (px == left - 20)
            river.moveTo(px, py);
        else
            river.lineTo(px, py);
    }
    // The patches may have left a green brush set, which would fill the area enclosed by the
    // river's curve.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0xaa, 0xd3, 0xdf), std::max(2.0, 60 * scale), Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(river);
    painter.end();

    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    image.save(&out, "PNG");
    return png;
}

} // namespace testsupport
