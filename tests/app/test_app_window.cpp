// The main window driven as a user would: its controls by name, real clicks,
// and dialogs answered by the test instead of a person. Here the window as a
// whole: how it starts and ends, the dialogs it shows, its About and Log
// tabs, its keys, the room its lists get, and the program's command line.

#include "app/aboutpage.h"
#include "app/form1.h"
#include "app/theme.h"
#include "store/database.h"
#include "store/stamp.h"

#include "messages.h"
#include "trackfile.h"
#include "window.h"
#include "windowtest.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStyle>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>

using testsupport::Window;
using testsupport::addDrive;
using testsupport::indexedRowsQuery;
using testsupport::noTrack;
using testsupport::TrackFile;

// Each test builds a Window of its own, acts on its widgets, and then compares widget state with
// the lines gathered in the window's log. Calls to settle() stand between an action that starts
// work and the checks on its result. The cases with a _data partner run once for each row that
// partner adds. Two tests reach further: standardDialogs opens the real dialogs and answers them
// from a timer, and commandLine starts the viewer as a separate process. State shared by the whole
// process, such as TMPDIR and the application's theme, is put back within the test that changes
// it.
class TestWindow : public QObject, testsupport::WindowTestFiles {
    Q_OBJECT

private slots:
    // Qt Test calls this before the other slots, and a failure here keeps them from running, so no
    // test works on files that were not set up.
    void initTestCase() { QVERIFY(setUpFiles()); }

    void startState();
    void controlsByName_data();
    void controlsByName();
    void shutDownLeavesPageFile();
    void standardDialogs();

    void aboutTab();
    void debugLogTab();
    void checkBoxesVisibleOnSlate();
    void listsShowTheirRows_data();
    void listsShowTheirRows();

    void shortcuts();
    void commandLine_data();
    void commandLine();
};

// Checks the window before any file is open. The order matters: the spy is in place before the
// form is shown, and the page text is read only after loading has ended.
void TestWindow::startState()
{
    Window w;
    // The welcome page loads once the event loop runs: heard from now on.
    QSignalSpy welcomed(w.browser()->page(), &QWebEnginePage::loadFinished);
    TForm1& form = *w.form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QCOMPARE(form.windowTitle(), QStringLiteral("Drovanta GPS tracks viewer 1.1"));
    QCOMPARE(form.size(), QSize(959, 647));
    // The whole log is compared, so one more line written at startup fails here. debugLogTab
    // relies on the same count when it skips the first two lines.
    QCOMPARE(w.log, (QStringList{QStringLiteral("APP FormCreate"),
                                 QStringLiteral("Test diastance(2.03km): 2004.53")}));
    QVERIFY(!form.databaseMode());
    QVERIFY(form.singleDay());
    QCOMPARE(form.lastScanMonth(), 0);

    // Tabs: "About" chosen, the two date tabs shown but disabled, no "Log".
    QTabWidget* tabs = w.tabs();
    QCOMPARE(tabs->currentWidget(), w.get<QWidget>("TabItem3"));
    QStringList headers;
    for (int i = 0; i < tabs->count(); ++i) {
        // indexOf and count include hidden tabs, so the filter is needed to get the headers a user
        // sees, in their order on the screen.
        if (tabs->isTabVisible(i))
            headers << tabs->tabText(i);
    }
    QCOMPARE(headers, (QStringList{"Travel Calendar", "Advanced", "About", "Options"}));
    QVERIFY(!w.tabEnabled("TabItem1"));
    QVERIFY(!w.tabEnabled("TabItem2"));
    QVERIFY(w.tabEnabled("TabItem3"));
    QVERIFY(w.tabEnabled("TabItem7"));

    // Only "Open..." among the file buttons.
    QVERIFY(w.button("btnOpen")->isVisible());
    QVERIFY(w.button("btnOpen")->isEnabled());
    // isHidden() tells whether the widget itself was hidden. isVisible() would be false as well
    // for a widget that merely sits on a tab not in front, and so would prove less about the
    // controls below.
    QVERIFY(w.button("btnExportKml")->isHidden());
    QVERIFY(!w.button("btnExportKml")->isEnabled());
    QVERIFY(w.calendar()->isHidden());
    QVERIFY(w.get<QGroupBox>("GroupBox5")->isHidden());
    QVERIFY(w.get<QGroupBox>("GroupBox3")->isHidden());
    QCOMPARE(w.calendar()->selectedDate(), QDate(2020, 11, 16));
    QCOMPARE(w.get<QDateEdit>("dateFrom")->date(), QDate(2020, 11, 16));
    QCOMPARE(w.get<QDateEdit>("dateTo")->date(), QDate(2020, 11, 16));
    QCOMPARE(w.get<QDateEdit>("dateTo")->displayFormat(), QStringLiteral("MMMM d, yyyy"));
    QVERIFY(w.get<QDateEdit>("dateTo")->calendarPopup());
    QVERIFY(w.get<QCheckBox>("cbOneColor")->isChecked());
    QVERIFY(w.get<QCheckBox>("cbOptimize")->isChecked());
    QVERIFY(w.get<QCheckBox>("cbFitTrack")->isChecked());
    QCOMPARE(w.label("lblMapDate")->text(), QStringLiteral("..."));
    QCOMPARE(w.label("lblStats")->text(), QStringLiteral("..."));
    QCOMPARE(w.label("lblMapDate")->font().pixelSize(), 16);

    // The welcome page, loaded from a string.
    QVERIFY(w.browser()->isVisible());
    // The load may have finished already while the test waited for the window to be exposed.
    // wait() only counts signals that arrive after it is called, so without the first half of the
    // condition it could sit out the full 120 seconds and fail.
    QVERIFY(!welcomed.isEmpty() || welcomed.wait(120000));
    QCOMPARE(welcomed.first().value(0), QVariant(true));
    const QString text = w.pageText();
    QVERIFY2(text.contains(QStringLiteral("Copy all such files to your computer")), qPrintable(text));
    QVERIFY(text.startsWith(QStringLiteral("Drovanta GPS tracks viewer")));
}

