#include "app/form1.h"

#include "app/aboutpage.h"
#include "app/calendarpanel.h"
#include "app/chartflow.h"
#include "app/daybarschart.h"
#include "app/debuglog.h"
#include "app/drawflow.h"
#include "app/everywhereflow.h"
#include "app/exportflow.h"
#include "app/filebuttons.h"
#include "app/logtab.h"
#include "app/mappanel.h"
#include "app/openhistory.h"
#include "app/optionspanel.h"
#include "app/rangepanel.h"
#include "app/replayflow.h"
#include "app/speedchart.h"
#include "app/summaryflow.h"
#include "app/summarypanel.h"
#include "app/tripspanel.h"
#include "app/visitsflow.h"
#include "app/visitspanel.h"
#include "app/viewersettings.h"
#include "app/widgetnames.h"
#include "geo/distance.h"
#include "nav/month.h"
#include "trips/tripstext.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFrame>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

using app::named;

TForm1::TForm1(const QLocale& locale, const QString& settingsFile, QWidget* parent)
    : QWidget(parent)
    , locale_(locale)
    , settings_(settingsFile.isEmpty() ? std::make_unique<app::ViewerSettings>()
                                       : std::make_unique<app::ViewerSettings>(settingsFile))
    , handlers_([this](const QString& text) {
        dialogs.showMessage(this, QMessageBox::Warning, text);
    })
{
    setObjectName(QStringLiteral("Form1"));
    buildControls();
    history_ = new app::OpenHistory(*settings_, dialogs, handlers_, this);
    const auto zone = [this] { return timeZone(); };
    chartFlow_ = new app::ChartFlow(*history_->worker(), *mapSide_, zone, this);
    everywhere_ = new app::EverywhereFlow(*history_, *mapSide_, *chartFlow_, locale_, credentials_,
                                          zone, this);
    draw_ = new app::DrawFlow(*history_, {*TabItem1, *TabItem7, *trips_, *mapSide_}, *chartFlow_,
                              *everywhere_, credentials_, zone, this);
    summaryFlow_ = new app::SummaryFlow(*history_, *summary_, *trips_, *mapSide_, zone, this);
    visitsFlow_ = new app::VisitsFlow(*history_, *visits_, *historyTabs_, *mapSide_, zone, this);
    export_ = new app::ExportFlow(*history_, *settings_, dialogs, this);
    history_->takeDrops(this, [this](const QString& path) { openFile(path); });
    connectHandlers();
    addShortcuts();
    FormCreate();
    restoreSettings();
}

TForm1::~TForm1()
{
    // A window closed by the program rather than the user keeps its place too.
    if (!isHidden())
        saveLayout();
    app::setLogEcho({});
    // The reading stops before anything it reports to goes.
    delete history_;
    history_ = nullptr;
    // Closing the window takes the focus from its fields, whose handlers
    // (a zone or date typed in) must not run on a window half gone.
    const QList<QObject*> receivers = {this,      TabItem1,     trips_,  TabItem2,
                                       TabItem7,  GroupBoxFile, mapSide_};
    for (QObject* child : findChildren<QObject*>()) {
        for (QObject* receiver : receivers)
            child->disconnect(receiver);
    }
    // The page must go before its profile. Nothing is deleted from the disk:
    // the page file name is never written by this program, and a file of
    // that name belongs to someone else.
    mapSide_->dropBrowser();
}

