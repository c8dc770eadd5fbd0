#pragma once

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

namespace testsupport {

// For window tests. Create before the QApplication:
// - the browser never reaches the internet: every request it would send out
//   goes to a proxy that is not there, except those to the loopback address
//   where the tests' own servers listen (TileServer, whose certificates of
//   its own making are accepted);
// - the map's cache and storage folders are the run's own, in a temporary
//   folder, so no run sees another's tiles or leaves its own behind.
class OfflineBrowser {
public:
    OfflineBrowser()
    {
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        flags += " --proxy-server=http://127.0.0.1:9 --ignore-certificate-errors";
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
        qputenv("XDG_CACHE_HOME", QFile::encodeName(folders_.filePath(QStringLiteral("cache"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(folders_.filePath(QStringLiteral("data"))));
    }
    QString path() const { return folders_.path(); }

private:
    QTemporaryDir folders_;
};

} // namespace testsupport