void TestWindow::controlsByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("text");
    // An empty text in a row means that the text is not compared, not that it must be empty:
    // lblAbout has such a row although aboutTab finds a good deal of text in it.
    const auto row = [](const char* name, const char* cls, const char* text) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(cls)
                            << QString::fromLatin1(text);
    };
    row("btnOpen", "QPushButton", "Open...");
    row("btnExportKml", "QPushButton", "Export Track to KML");
    row("btnViewDates", "QPushButton", "View selected dates");
    row("GroupBoxFile", "QGroupBox", "DRX History file (*.db)");
    row("GroupBox3", "QGroupBox", "Statistics");
    row("GroupBox5", "QGroupBox", "Month trips");
    row("GroupBox2", "QGroupBox", "Choose dates");
    row("Label1", "QLabel", "From:");
    row("Label2", "QLabel", "To:");
    row("cbOneColor", "QCheckBox", "Use one track color (Red)");
    row("cbOptimize", "QCheckBox", "Optimize long tracks (Save resources)");
    row("cbFitTrack", "QCheckBox", "Fit the map to the track");
    row("lblMapDate", "QLabel", "...");
    row("lblStats", "QLabel", "...");
    row("lblAbout", "QLabel", "");
    row("lblStatus", "QLabel", "");
    row("btnRecent", "QToolButton", "");
    row("LeftSide", "QFrame", "");
    row("TabControl1", "QTabWidget", "");
    row("Calendar1", "QCalendarWidget", "");
    row("daysList", "QListWidget", "");
    row("dateFrom", "QDateEdit", "");
    row("dateTo", "QDateEdit", "");
    row("MemoStats", "QPlainTextEdit", "");
    row("MemoLog", "QPlainTextEdit", "");
    row("WebBrowser", "QWebEngineView", "");
}