// The window's design: the tabs above the file buttons on the left, the
// date, the figures, the map and the speed chart on the right.
void TForm1::buildControls()
{
    resize(959, 647);
    setMinimumSize(760, 600);
    setAcceptDrops(true);

    // The left side and the map share the width on a splitter; the left side
    // is never narrower than its calendar and buttons need.
    sides_ = named(new QSplitter(Qt::Horizontal, this), "sidesSplitter");
    sides_->setChildrenCollapsible(false);
    LeftSide = named(new QFrame(sides_), "LeftSide");
    LeftSide->setMinimumWidth(377);
    LeftSide->setMaximumWidth(700);
    auto* left = new QVBoxLayout(LeftSide);
    left->setContentsMargins(8, 8, 8, 8);
    left->setSpacing(6);
    TabControl1 = named(new QTabWidget(LeftSide), "TabControl1");
    TabControl1->setUsesScrollButtons(false);
    left->addWidget(TabControl1, 1);
    trips_ = new app::TripsPanel(locale_);
    TabItem1 = new app::CalendarPanel(locale_, trips_);
    TabItem2 = new app::RangePanel(locale_);
    TabItem7 = new app::OptionsPanel(*settings_);
    TabControl1->addTab(TabItem1, QStringLiteral("Travel Calendar"));
    TabControl1->addTab(TabItem2, QStringLiteral("Advanced"));
    TabControl1->addTab(TabItem3 = app::aboutTab(lblAbout), QStringLiteral("About"));
    TabItemLog = new app::LogTab;
    GroupBox3 = TabItemLog->statsBox();
    MemoStats = TabItemLog->stats();
    MemoLog = TabItemLog->log();
    TabControl1->addTab(TabItemLog, QStringLiteral("Log"));
    TabControl1->addTab(TabItem7, QStringLiteral("Options"));
    GroupBoxFile = new app::FileButtons(*settings_, LeftSide);
    btnExportKml = GroupBoxFile->exportButton();
    left->addWidget(GroupBoxFile);

    // Drops on the map are the window's, like drops anywhere else on it.
    mapSide_ = new app::MapPanel(
        locale_, this, [this](QEvent* event) { history_->takeDrop(event); }, sides_);
    // The history at a glance and "when was I here?" share the view that
    // "Summary" swaps the map for.
    auto* history = historyTabs_ = named(new QTabWidget, "historyTabs");
    summary_ = new app::SummaryPanel(locale_);
    visits_ = new app::VisitsPanel(locale_);
    history->addTab(summary_, QStringLiteral("Years and places"));
    history->addTab(visits_, QStringLiteral("When was I here?"));
    mapSide_->setSummaryView(history);
    sides_->addWidget(LeftSide);
    sides_->addWidget(mapSide_);
    sides_->setStretchFactor(0, 0);
    sides_->setStretchFactor(1, 1);
    sides_->setSizes({377, 582});
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(sides_);
}

