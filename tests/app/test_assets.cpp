// The shipped script library: the page's integrity digests hold for the
// shipped bytes, and only the page's own CDN addresses lead to them.
#include "app/offlineassets.h"
#include "map/templates.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

// Proves that the bundled Leaflet copy can stand in for the one on the CDN. The expected digests
// are not written down here: the first data function reads them out of the page template, and its
// test hashes the matching Qt resource against them. The second pair of methods feeds addresses to
// app::shippedAddress, where an empty result means the address is not served locally. A last check
// looks for the licence text among the same resources.
class TestAssets : public QObject {
    Q_OBJECT

private slots:
    void shippedBytesPassThePagesChecks_data();
    void shippedBytesPassThePagesChecks();
    void shippedAddresses_data();
    void shippedAddresses();
    void licenceGoesWithIt();
};

void TestAssets::shippedBytesPassThePagesChecks_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("digest");
    // Whatever tiles the page uses, it pins the same two files.
    const map::Credentials tokens[] = {{}, {QStringLiteral("pk.x"), QString()}};
    for (const map::Credentials& credentials : tokens) {
        const QString page = map::getTemplateBegin(credentials);
        // A SHA-512 digest is 64 bytes, which base64 turns into exactly 88 characters, padding
        // included. The integrity attribute has to follow the address directly, or the pair is not
        // found.
        const QRegularExpression pinned(
            QStringLiteral("(?:href|src)=\"([^\"]+)\" integrity=\"(sha512-[A-Za-z0-9+/=]{88})\""));
        int found = 0;
        for (const QRegularExpressionMatch& match : pinned.globalMatch(page)) {
            QTest::addRow("%s, %s", credentials.tileAccessToken.isEmpty() ? "no token" : "token",
                          qPrintable(match.captured(1).section(QLatin1Char('/'), -1)))
                << match.captured(1) << match.captured(2);
            ++found;
        }
        // Counted anew for each credential, so a template that lost a digest fails here instead of
        // just yielding fewer rows.
        QCOMPARE(found, 2);
    }
}

void TestAssets::shippedBytesPassThePagesChecks()
{
    QFETCH(QString, address);
    QFETCH(QString, digest);
    const QUrl local = app::shippedAddress(QUrl(address));
    QVERIFY2(!local.isEmpty(), qPrintable(address));
    // The part after /dist/ is the path below the resource folder: an address ending in
    // /dist/leaflet.js opens leaflet.js there.
    QFile shipped(QStringLiteral(":/drovanta/leaflet/") + address.section(QStringLiteral("/dist/"), 1));
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    const QByteArray sha512 =
        QCryptographicHash::hash(shipped.readAll(), QCryptographicHash::Sha512).toBase64();
    QCOMPARE(QStringLiteral("sha512-") + QString::fromLatin1(sha512), digest);
}

void TestAssets::shippedAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("shipped");
    const QString dist = QStringLiteral("https://unpkg.com/leaflet@1.7.1/dist/");
    for (const char* file : {"leaflet.js", "leaflet.css", "images/layers.png",
                             "images/layers-2x.png", "images/marker-icon.png",
                             "images/marker-icon-2x.png", "images/marker-shadow.png"})
        QTest::newRow(file) << dist + QLatin1String(file) << true;
    QTest::newRow("the polyfill, with its query")
        << "https://polyfill-fastly.io/v3/polyfill.min.js?features=default" << true;
    QTest::newRow("a file not shipped") << dist + QLatin1String("leaflet-src.js") << false;
    QTest::newRow("another version") << "https://unpkg.com/leaflet@1.7.2/dist/leaflet.js" << false;
    QTest::newRow("plain http") << "http://unpkg.com/leaflet@1.7.1/dist/leaflet.js" << false;
    QTest::newRow("another host") << "https://evil.example/leaflet@1.7.1/dist/leaflet.js" << false;
    QTest::newRow("another port") << "https://unpkg.com:8443/leaflet@1.7.1/dist/leaflet.js"
                                  << false;
    QTest::newRow("a user") << "https://me@unpkg.com/leaflet@1.7.1/dist/leaflet.js" << false;
    // Starts with the right prefix, but its three parent steps climb back to the root of the host,
    // so it must not count as shipped.
    QTest::newRow("a way out") << dist + QLatin1String("../../../etc/passwd") << false;
    QTest::newRow("a tile") << "https://tile.openstreetmap.org/13/4207/2692.png" << false;
}

// The shipped copy answers at the CDN's own host and path, so that the
// addresses the stylesheet gives relative to itself are shipped too.
void TestAssets::shippedAddresses()
{
    QFETCH(QString, address);
    QFETCH(bool, shipped);
    const QUrl requested(address);
    const QUrl local = app::shippedAddress(requested);
    QCOMPARE(!local.isEmpty(), shipped);
    // For an address that is not shipped the empty result is all there is to check; the
    // comparisons below need a real local address.
    if (!shipped)
        return;
    QCOMPARE(local.scheme(), QString::fromLatin1(app::assetScheme));
    QCOMPARE(local.host(), requested.host());
    QCOMPARE(local.path(), requested.path());
    // Matters for the polyfill row, which is asked for with a query: the path comparison above
    // ignores queries, so a leftover one would show only here.
    QVERIFY(!local.hasQuery());
}

void TestAssets::licenceGoesWithIt()
{
    // Opened from the compiled-in resources, so the test fails if the licence is dropped from the
    // resource list.
    QFile licence(QStringLiteral(":/drovanta/leaflet/LICENSE"));
    QVERIFY(licence.open(QIODevice::ReadOnly));
    const QByteArray text = licence.readAll();
    QVERIFY(text.contains("Copyright (c) 2010-2019, Vladimir Agafonkin"));
    QVERIFY(text.contains("Redistributions in binary form must reproduce"));
}

QTEST_GUILESS_MAIN(TestAssets)
#include "test_assets.moc"