void TestWindow::controlsByName()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, text);
    Window w;
    // findChild searches the whole tree below the form, so a control may move to another panel or
    // tab without breaking the test, while renaming its object does break it.
    QWidget* widget = w.form->findChild<QWidget*>(name);
    QVERIFY(widget);
    QVERIFY(widget->inherits(className.toLatin1()));
    if (text.isEmpty())
        return;
    // The order of the casts covers the three kinds of row that carry a text: push buttons and
    // check boxes are both QAbstractButton, group boxes have a title instead, and what is left
    // must be a QLabel. A new row with a text for another class would give a null pointer in the
    // last branch.
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        QCOMPARE(button->text(), text);
    else if (auto* group = qobject_cast<QGroupBox*>(widget))
        QCOMPARE(group->title(), text);
    else
        QCOMPARE(qobject_cast<QLabel*>(widget)->text(), text);
}

void TestWindow::shutDownLeavesPageFile()
{
    QTemporaryDir temp;
    const QByteArray before = qgetenv("TMPDIR");
    // Set before the window is built, so that the page file's name falls in this test's own folder
    // and the test cannot touch a real file in the system's temporary folder.
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    const QString pageFile = temp.filePath(QStringLiteral("drx.hml"));
    {
        Window w;
        QCOMPARE(w.form->getHtmlFilename(), pageFile);
        // Declared after the window, the file is destroyed before it. Its contents are therefore
        // flushed and closed by the time the window shuts down, which is the moment under test.
        QFile file(pageFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("old page");
    }
    // Another program's file of that name survives the window.
    QFile kept(pageFile);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("old page"));
    {
        Window w; // and no file there: nothing to say
    }
    qputenv("TMPDIR", before);
}

// The dialogs a user meets, answered from a timer while they run.
void TestWindow::standardDialogs()
{
    const TForm1Dialogs dialogs = TForm1Dialogs::standard();
    QStringList seen;
    // Must be called before the dialog is opened, because the dialog call blocks until it is
    // closed. The zero timer then fires inside the dialog's own event loop, lets look record what
    // it needs and rejects the dialog. The callback is copied, since the timer runs after answer()
    // has returned, while seen is held by reference and has to outlive the timer.
    const auto answer = [&](std::function<void(QWidget*)> look) {
        QTimer::singleShot(0, [&seen, look] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) {
                // Leaves a readable entry in the list, so a dialog that did not come up shows as a
                // failed comparison instead of a null pointer.
                seen << QStringLiteral("no dialog");
                return;
            }
            look(modal);
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
        });
    };
    const QString last = path(QStringLiteral("2019.db"));
    answer([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        seen << modal->objectName() << dialog->nameFilters().join(';')
             << QString::number(dialog->fileMode() == QFileDialog::ExistingFile)
             << dialog->selectedFiles().value(0);
    });
    // Rejecting the dialog counts as cancelling, which the caller sees as an empty name. The "1"
    // expected below is the file mode check written as a number.
    QCOMPARE(dialogs.askOpenFileName(nullptr, last), QString());
    QCOMPARE(seen, (QStringList{"OpenDialog1", "Drovanta 2.xx (*.db)", "1", last}));

    // Given a folder (the one remembered from the last run), it starts there.
    seen.clear();
    answer([&](QWidget* modal) {
        seen << qobject_cast<QFileDialog*>(modal)->directory().absolutePath();
    });
    QCOMPARE(dialogs.askOpenFileName(nullptr, dir_.path()), QString());
    QCOMPARE(seen, QStringList{QDir(dir_.path()).absolutePath()});

    seen.clear();
    answer([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        seen << modal->objectName() << dialog->defaultSuffix()
             << QString::number(dialog->acceptMode() == QFileDialog::AcceptSave)
             << QFileInfo(dialog->selectedFiles().value(0)).fileName()
             << dialog->nameFilters().join(';');
    });
    QCOMPARE(dialogs.askSaveFileName(nullptr, QStringLiteral("2019-05-07-drovanta.kml")),
             QString());
    QCOMPARE(seen, (QStringList{"ExportKMLDialog", "kml", "1", "2019-05-07-drovanta.kml",
                                "KML files (*.kml);GPX files (*.gpx);Trips (CSV) (*.csv)"}));

    // Choosing GPX in the dialog's filter list changes the name's extension,
    // and a name typed without one gets it.
    seen.clear();
    answer([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        seen << dialog->nameFilters().join(';');
        auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        types->setFocus();
        // A key press on the focused combo box moves from KML to the next filter, GPX, as a user's
        // would. Setting the filter from code might not raise the signals that the change of
        // extension depends on.
        QTest::keyClick(types, Qt::Key_Down);
        seen << dialog->selectedNameFilter() << dialog->defaultSuffix()
             << QFileInfo(dialog->selectedFiles().value(0)).fileName();
        // Replaces the proposed name by one without an extension; the default suffix, by now
        // "gpx", turns "trip" into "trip.gpx".
        dialog->selectFile(QStringLiteral("trip"));
        seen << QFileInfo(dialog->selectedFiles().value(0)).fileName();
    });
    QCOMPARE(dialogs.askSaveFileName(nullptr, QStringLiteral("2019-05-07-drovanta.kml")),
             QString());
    QCOMPARE(seen, (QStringList{"KML files (*.kml);GPX files (*.gpx);Trips (CSV) (*.csv)",
                                "GPX files (*.gpx)", "gpx",
                                "2019-05-07-drovanta.gpx", "trip.gpx"}));

    seen.clear();
    answer([&](QWidget* modal) { seen << qobject_cast<QMessageBox*>(modal)->text(); });
    dialogs.showMessage(nullptr, QMessageBox::Information, noTrack);
    QCOMPARE(seen, QStringList{noTrack});
}