void TForm1::connectHandlers()
{
    connect(GroupBoxFile, &app::FileButtons::openClicked, this, &TForm1::btnOpenClick);
    connect(GroupBoxFile, &app::FileButtons::openFolderClicked, this, &TForm1::btnOpenFolderClick);
    connect(GroupBoxFile, &app::FileButtons::recentChosen, this, &TForm1::openFile);
    connect(GroupBoxFile, &app::FileButtons::exportClicked, this, &TForm1::btnExportKmlClick);
    connect(TabItem1, &app::CalendarPanel::daySelected, this, &TForm1::Calendar1DateSelected);
    connect(trips_, &app::TripsPanel::tripChosen, this, &TForm1::tripChosen);
    connect(TabItem2, &app::RangePanel::viewClicked, this, &TForm1::btnViewDatesClick);
    connect(TabItem2, &app::RangePanel::lastChanged, this, &TForm1::dateToChange);
    connect(TabItem7, &app::OptionsPanel::zoneChanged, this, &TForm1::zoneChanged);
    // Kilometres or miles: the lists and the charts say their figures anew,
    // the map's with its drawing again (drawingChanged follows).
    connect(TabItem7, &app::OptionsPanel::unitsChanged, this, [this](geo::Units units) {
        mapSide_->setUnits(units);
        summary_->setUnits(units);
        trips_->setUnits(units);
    });
    // What is shown is drawn again the way the options now say.
    connect(TabItem7, &app::OptionsPanel::drawingChanged, this, [this] {
        if (!mapSide_->everywhereShown())
            drawAgain();
    });
    connect(TabItem7, &app::OptionsPanel::speedChartToggled, this,
            [this](bool visible) { handlers_.run([this, visible] { chartFlow_->show(visible); }); });
    connect(mapSide_->dayBars(), &app::DayBarsChart::dayClicked, this, &TForm1::drawDay);
    connect(summary_, &app::SummaryPanel::dayChosen, this, &TForm1::drawDay);
    connect(summary_, &app::SummaryPanel::monthChosen, this,
            [this](QDate first) { drawMonths(first, 1); });
    connect(summary_, &app::SummaryPanel::yearChosen, this,
            [this](QDate first) { drawMonths(first, 12); });
    // A place of the summary: its last day with its circle, as a right click
    // on a map would look it up.
    connect(summary_, &app::SummaryPanel::placeChosen, this, [this](const places::Place& place) {
        visitsFlow_->showPlace(place.latitude, place.longitude, place.name);
        drawDay(store::stampDay(place.lastVisit, timeZone()));
    });
    connect(visitsFlow_, &app::VisitsFlow::dayChosen, this, &TForm1::drawDay);
    // "Name this place..." on the places, the ends of a trip, a visit.
    const auto name = [this](double latitude, double longitude, const QString& current) {
        summaryFlow_->name(dialogs, this, latitude, longitude, current);
    };
    connect(summary_, &app::SummaryPanel::nameRequested, this, name);
    connect(trips_, &app::TripsPanel::nameRequested, this, name);
    connect(visits_, &app::VisitsPanel::nameRequested, this, name);
    // A right click on a map: when was the car there?
    connect(mapSide_, &app::MapPanel::placePicked, this, [this](double latitude, double longitude) {
        if (databaseMode())
            visitsFlow_->pick(latitude, longitude);
    });
    connect(mapSide_, &app::MapPanel::everywhereToggled, this, [this](bool shown) {
        if (shown)
            everywhere_->request();
        else if (!mapSide_->summaryShown())
            drawAgain();
    });
    connect(draw_, &app::DrawFlow::found, this, [this](qint64 rows, bool track) {
        toMemo(QStringLiteral("found: %1 points").arg(rows));
        btnExportKml->setEnabled(track);
    });
    connect(draw_, &app::DrawFlow::historyChanged, this, &TForm1::forgetSummary);
    // Each drawing brings its track to play again; Everywhere has none. The
    // readout names the trips' places as the trips list does.
    app::ReplayFlow* replay = mapSide_->replay();
    replay->setTimeZone([this] { return timeZone(); });
    replay->setPointName([this](const trips::Point& point) {
        const places::Place* place =
            places::placeAt(trips_->places(), point.latitude, point.longitude);
        return place ? place->name : QString();
    });
    connect(draw_, &app::DrawFlow::replayDrawn, replay, &app::ReplayFlow::show);
    connect(mapSide_, &app::MapPanel::everywhereToggled, replay, [replay](bool shown) {
        if (shown)
            replay->show(nullptr);
    });
    connect(mapSide_, &app::MapPanel::stopClicked, history_->worker(), &app::Worker::stop);
    connect(mapSide_, &app::MapPanel::folderLinkActivated, this,
            [this](const QString& folder) { dialogs.showFolder(folder); });
    connect(export_, &app::ExportFlow::trackFound, this, [this] { btnExportKml->setEnabled(true); });
    connect(export_, &app::ExportFlow::saved, mapSide_, &app::MapPanel::showSaved);

    app::Worker* worker = history_->worker();
    connect(worker, &app::Worker::logLine, this, &TForm1::toLog);
    connect(worker, &app::Worker::progress, mapSide_, &app::MapPanel::showProgress);
    connect(worker, &app::Worker::busyChanged, mapSide_, &app::MapPanel::setBusy);
    connect(worker, &app::Worker::idle, this, &TForm1::idle);
}

