#pragma once

// What the window test programs share besides the window itself: a folder of
// their own with a small track file of this month, the rows query the window
// runs for a range, and a main() that keeps the browser off the internet.
// Header only, since the window tests alone link the window.

#include "app/pagescheme.h"
#include "store/session.h"
#include "store/stamp.h"

#include "offlinebrowser.h"
#include "trackfile.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

namespace testsupport {

// n fixes from hh:00 of a UTC day, one a second, about 11 m apart, at speeds
// of 10 m/s. Written at once: a commit a fix costs seconds on a busy disk.
inline void addDrive(TrackFile& file, qint64& id, QDate day, int hour, int n, double lat = 52.37)
{
    const qint64 start = utcStamp(day.year(), day.month(), day.day(), hour);
    file.exec(QStringLiteral("SAVEPOINT drive"));
    for (int k = 0; k < n; ++k, ++id)
        file.add(id, start + k * 1000, 10.0, lat + k * 0.0001, 4.89);
    file.exec(QStringLiteral("RELEASE drive"));
}

// The rows query of a range as the window runs it: bounded by the rowids of
// the file's day index.
inline QString indexedRowsQuery(const QString& file, store::StampRange range)
{
    store::Session session;
    session.open(file);
    return store::rowsQuery(session.database(), range);
}

// The files of a window test program, for its test class to inherit beside
// QObject: a temporary folder, today and another day of this month, and a
// track file with fixes on both.
class WindowTestFiles {
protected:
    // Call from initTestCase: false when the folder could not be made. The
    // window's remembered choices go to a folder of the program's own.
    bool setUpFiles()
    {
        if (!dir_.isValid() || !QDir(dir_.path()).mkdir(QStringLiteral("config")))
            return false;
        qputenv("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral("config")).toLocal8Bit());
        today_ = QDate::currentDate();
        otherDay_ = QDate(today_.year(), today_.month(), today_.day() == 1 ? 2 : 1);
        return true;
    }

    QString path(const QString& name) const { return dir_.filePath(name); }

    // Fixes today (3 at 10:00) and on another day of this month (2 at 08:00).
    QString thisMonthFile()
    {
        const QString file = path(QStringLiteral("month.db"));
        if (!QFile::exists(file)) {
            TrackFile track(file);
            qint64 id = 1;
            addDrive(track, id, today_, 10, 3);
            addDrive(track, id, otherDay_, 8, 2);
        }
        return file;
    }

    QTemporaryDir dir_;
    QDate today_;
    QDate otherDay_;
};

// The browser's folders of this run (see OfflineBrowser); made by
// DROVANTA_WINDOW_TEST_MAIN before the application.
inline const OfflineBrowser& offlineBrowser()
{
    static const OfflineBrowser browser;
    return browser;
}

} // namespace testsupport

// main() of a window test program: no test reaches the internet, and the
// window's pages are served as the program serves them.
#define DROVANTA_WINDOW_TEST_MAIN(TestClass)                                                       \
    int main(int argc, char* argv[])                                                               \
    {                                                                                              \
        testsupport::offlineBrowser();                                                             \
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);                                \
        app::registerPageScheme();                                                                 \
        QApplication application(argc, argv);                                                      \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