void TestWindow::aboutTab()
{
    Window w;
    const QString about = w.label("lblAbout")->text();
    for (const QString& part :
         {QStringLiteral("Version ") + app::programVersion(),
          QStringLiteral("Qt ") + QString::fromLatin1(qVersion()),
          QStringLiteral("SQLite ") + store::sqliteVersion(), QStringLiteral("Leaflet"),
          QStringLiteral("BSD 2-Clause"), QStringLiteral("OpenStreetMap contributors"),
          QStringLiteral("Open Database License (ODbL)"), QStringLiteral("GeoNames"),
          QStringLiteral("CC BY 4.0"), QStringLiteral("Natural Earth")})
        QVERIFY2(about.contains(part), qPrintable(part));
    QVERIFY(store::sqliteVersion().startsWith(QLatin1String("3.")));
    // PROJECT_VERSION comes from the build, so this follows a new version by itself, whereas the
    // title in startState spells the number out and has to be edited.
    QCOMPARE(app::programVersion(), QStringLiteral(PROJECT_VERSION));
    // No made-up addresses anywhere in the window.
    for (const QLabel* label : w.form->findChildren<QLabel*>())
        QVERIFY2(!label->text().contains(QLatin1String(".example")), qPrintable(label->text()));
}

// With the debug log asked for, the "Log" tab shows it as it is written,
// and the statistics memo above it.
void TestWindow::debugLogTab()
{
    Window w;
    QTabWidget* tabs = w.tabs();
    const int logTab = tabs->indexOf(w.get<QWidget>("TabItemLog"));
    QVERIFY(!tabs->isTabVisible(logTab));
    w.form->showDebugLog();
    QVERIFY(tabs->isTabVisible(logTab));
    QVERIFY(!w.get<QGroupBox>("GroupBox3")->isHidden());
    const QString file = path(QStringLiteral("logtab.db"));
    {
        // The block ends the TrackFile before the window opens the same file. The last two
        // arguments of addDrive are the hour and the number of points: the 3 here returns as
        // "Total: 3 points" below.
        TrackFile track(file);
        qint64 id = 1;
        addDrive(track, id, QDate(2019, 5, 1), 10, 3);
    }
    w.open(file);
    const QString shown = w.get<QPlainTextEdit>("MemoLog")->toPlainText();
    QVERIFY2(shown.contains(QStringLiteral("OpenFile: ") + file), qPrintable(shown));
    // The first two log lines are written while the form is created, before showDebugLog() is
    // called, so the memo lacks them. From there on it must match the log line for line.
    QCOMPARE(shown, w.log.mid(2).join(QLatin1Char('\n')));
    QVERIFY(w.memo().startsWith(QStringLiteral("Total: 3 points")));
}

