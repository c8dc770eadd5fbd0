// Long work in the window: Stop (the button beside the progress, or Escape)
// leaves the window as it was before the click, and the progress of a job
// never goes back and ends full.

#include "app/form1.h"
#include "app/worker.h"
#include "store/indexcache.h"

#include "trackfile.h"
#include "window.h"
#include "windowtest.h"
#include "yearfiles.h"

#include <QDateEdit>
#include <algorithm>
#include <QDir>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

using testsupport::addDrive;
using testsupport::TrackFile;
using testsupport::Window;

class TestWork : public QObject, testsupport::WindowTestFiles {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(setUpFiles()); }
    void stopLeavesTheWindowAsItWas_data();
    void stopLeavesTheWindowAsItWas();
    void progressNeverGoesBack();
    void oneWalkLearnsTheHistory();

private:
    // Two days of May 2019; with more, three weeks after them as well: a
    // summary long enough to read that Escape reaches it before it ends.
    QString twoDays(bool more = false)
    {
        const QString file =
            path(more ? QStringLiteral("two-days-and-more.db") : QStringLiteral("two-days.db"));
        if (!QFileInfo::exists(file)) {
            TrackFile track(file);
            qint64 id = 1;
            addDrive(track, id, QDate(2019, 5, 1), 8, 90);
            addDrive(track, id, QDate(2019, 5, 2), 10, 400);
            for (QDate day(2019, 5, 3); more && day <= QDate(2019, 5, 23); day = day.addDays(1))
                addDrive(track, id, day, 6, 20000);
        }
        return file;
    }
};

void TestWork::stopLeavesTheWindowAsItWas_data()
{
    QTest::addColumn<QString>("ask");
    QTest::addColumn<bool>("escape"); // else the Stop button
    QTest::newRow("a range, Escape") << "range" << true;
    QTest::newRow("a day of the calendar, Stop") << "day" << false;
    QTest::newRow("the summary, Escape") << "summary" << true;
}

// The work is stopped before it could land: heading, figures, map and the
// view in front stay as they were; the next click draws as ever.
void TestWork::stopLeavesTheWindowAsItWas()
{
    QFETCH(QString, ask);
    QFETCH(bool, escape);
    Window w;
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    w.open(twoDays(ask == "summary"));
    w.calendar()->setSelectedDate(QDate(2019, 5, 1));
    w.settle();
    const QString heading = w.label("lblMapDate")->text();
    const QString stats = w.stats();
    QCOMPARE(heading, QStringLiteral("01 May 2019"));

    if (ask == "range") {
        w.get<QDateEdit>("dateTo")->setDate(QDate(2019, 5, 2));
        w.get<QDateEdit>("dateFrom")->setDate(QDate(2019, 5, 2));
        w.button("btnViewDates")->click();
    } else if (ask == "day") {
        w.calendar()->setSelectedDate(QDate(2019, 5, 2));
    } else {
        w.button("btnSummary")->click();
    }
    QVERIFY(w.form->busy());
    if (escape)
        QTest::keyClick(w.form.get(), Qt::Key_Escape);
    else
        emit w.button("btnStop")->clicked();
    w.settle();
    QCOMPARE(w.label("lblMapDate")->text(), heading);
    QCOMPARE(w.stats(), stats);
    QVERIFY(!w.button("btnSummary")->isChecked());
    QVERIFY(w.browser()->isVisible());

    // Asked again, it is done.
    w.calendar()->setSelectedDate(QDate(2019, 5, 1));
    w.settle();
    w.calendar()->setSelectedDate(QDate(2019, 5, 2));
    w.settle();
    QCOMPARE(w.label("lblMapDate")->text(), QStringLiteral("02 May 2019"));
    QVERIFY2(w.stats() != stats, qPrintable(stats + " / " + w.stats()));
}

// The walk of a folder's history after opening (that Everywhere and the
// summary take their maps and days from) walks each file in turn: one total,
// known before the walk, never going back, ending full.
void TestWork::progressNeverGoesBack()
{
    const QString folder = path(QStringLiteral("years"));
    QVERIFY(QDir().mkpath(folder));
    const std::vector<testsupport::HistoryFix> fixes = testsupport::yearsOfDriving(2019, 2021);
    QCOMPARE(testsupport::writeYearFiles(folder, fixes).size(), 3);
    Window w;
    w.form->show();
    auto* worker = w.form->findChild<app::Worker*>();
    QVERIFY(worker);
    QSignalSpy progress(worker, &app::Worker::progress);
    w.form->dialogs.askOpenFolder = [folder](QWidget*, const QString&) { return folder; };
    w.button("btnOpenFolder")->click();
    w.settle();
    QVERIFY(w.form->databaseMode());
    w.button("btnEverywhere")->click();
    w.settle();
    QVERIFY(w.label("lblMapDate")->text().startsWith(QStringLiteral("Everywhere: ")));

    // The walk of the whole history, told against the history's rows: a
    // walk that gave way to a day asked for meanwhile starts again, and the
    // one that ends counts on from nothing to everything, never back.
    std::vector<qint64> walk;
    for (const QList<QVariant>& told : progress) {
        if (told.at(1).toLongLong() != qint64(fixes.size()))
            continue;
        if (!walk.empty() && told.at(0).toLongLong() < walk.back())
            walk.clear();
        walk.push_back(told.at(0).toLongLong());
    }
    QVERIFY(!walk.empty());
    QVERIFY(std::is_sorted(walk.begin(), walk.end()));
    QCOMPARE(walk.back(), qint64(fixes.size()));
}

// A folder opened is learnt by one walk of each file: the summary and
// Everywhere asked for while that walk runs finish it rather than walk
// again, and take the days, the places and the cells it kept.
void TestWork::oneWalkLearnsTheHistory()
{
    const QString folder = path(QStringLiteral("learnt"));
    QVERIFY(QDir().mkpath(folder));
    const QStringList files =
        testsupport::writeYearFiles(folder, testsupport::yearsOfDriving(2019, 2021));
    QCOMPARE(files.size(), 3);
    // The cache the viewer keeps as it does for a user.
    store::IndexCache::setFolder(path(QStringLiteral("cache")));
    const auto cleanup = qScopeGuard([] { store::IndexCache::setFolder({}); });
    Window w;
    w.form->show();
    w.form->dialogs.askOpenFolder = [folder](QWidget*, const QString&) { return folder; };
    w.button("btnOpenFolder")->click();
    // At once, while the history is learnt in the background.
    w.button("btnSummary")->click();
    w.settle();
    w.button("btnEverywhere")->click();
    w.settle();
    QVERIFY(w.label("lblMapDate")->text().startsWith(QStringLiteral("Everywhere: ")));
    for (const QString& file : files) {
        const QString name = QDir::toNativeSeparators(file);
        QCOMPARE(w.logCountStartingWith(QStringLiteral("History map of %1: kept in the cache")
                                            .arg(name)),
                 1);
    }
    // The summary asked before the opening ended is asked again once it
    // has: the days the walk kept, at most the first day of each later file
    // read again.
    const QStringList said = w.log.filter(QStringLiteral("Days of the summary: "));
    QVERIFY(!said.isEmpty());
    const QRegularExpressionMatch days =
        QRegularExpression(QStringLiteral("(\\d+) from the cache, (\\d+) read")).match(said.last());
    QVERIFY2(days.hasMatch() && days.captured(1).toInt() > 0 && days.captured(2).toInt() <= 2,
             qPrintable(said.last()));
}

DROVANTA_WINDOW_TEST_MAIN(TestWork)

#include "test_app_work.moc"