// The keys of the window's habits: they work wherever the focus is, and leave
// the arrow and page keys to the calendar and the date fields.
void TForm1::addShortcuts()
{
    const auto shortcut = [this](const char* name, const QKeySequence& keys, auto handler) {
        auto* action = named(new QAction(this), name);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, handler);
        addAction(action);
    };
    shortcut("actOpen", QKeySequence(Qt::CTRL | Qt::Key_O), [this] { btnOpenClick(); });
    shortcut("actOpenFolder", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O),
             [this] { btnOpenFolderClick(); });
    shortcut("actExport", QKeySequence(Qt::CTRL | Qt::Key_E), [this] {
        if (btnExportKml->isVisible() && btnExportKml->isEnabled())
            btnExportKmlClick();
    });
    shortcut("actDrawAgain", QKeySequence(Qt::Key_F5), [this] { drawAgain(); });
    shortcut("actSummary", QKeySequence(Qt::CTRL | Qt::Key_Y), [this] {
        if (databaseMode())
            mapSide_->showSummary(!mapSide_->summaryShown());
    });
    shortcut("actEverywhere", QKeySequence(Qt::CTRL | Qt::Key_H), [this] {
        if (databaseMode())
            mapSide_->showEverywhere(!mapSide_->everywhereShown());
    });
    shortcut("actQuit", QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { close(); });
    shortcut("actStop", QKeySequence(Qt::Key_Escape), [this] {
        if (busy())
            history_->worker()->stop();
    });
}

// What the last run left: the options, the window's place and size. The
// last file is not opened again by itself; it waits in the recent list.
void TForm1::restoreSettings()
{
    TabItem7->restore();
    if (const QByteArray geometry = settings_->windowGeometry(); !geometry.isEmpty())
        restoreGeometry(geometry);
    sides_->restoreState(settings_->splitterState(QStringLiteral("sides")));
    mapSide_->chartSplitter()->restoreState(settings_->splitterState(QStringLiteral("chart")));
    mapSide_->chart()->setTimeZone(timeZone());
}

void TForm1::saveLayout()
{
    settings_->setWindowGeometry(saveGeometry());
    settings_->setSplitterState(QStringLiteral("sides"), sides_->saveState());
    settings_->setSplitterState(QStringLiteral("chart"), mapSide_->chartSplitter()->saveState());
}

void TForm1::closeEvent(QCloseEvent* event)
{
    saveLayout();
    settings_->sync();
    QWidget::closeEvent(event);
}

void TForm1::FormCreate()
{
    toLog(QStringLiteral("APP FormCreate"));
    setDatabaseMode(false);
    singleDay_ = true;
    shownFirst_ = shownLast_ = TabItem1->selectedDate();
    htmlFilename_ = QDir(QDir::tempPath()).filePath(QStringLiteral("drx.hml"));

    // Self-test of the distance function, in the user's number format.
    QLocale plain = locale_;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    const double distance = geo::getDistance(55.821604, 37.603613, 55.821474, 37.635702);
    toLog(QStringLiteral("Test diastance(2.03km): ") + plain.toString(distance, 'f', 2));

    TabControl1->setCurrentWidget(TabItem3);
    initWelcome();
    TabControl1->setTabVisible(TabControl1->indexOf(TabItemLog), false);
    setWindowTitle(app::windowCaption());
    credentials_ = map::Credentials::load();
    mapSide_->chart()->setVisible(
        settings_->option(app::ViewerSettings::Option::SpeedChart, true));
}

void TForm1::initWelcome()
{
    mapSide_->showWelcome();
}

void TForm1::showDebugLog()
{
    TabControl1->setTabVisible(TabControl1->indexOf(TabItemLog), true);
    TabItemLog->showAll();
}

bool TForm1::databaseMode() const
{
    return TabItem1->fileOpen();
}

void TForm1::setDatabaseMode(bool on)
{
    TabItem1->setFileOpen(on);
    mapSide_->setSummaryOffered(on);
    mapSide_->setEverywhereOffered(on);
    btnExportKml->setVisible(on);
    TabControl1->setTabEnabled(TabControl1->indexOf(TabItem1), on);
    TabControl1->setTabEnabled(TabControl1->indexOf(TabItem2), on);
}

int TForm1::lastScanMonth() const
{
    return TabItem1->listedMonth();
}