// An unticked check box must stand out from the slate panel as clearly as a
// ticked one: Fusion's own frame all but vanished there.
void TestWindow::checkBoxesVisibleOnSlate()
{
    QApplication* application = qApp;
    // The theme is applied to the whole application, which later tests share, so palette, sheet
    // and style are saved first.
    const QPalette palette = application->palette();
    const QString sheet = application->styleSheet();
    const QString style = application->style()->name();
    app::applyTheme(*application);
    // Draws a check box on a small panel bearing the object name of the window's side panel, so
    // that style rules tied to that name apply. It returns the largest difference in lightness, on
    // a scale of 0 to 255, between the background and a pixel near the indicator: a background of
    // 60 with a frame of 150 gives 90, which passes the limit of 80.
    const auto contrast = [](bool ticked) {
        QWidget panel;
        panel.setObjectName(QStringLiteral("LeftSide"));
        auto* box = new QCheckBox(QStringLiteral("x"), &panel);
        box->setChecked(ticked);
        panel.resize(60, 30);
        box->move(4, 4);
        box->resize(box->sizeHint());
        const QImage image = panel.grab().toImage();
        // The indicator lies at the left of the check box.
        const QColor background = image.pixelColor(1, 1);
        int strongest = 0;
        for (int y = 4; y < 4 + box->height(); ++y) {
            for (int x = 4; x < 24; ++x) {
                const QColor c = image.pixelColor(x, y);
                strongest = qMax(strongest, qAbs(c.lightness() - background.lightness()));
            }
        }
        return strongest;
    };
    const int unticked = contrast(false);
    const int ticked = contrast(true);
    // Restored before the checks, because a failing QVERIFY2 returns at once and would leave the
    // theme in force. The palette goes last, as setting a style can replace it.
    application->setStyleSheet(sheet);
    application->setStyle(style);
    application->setPalette(palette);
    QVERIFY2(unticked >= 80, QByteArray::number(unticked));
    QVERIFY2(ticked >= 80, QByteArray::number(ticked));
}

void TestWindow::listsShowTheirRows_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("as it opens") << QSize(959, 647);
    QTest::newRow("a 1366 x 768 screen") << QSize(1366, 768 - 60);
}

// The month's days and the day's trips show without scrolling, eight and four
// of them at least; the figures stay one line, whole in the tooltip when cut.
void TestWindow::listsShowTheirRows()
{
    QFETCH(QSize, size);
    const QString file = path(QStringLiteral("rows.db"));
    // Both data rows use this file, so only the first to run writes it. Ten days get a drive at 8,
    // and the tenth gets four more, which makes the five trips counted below. Both lists thus hold
    // more rows than the eight and four demanded.
    if (!QFile::exists(file)) {
        TrackFile track(file);
        qint64 id = 1;
        for (int day = 1; day <= 10; ++day)
            addDrive(track, id, QDate(2019, 5, day), 8, 60);
        for (int hour : {10, 12, 14, 16})
            addDrive(track, id, QDate(2019, 5, 10), hour, 60);
    }
    Window w;
    w.form->resize(size);
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    w.open(file);
    w.calendar()->setSelectedDate(QDate(2019, 5, 10));
    w.settle();
    QCOMPARE(w.get<QListWidget>("tripsList")->count(), 5);
    // Integer division counts whole rows only: a viewport 200 high with rows of 24 gives 8. The
    // list must have a row already, since sizeHintForRow(0) is -1 for an empty one.
    const auto visibleRows = [](QListWidget* list) {
        return list->viewport()->height() / list->sizeHintForRow(0);
    };
    QVERIFY2(visibleRows(w.days()) >= 8, qPrintable(QString::number(visibleRows(w.days()))));
    auto* trips = w.get<QListWidget>("tripsList");
    QVERIFY2(visibleRows(trips) >= 4, qPrintable(QString::number(visibleRows(trips))));

    QLabel* stats = w.label("lblStats");
    QVERIFY(stats->text().startsWith(QStringLiteral("Total distance: ")));
    QVERIFY(!stats->wordWrap());
    QCOMPARE(stats->height(), stats->fontMetrics().height());
    // Whether the text is cut depends on the fonts of the machine, so the test measures it and
    // accepts either outcome, as long as the tooltip holds the full text when cut and is empty
    // otherwise.
    const bool cut = stats->fontMetrics().horizontalAdvance(stats->text()) > stats->width();
    QCOMPARE(stats->toolTip(), cut ? stats->text() : QString());
}

