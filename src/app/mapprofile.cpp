/*
 * Builds the web profile that decides how the map's requests are answered and where they are
 * cached. Whoever holds the lock file gets the disk profile, and otherwise an in-memory one is
 * made. Both get the same user agent, interceptor and asset handler, which work as a pair: the
 * interceptor redirects known library addresses to assetScheme, and the handler serves them.
 */
#include "app/mapprofile.h"

#include "app/offlineassets.h"
#include "app/tilepolicy.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>

#include <memory>

namespace app {

namespace {

class MapRequests : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        if (const QUrl shipped = shippedAddress(info.requestUrl()); !shipped.isEmpty()) {
            info.redirect(shipped);
            return;
        }
        applyTilePolicy(info);
    }
};

// Holds the cache folder's lock for as long as the profile lives.
class CacheLock : public QObject {
public:
    CacheLock(const QString& path, QObject* parent)
        : QObject(parent)
        , lock_(path)
    {
        // Zero stops a lock from expiring by age, so a long session keeps its hold on the folder.
        lock_.setStaleLockTime(0);
    }
    bool tryLock() { return lock_.tryLock(0); }

private:
    QLockFile lock_;
};

} // namespace

QWebEngineProfile* makeMapProfile(QObject* parent)
{
    const QString cache =
        QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/map");
    // The lock file needs this folder: if it can't be made, tryLock() fails and the in-memory
    // profile is used.
    QDir().mkpath(cache);
    auto lock = std::make_unique<CacheLock>(cache + QStringLiteral("/in-use.lock"), nullptr);
    QWebEngineProfile* profile = nullptr;
    if (lock->tryLock()) {
        profile = new QWebEngineProfile(QStringLiteral("map"), parent);
        profile->setCachePath(cache);
        profile->setPersistentStoragePath(
            QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
            + QStringLiteral("/map"));
        profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
        // 200 * 1024 * 1024 = 209715200 fits an int.
        profile->setHttpCacheMaximumSize(int(tileCacheBytes));
        profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        // As the profile's child, the lock is freed only after the profile's own destructor has
        // run.
        lock.release()->setParent(profile);
    } else {
        profile = new QWebEngineProfile(parent);
    }
    profile->setHttpUserAgent(mapUserAgent());
    profile->setUrlRequestInterceptor(new MapRequests(profile));
    profile->installUrlSchemeHandler(assetScheme, new ShippedAssets(profile));
    return profile;
}

} // namespace app