int TForm1::lastScanYear() const
{
    return TabItem1->listedYear();
}

const QTimeZone& TForm1::timeZone() const
{
    return TabItem7->zone();
}

QDate TForm1::today() const
{
    // In UTC the calendar opens on this computer's date, as it always has.
    if (timeZone() == QTimeZone::utc())
        return QDate::currentDate();
    return QDateTime::currentDateTime().toTimeZone(timeZone()).date();
}

void TForm1::toLog(const QString& text) const
{
    app::writeLog(text);
}

void TForm1::toMemo(const QString& text)
{
    MemoStats->appendPlainText(text);
}

// --- Track file ---------------------------------------------------------

void TForm1::btnOpenClick()
{
    handlers_.run([this] {
        if (const QString fileName = history_->askFile(); !fileName.isEmpty())
            openTrackFile(fileName);
    });
}

void TForm1::btnOpenFolderClick()
{
    handlers_.run([this] {
        if (const QString folder = history_->askFolder(); !folder.isEmpty())
            openTrackFile(folder);
    });
}

void TForm1::openFile(const QString& fileName)
{
    handlers_.run([&] { openTrackFile(fileName); });
}

void TForm1::startWithFile(const QString& fileName)
{
    TabControl1->setCurrentWidget(TabItem1);
    mapSide_->clearHeadings();
    // Once the window is on screen, the same steps as "Open...".
    QTimer::singleShot(0, this, [this, fileName] { openFile(fileName); });
}

void TForm1::openTrackFile(const QString& fileName)
{
    history_->open(fileName, today(), timeZone(),
                   [this](const app::OpenOutcome& outcome) { fileOpened(outcome); });
}

void TForm1::fileOpened(const app::OpenOutcome& outcome)
{
    if (!history_->settled(outcome))
        return;
    TabItem1->forgetMonth();
    MemoStats->clear();
    mapSide_->hideSaved();
    chartFlow_->forget();
    history_->adopt(outcome);
    forgetSummary();
    setWindowTitle(outcome.path);
    toMemo(QStringLiteral("Total: %1 points").arg(outcome.total));
    try {
        // A file without fixes this month opens on its last day; the
        // "Advanced" tab offers its whole span.
        const nav::OpeningDays& opening = outcome.opening;
        TabItem2->setBounds(opening.rangeFrom, opening.rangeTo);
        // Runs the calendar's handler at once when the date changes.
        TabItem1->select(opening.day.isValid() ? opening.day : today());
        scanCurrentMonth(TabItem1->selectedDate());
    } catch (const std::exception& error) {
        handlers_.report(QString::fromUtf8(error.what()));
    }
    // Even when today could not be listed or drawn, the file is open and
    // can be browsed.
    setDatabaseMode(true);
    TabControl1->setCurrentWidget(TabItem1);
    history_->tellFolder(outcome);
}

// --- Month scan and date selection --------------------------------------

void TForm1::scanCurrentMonth(QDate date)
{
    quint64 listing = 0;
    if (!TabItem1->isListed(date)) {
        toLog(QStringLiteral("Scan current month"));
        TabItem1->startListing(date);
        listing = draw_->newListing();
    }
    shownFirst_ = shownLast_ = date;
    // One request: a month that cannot be listed has its day not drawn.
    draw_->request(listing, {.range = store::dayRange(date, timeZone()),
                             .trips = app::DrawFlow::TripList::Split,
                             .heading = nav::mapDateLabel(date, locale_),
                             .front = !redrawing_});
}

void TForm1::Calendar1DateSelected()
{
    handlers_.run([this] {
        const QDate date = TabItem1->selectedDate();
        toLog(nav::selectedDateLogLine(date, locale_));
        singleDay_ = true;
        scanCurrentMonth(date);
    });
}

