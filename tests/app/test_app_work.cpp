// Long work in the window: Stop (the button beside the progress, or Escape)
// leaves the window as it was before the click, and the progress of a job
// never goes back and ends full.

#include "app/form1.h"
#include "app/worker.h"

#include "trackfile.h"
#include "window.h"
#include "windowtest.h"
#include "yearfiles.h"

#include <QDateEdit>
#include <QDir>
#include <QPushButton>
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

private:
    QString twoDays()
    {
        const QString file = path(QStringLiteral("two-days.db"));
        if (!QFileInfo::exists(file)) {
            TrackFile track(file);
            qint64 id = 1;
            addDrive(track, id, QDate(2019, 5, 1), 8, 90);
            addDrive(track, id, QDate(2019, 5, 2), 10, 400);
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
    w.open(twoDays());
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

// Everywhere of a folder walks each file in turn: one total, known before
// the walk, never going back, ending full.
void TestWork::progressNeverGoesBack()
{
    const QString folder = path(QStringLiteral("years"));
    QVERIFY(QDir().mkpath(folder));
    const std::vector<testsupport::HistoryFix> fixes = testsupport::yearsOfDriving(2019, 2021);
    QCOMPARE(testsupport::writeYearFiles(folder, fixes).size(), 3);
    Window w;
    w.form->show();
    w.form->dialogs.askOpenFolder = [folder](QWidget*, const QString&) { return folder; };
    w.button("btnOpenFolder")->click();
    w.settle();
    QVERIFY(w.form->databaseMode());

    auto* worker = w.form->findChild<app::Worker*>();
    QVERIFY(worker);
    QSignalSpy progress(worker, &app::Worker::progress);
    w.button("btnEverywhere")->click();
    w.settle();
    QVERIFY(!progress.isEmpty());
    qint64 last = 0;
    for (const QList<QVariant>& told : progress) {
        QCOMPARE(told.at(1).toLongLong(), qint64(fixes.size()));
        QVERIFY2(told.at(0).toLongLong() >= last, qPrintable(QString::number(last)));
        last = told.at(0).toLongLong();
    }
    QCOMPARE(last, qint64(fixes.size()));
}

DROVANTA_WINDOW_TEST_MAIN(TestWork)

#include "test_app_work.moc"
