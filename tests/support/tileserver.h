#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTemporaryDir>

#include <memory>

namespace testsupport {

// A tiny XYZ tile server on the loopback address for window tests and the
// README's pictures: it draws its PNG tiles itself (a made-up town of
// streets, parks and a river, the same wherever the map is), and keeps what
// each request asked for and the headers it came with. Over https it shows a
// certificate of its own making (the openssl command line tool makes it),
// which only a browser told to ignore certificate errors accepts
// (OfflineBrowser does).
class TileServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray path;
        QMap<QByteArray, QByteArray> headers; // names in lower case
    };

    enum class Scheme { Http, Https };
    explicit TileServer(Scheme scheme = Scheme::Http, QObject* parent = nullptr);
    bool listening() const { return server_ && server_->isListening(); }
    // "http://127.0.0.1:PORT/{z}/{x}/{y}.png", or https
    QString urlTemplate() const;
    const QList<Request>& requests() const { return requests_; }

    // One tile as the server draws it.
    static QByteArray tilePng(int z, int x, int y);

signals:
    void served();

private:
    void answer(class QTcpSocket* socket);

    Scheme scheme_;
    QTemporaryDir certificate_;
    std::unique_ptr<QTcpServer> server_;
    QList<Request> requests_;
};

} // namespace testsupport