void TForm1::btnViewDatesClick()
{
    handlers_.run([this] {
        // The map keeps what it shows: an empty range drawn instead would
        // read as "no track" on days that have one.
        if (const QString problem = TabItem2->orderProblem(); !problem.isEmpty()) {
            dialogs.showMessage(this, QMessageBox::Information, problem);
            return;
        }
        drawDays(TabItem2->first(), TabItem2->last());
    });
}

void TForm1::drawDays(QDate first, QDate last)
{
    singleDay_ = false;
    shownFirst_ = first;
    shownLast_ = last;
    // Both days included: from the start of the first to the end of the last.
    const store::StampRange range = store::dateRange(first, last, timeZone());
    showTrackonMap(range.from, range.to);
}

void TForm1::forgetSummary()
{
    visitsFlow_->forget();
    summaryFlow_->forget();
}

void TForm1::drawDay(QDate day)
{
    TabControl1->setCurrentWidget(TabItem1);
    if (TabItem1->selectedDate() == day)
        Calendar1DateSelected();
    else
        TabItem1->select(day);
}

void TForm1::drawAgain()
{
    if (!databaseMode())
        return;
    handlers_.run([this] {
        // What is shown stays in front: the summary over a zone's new days.
        const QScopedValueRollback redrawing(redrawing_, true);
        // The range shown, not the fields edited since.
        if (!singleDay_) {
            drawDays(shownFirst_, shownLast_);
            return;
        }
        // The file may have grown since: the month is listed again too.
        TabItem1->forgetMonth();
        scanCurrentMonth(TabItem1->selectedDate());
    });
}

void TForm1::dateToChange()
{
    handlers_.run([this] { TabItem2->keepOrder([this](const QString& line) { toLog(line); }); });
}

void TForm1::zoneChanged(const QString& name)
{
    toLog(QStringLiteral("Time zone: ") + name);
    forgetSummary();
    mapSide_->chart()->setTimeZone(timeZone());
    // The days are other days now: the month is listed again and what is
    // shown drawn again.
    drawAgain();
}

// --- Track drawing ------------------------------------------------------

void TForm1::showTrackonMap(qint64 dateFrom, qint64 dateTo)
{
    draw_->request(0, {.range = {dateFrom, dateTo},
                       .byDay = chartByDay(false),
                       .heading = nav::rangeDateLabel(shownFirst_, shownLast_, locale_),
                       .front = !redrawing_});
}

void TForm1::tripChosen(const trips::Trip& trip)
{
    handlers_.run([&] {
        // From the trip's first fix to its last, both included.
        draw_->request(0, {.range = {trip.start.stamp, trip.end.stamp + 1},
                           .trips = app::DrawFlow::TripList::Keep,
                           .heading = nav::mapDateLabel(TabItem1->selectedDate(), locale_)
                                      + QStringLiteral(", ") + trips::timeSpan(trip, timeZone())});
    });
}

bool TForm1::chartByDay(bool trip) const
{
    // A range of more than two days: a day's speeds would be a few pixels.
    return !trip && !singleDay_ && shownFirst_.daysTo(shownLast_) >= 2;
}

void TForm1::drawMonths(QDate first, int months)
{
    handlers_.run([&] { drawDays(first, first.addMonths(months).addDays(-1)); });
}

// --- Export -------------------------------------------------------------

void TForm1::btnExportKmlClick()
{
    handlers_.run([this] {
        toLog(QStringLiteral("export day to KML"));
        // What the map shows, whatever the date fields say since.
        const store::StampRange range = store::dateRange(shownFirst_, shownLast_, timeZone());
        exportToKML(range.from, range.to);
    });
}

void TForm1::exportToKML(qint64 dateFrom, qint64 dateTo)
{
    toLog(QStringLiteral("export to KML"));
    export_->start({dateFrom, dateTo}, shownFirst_, shownLast_, timeZone(), trips_->places());
}

// --- Work in progress ---------------------------------------------------

bool TForm1::busy() const
{
    return history_->worker()->pending() > 0;
}

bool TForm1::waitIdle(int timeoutMs)
{
    if (!busy())
        return true;
    QEventLoop loop;
    connect(this, &TForm1::idle, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return !busy();
}