// The keys of the window's habits, and the calendar's own keys beside them.
void TestWindow::shortcuts()
{
    Window w;
    w.form->show();
    w.form->activateWindow();
    // Shortcuts are only matched in the active window; being exposed is not enough here, unlike in
    // the tests that click.
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    // Before a file is open only Ctrl+O does anything.
    QTest::keyClick(w.form.get(), Qt::Key_E, Qt::ControlModifier);
    QTest::keyClick(w.form.get(), Qt::Key_F5);
    // No proposed name means that Ctrl+E did not reach the save dialog, and no SELECT in the log
    // means that F5 read nothing.
    QVERIFY(w.proposedNames.isEmpty());
    QVERIFY(w.log.filter(QStringLiteral("SELECT")).isEmpty());
    w.openAnswer = thisMonthFile();
    QTest::keyClick(w.form.get(), Qt::Key_O, Qt::ControlModifier);
    w.settle();
    QCOMPARE(w.lastOpenNames.size(), 1);
    QVERIFY(w.form->databaseMode());

    QTest::keyClick(w.form.get(), Qt::Key_E, Qt::ControlModifier);
    w.settle();
    QCOMPARE(w.proposedNames.size(), 1);

    // F5 reads the day again from the file, its month too.
    w.log.clear();
    // The log was emptied just before, so the counts of 1 below belong to this key press alone and
    // also show that nothing is read twice.
    QTest::keyClick(w.form.get(), Qt::Key_F5);
    w.settle();
    QCOMPARE(w.logCount(QStringLiteral("Scan current month")), 1);
    QCOMPARE(w.logCount(indexedRowsQuery(thisMonthFile(), store::dayRange(today_))), 1);
    // and the range, after a range was viewed.
    w.button("btnViewDates")->click();
    w.settle();
    w.log.clear();
    QTest::keyClick(w.form.get(), Qt::Key_F5);
    w.settle();
    QCOMPARE(w.log.filter(QStringLiteral("SELECT")).value(0),
             indexedRowsQuery(thisMonthFile(),
                              store::dateRange(w.get<QDateEdit>("dateFrom")->date(),
                                               w.get<QDateEdit>("dateTo")->date())));

    // The calendar's keys still move days and months.
    w.tabs()->setCurrentWidget(w.get<QWidget>("TabItem1"));
    w.calendar()->setSelectedDate(QDate(2024, 1, 31));
    // The grid inside QCalendarWidget has no public accessor; it is found by the object name Qt
    // gives it, and it must have the focus for the keys to move the date.
    auto* view =
        w.calendar()->findChild<QAbstractItemView*>(QStringLiteral("qt_calendar_calendarview"));
    view->setFocus();
    QVERIFY(view->hasFocus());
    QTest::keyClick(view, Qt::Key_Left);
    QCOMPARE(w.calendar()->selectedDate(), QDate(2024, 1, 30));
    // One month after 30 January would be 30 February, so the calendar falls back to the last day
    // of that month, the 29th in the leap year 2024. The start on the 31st also leaves room for
    // the step to the left.
    QTest::keyClick(view, Qt::Key_PageDown);
    w.settle();
    QCOMPARE(w.calendar()->selectedDate(), QDate(2024, 2, 29));
    QCOMPARE(w.label("lblMapDate")->text(), QStringLiteral("29 February 2024"));

    QTest::keyClick(w.form.get(), Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!w.form->isVisible());
}

void TestWindow::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("environment");
    QTest::addColumn<bool>("logged");
    QTest::newRow("--debug") << QStringList{"--debug"} << QString() << true;
    QTest::newRow("DROVANTA_DEBUG=1") << QStringList{} << "1" << true;
    QTest::newRow("quiet") << QStringList{} << QString() << false;
}

// drovanta-viewer FILE opens the file; the debug log goes to standard error
// only when asked for.
void TestWindow::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, environment);
    QFETCH(bool, logged);
    const QString file = thisMonthFile();
    QProcess viewer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A setting inherited from the shell that runs the tests would switch the log on in the quiet
    // row as well.
    env.remove(QStringLiteral("DROVANTA_DEBUG"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    if (!environment.isEmpty())
        env.insert(QStringLiteral("DROVANTA_DEBUG"), environment);
    // The run remembers its choices in a folder of its own; the file it
    // lists first among the recent ones says that its opening is done,
    // which a quiet run says nowhere else.
    QTemporaryDir config;
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    // Builds a new QSettings on each call because another process writes the file. Until the file
    // or its entry exists, the list is empty and value(0) gives an empty string, which counts as
    // not opened.
    const auto opened = [&] {
        return QSettings(config.filePath(QStringLiteral("drovanta/viewer.ini")),
                         QSettings::IniFormat)
                   .value(QStringLiteral("files/recent"))
                   .toStringList()
                   .value(0)
               == file;
    };
    viewer.setProcessEnvironment(env);
    viewer.start(QStringLiteral(DROVANTA_VIEWER), arguments << file);
    QVERIFY(viewer.waitForStarted());
    QByteArray err;
    const QByteArray done = "found: 3 records\n";
    QElapsedTimer timer;
    timer.start();
    // Ends as soon as the run shows its sign of being done: the record count on standard error
    // when logged, otherwise the entry in the settings. The 200 ms wait also paces the polling of
    // a quiet run, and 60 seconds bound the whole.
    while (timer.elapsed() < 60000 && !(logged ? err.contains(done) : opened())) {
        viewer.waitForReadyRead(200);
        err += viewer.readAllStandardError();
    }
    // Taken before the kill, so it tells what the viewer saved while running and not on exit. In a
    // logged run the entry must therefore be on disk by the time the record count has been read.
    const bool openedBeforeEnd = opened();
    viewer.kill();
    viewer.waitForFinished();
    err += viewer.readAllStandardError();
    const QString ownLines = QString::fromLocal8Bit(err);
    QVERIFY(openedBeforeEnd);
    if (!logged) {
        // Looks for the program's own lines instead of demanding empty output, since the libraries
        // in the process may write to standard error too.
        QVERIFY2(!ownLines.contains(QStringLiteral("APP FormCreate")), qPrintable(ownLines));
        QVERIFY(!ownLines.contains(QStringLiteral("OpenFile:")));
        return;
    }
    QVERIFY2(ownLines.contains(done), qPrintable(ownLines));
    const qsizetype created = ownLines.indexOf(QStringLiteral("APP FormCreate\n"));
    QVERIFY(created >= 0);
    // Checks presence and order in one step: a missing line gives -1, which cannot be greater than
    // created, already known to be at least 0.
    QVERIFY(ownLines.indexOf(QStringLiteral("Test diastance(2.03km): 2004.53\n")) > created);
    QVERIFY(ownLines.contains(QStringLiteral("OpenFile: ") + file + QLatin1Char('\n')));
}

DROVANTA_WINDOW_TEST_MAIN(TestWindow)

#include "test_app_window.moc"
