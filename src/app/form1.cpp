#include "app/form1.h"

#include "app/aboutpage.h"
#include "app/calendar.h"
#include "app/chartlink.h"
#include "app/debuglog.h"
#include "app/mapview.h"
#include "app/pagescheme.h"
#include "app/speedchart.h"
#include "app/theme.h"
#include "app/viewersettings.h"
#include "app/worker.h"
#include "export/gpx.h"
#include "export/kml.h"
#include "geo/distance.h"
#include "io/savefile.h"
#include "map/range.h"
#include "map/speedprofile.h"
#include "map/stats.h"
#include "nav/month.h"
#include "product.h"
#include "store/dayindex.h"
#include "store/history.h"
#include "store/nativename.h"
#include "store/stamp.h"
#include "store/trackpath.h"
#include "trips/tripstext.h"

#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <limits>
#include <stdexcept>

namespace {

const QString caption = QStringLiteral("Drovanta GPS tracks viewer " DROVANTA_VERSION);
const QString noTrack = QString::fromLatin1(map::noTrack);

// Shown until the first track is drawn.
const QString welcomePage = QStringLiteral(
    "<h1>Drovanta GPS tracks viewer</h1> <h3>Drovanta 2.xx</h3> <ul> <li>All tracks stored in "
    "android device root folder: /Drovanta/<b>history</b>/</li> <li>Files with extension "
    "\"db\" and year, for example: \"2019.db\"</li> <li>Copy all such files to your computer "
    "and open with this program</li></ul>");

template <typename W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

void setPixelSize(QWidget* widget, int pixels)
{
    QFont font = widget->font();
    font.setPixelSize(pixels);
    widget->setFont(font);
}

// The formats the Export button writes; the file's extension picks one.
const QStringList exportFilters = {QStringLiteral("KML files (*.kml)"),
                                   QStringLiteral("GPX files (*.gpx)"),
                                   QStringLiteral("Trips (CSV) (*.csv)")};
const QStringList exportSuffixes = {QStringLiteral("kml"), QStringLiteral("gpx"),
                                    QStringLiteral("csv")};

bool hasSuffix(const QString& fileName, const char* suffix)
{
    return QFileInfo(fileName).suffix().compare(QLatin1String(suffix), Qt::CaseInsensitive) == 0;
}

bool isExportFile(const QString& fileName)
{
    return hasSuffix(fileName, "kml") || hasSuffix(fileName, "gpx") || hasSuffix(fileName, "csv");
}

// The one track file, or folder of track files, a drag carries, or "".
QString droppedTrackFile(const QMimeData* mime)
{
    if (!mime || !mime->hasUrls() || mime->urls().size() != 1)
        return {};
    const QUrl url = mime->urls().constFirst();
    if (!url.isLocalFile())
        return {};
    // The name's bytes as the URL carries them: toLocalFile() would replace
    // those that are not UTF-8.
    const QString path = store::fromNativeName(
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
    return hasSuffix(path, "db") || store::isFolderPath(path) ? path : QString();
}

} // namespace

TForm1Dialogs TForm1Dialogs::standard()
{
    TForm1Dialogs dialogs;
    dialogs.askOpenFileName = [](QWidget* parent, const QString& lastFileName) {
        QFileDialog dialog(parent);
        dialog.setObjectName(QStringLiteral("OpenDialog1"));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilter(QStringLiteral("Drovanta 2.xx (*.db)"));
        if (QFileInfo(lastFileName).isDir())
            dialog.setDirectory(lastFileName);
        else if (!lastFileName.isEmpty())
            dialog.selectFile(lastFileName);
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
    dialogs.askOpenFolder = [](QWidget* parent, const QString& lastFolder) {
        QFileDialog dialog(parent);
        dialog.setObjectName(QStringLiteral("OpenFolderDialog"));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        if (!lastFolder.isEmpty())
            dialog.setDirectory(lastFolder);
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
    dialogs.askSaveFileName = [](QWidget* parent, const QString& proposedName) {
        QFileDialog dialog(parent);
        dialog.setObjectName(QStringLiteral("ExportKMLDialog"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilters(exportFilters);
        dialog.setDefaultSuffix(QStringLiteral("kml"));
        dialog.selectFile(proposedName);
        // The format follows the filter: its extension replaces the one of
        // the name, and is added to a name typed without one.
        QObject::connect(
            &dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
                const QString suffix =
                    exportSuffixes.value(exportFilters.indexOf(filter), QStringLiteral("kml"));
                dialog.setDefaultSuffix(suffix);
                const QFileInfo typed(dialog.selectedFiles().value(0));
                if (isExportFile(typed.fileName()))
                    dialog.selectFile(typed.completeBaseName() + QLatin1Char('.') + suffix);
            });
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
    dialogs.showMessage = [](QWidget* parent, QMessageBox::Icon icon, const QString& text) {
        QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
        box.exec();
    };
    dialogs.showFolder = [](const QString& folder) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    };
    return dialogs;
}

TForm1::TForm1(const QLocale& locale, const QString& settingsFile, QWidget* parent)
    : QWidget(parent)
    , locale_(locale)
    , settings_(settingsFile.isEmpty() ? std::make_unique<app::ViewerSettings>()
                                       : std::make_unique<app::ViewerSettings>(settingsFile))
{
    setObjectName(QStringLiteral("Form1"));
    buildControls();
    addShortcuts();
    worker_ = new app::Worker(this);
    connect(worker_, &app::Worker::logLine, this, &TForm1::toLog);
    connect(worker_, &app::Worker::progress, this, &TForm1::showProgress);
    connect(worker_, &app::Worker::busyChanged, this, &TForm1::setBusy);
    connect(worker_, &app::Worker::idle, this, &TForm1::idle);
    FormCreate();
    restoreSettings();
}

TForm1::~TForm1()
{
    // A window closed by the program rather than the user keeps its place too.
    if (!isHidden())
        settings_->setWindowGeometry(saveGeometry());
    // The reading stops before anything it reports to goes.
    delete worker_;
    worker_ = nullptr;
    // Closing the window takes the focus from its fields, whose handlers
    // (a zone or date typed in) must not run on a window half gone.
    for (QObject* child : findChildren<QObject*>())
        child->disconnect(this);
    // The page must go before its profile. Nothing is deleted from the disk:
    // the page file name is never written by this program, and a file of
    // that name belongs to someone else.
    delete WebBrowser;
    WebBrowser = nullptr;
}

// The window's design: every control with its name, text, place and the
// handlers of its events. The left side holds the tabs above the file
// buttons, the right side the date and the trip figures above the map.
void TForm1::buildControls()
{
    resize(959, 647);
    setMinimumSize(760, 600);
    setAcceptDrops(true);

    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(buildLeftSide());
    root->addWidget(buildMapSide(), 1);
    connectHandlers();
}

QWidget* TForm1::buildLeftSide()
{
    LeftSide = named(new QFrame(this), "LeftSide");
    LeftSide->setFixedWidth(377);
    auto* left = new QVBoxLayout(LeftSide);
    left->setContentsMargins(10, 10, 10, 10);
    left->setSpacing(10);

    TabControl1 = named(new QTabWidget(LeftSide), "TabControl1");
    TabControl1->setUsesScrollButtons(false);
    left->addWidget(TabControl1, 1);
    TabControl1->addTab(buildCalendarTab(), QStringLiteral("Travel Calendar"));
    TabControl1->addTab(buildAdvancedTab(), QStringLiteral("Advanced"));
    TabControl1->addTab(buildAboutTab(), QStringLiteral("About"));
    TabControl1->addTab(buildLogTab(), QStringLiteral("Log"));
    TabControl1->addTab(buildOptionsTab(), QStringLiteral("Options"));
    left->addWidget(buildFileButtons());
    return LeftSide;
}

QWidget* TForm1::buildCalendarTab()
{
    TabItem1 = named(new QWidget, "TabItem1");
    auto* calendarTab = new QVBoxLayout(TabItem1);
    calendarTab->setContentsMargins(8, 8, 8, 8);
    calendarTab->setSpacing(8);
    GroupBox3 = named(new QGroupBox(QStringLiteral("Statistics"), TabItem1), "GroupBox3");
    MemoStats = named(new QPlainTextEdit(GroupBox3), "MemoStats");
    MemoStats->setReadOnly(true);
    (new QVBoxLayout(GroupBox3))->addWidget(MemoStats);
    GroupBox3->hide();
    calendarTab->addWidget(GroupBox3);
    Calendar1 = named(new QCalendarWidget(TabItem1), "Calendar1");
    Calendar1->setFixedHeight(297);
    Calendar1->setLocale(locale_);
    Calendar1->setFirstDayOfWeek(locale_.firstDayOfWeek());
    Calendar1->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    Calendar1->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
    Calendar1->setSelectedDate(QDate(2020, 11, 16));
    app::styleCalendar(Calendar1);
    calendarTab->addWidget(Calendar1);
    GroupBox5 = named(new QGroupBox(QStringLiteral("Month trips"), TabItem1), "GroupBox5");
    daysList = named(new QListWidget(GroupBox5), "daysList");
    daysList->setFocusPolicy(Qt::NoFocus);
    daysList->setSelectionMode(QAbstractItemView::NoSelection);
    // The drives of the day shown: a click draws one alone.
    lblTrips = named(new QLabel(QStringLiteral("Trips of the day:"), GroupBox5), "lblTrips");
    tripsList = named(new QListWidget(GroupBox5), "tripsList");
    tripsList->setFocusPolicy(Qt::NoFocus);
    tripsList->setSelectionMode(QAbstractItemView::SingleSelection);
    {
        auto* trips = new QVBoxLayout(GroupBox5);
        trips->setContentsMargins(4, 8, 4, 4);
        // Both lists scroll: the calendar above keeps its full height on a
        // small window.
        daysList->setMinimumHeight(36);
        tripsList->setMinimumHeight(36);
        trips->addWidget(daysList, 3);
        trips->addWidget(lblTrips);
        trips->addWidget(tripsList, 2);
    }
    calendarTab->addWidget(GroupBox5, 1);
    return TabItem1;
}

QWidget* TForm1::buildAdvancedTab()
{
    TabItem2 = named(new QWidget, "TabItem2");
    auto* advancedTab = new QVBoxLayout(TabItem2);
    advancedTab->setContentsMargins(8, 8, 8, 8);
    GroupBox2 = named(new QGroupBox(QStringLiteral("Choose dates"), TabItem2), "GroupBox2");
    {
        auto* dates = new QVBoxLayout(GroupBox2);
        dates->setSpacing(6);
        const QString longDate = nav::dateFieldFormat(locale_);
        auto makeDateEdit = [&](const char* name) {
            auto* edit = named(new QDateEdit(GroupBox2), name);
            edit->setLocale(locale_);
            edit->setDisplayFormat(longDate);
            edit->setCalendarPopup(true);
            edit->calendarWidget()->setLocale(locale_);
            app::styleCalendar(edit->calendarWidget());
            edit->setDate(QDate(2020, 11, 16));
            return edit;
        };
        Label1 = named(new QLabel(QStringLiteral("From:"), GroupBox2), "Label1");
        dateFrom = makeDateEdit("dateFrom");
        Label2 = named(new QLabel(QStringLiteral("To:"), GroupBox2), "Label2");
        dateTo = makeDateEdit("dateTo");
        btnViewDates = named(new QPushButton(QStringLiteral("View selected dates"), GroupBox2),
                             "btnViewDates");
        btnViewDates->setMinimumHeight(36);
        dates->addWidget(Label1);
        dates->addWidget(dateFrom);
        dates->addSpacing(4);
        dates->addWidget(Label2);
        dates->addWidget(dateTo);
        dates->addSpacing(10);
        dates->addWidget(btnViewDates);
    }
    advancedTab->addWidget(GroupBox2);
    advancedTab->addStretch(1);
    return TabItem2;
}

QWidget* TForm1::buildAboutTab()
{
    TabItem3 = named(new QWidget, "TabItem3");
    {
        auto* about = new QVBoxLayout(TabItem3);
        about->setContentsMargins(14, 14, 14, 14);
        about->setSpacing(4);
        lblAbout = named(new QLabel(app::aboutText(), TabItem3), "lblAbout");
        lblAbout->setTextFormat(Qt::RichText);
        lblAbout->setWordWrap(true);
        lblAbout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        lblAbout->setOpenExternalLinks(true);
        lblAbout->setTextInteractionFlags(Qt::TextBrowserInteraction);
        about->addWidget(lblAbout);
        about->addStretch(1);
    }
    return TabItem3;
}

QWidget* TForm1::buildLogTab()
{
    TabItemLog = named(new QWidget, "TabItemLog");
    MemoLog = named(new QPlainTextEdit(TabItemLog), "MemoLog");
    MemoLog->setReadOnly(true);
    (new QVBoxLayout(TabItemLog))->addWidget(MemoLog);
    return TabItemLog;
}

QWidget* TForm1::buildOptionsTab()
{
    TabItem7 = named(new QWidget, "TabItem7");
    {
        auto* options = new QVBoxLayout(TabItem7);
        options->setContentsMargins(14, 14, 14, 14);
        cbOneColor = named(new QCheckBox(QStringLiteral("Use one track color (Red)"), TabItem7),
                           "cbOneColor");
        cbOptimize =
            named(new QCheckBox(QStringLiteral("Optimize long tracks (Save resources)"), TabItem7),
                  "cbOptimize");
        cbFitTrack = named(new QCheckBox(QStringLiteral("Fit the map to the track"), TabItem7),
                           "cbFitTrack");
        cbSpeedChart =
            named(new QCheckBox(QStringLiteral("Show the speed chart below the map"), TabItem7),
                  "cbSpeedChart");
        cbOneColor->setChecked(true);
        cbOptimize->setChecked(true);
        cbFitTrack->setChecked(true);
        options->addWidget(cbOneColor);
        options->addWidget(cbOptimize);
        options->addWidget(cbFitTrack);
        options->addWidget(cbSpeedChart);
        options->addSpacing(10);
        // Days run from midnight to midnight of this zone: UTC as the phone
        // stamps them, this computer's zone, or any zone typed or picked.
        lblTimeZone = named(new QLabel(QStringLiteral("Days and clock times in the time zone:"),
                                       TabItem7),
                            "lblTimeZone");
        cbTimeZone = named(new QComboBox(TabItem7), "cbTimeZone");
        cbTimeZone->setEditable(true);
        cbTimeZone->setInsertPolicy(QComboBox::NoInsert);
        cbTimeZone->completer()->setFilterMode(Qt::MatchContains);
        cbTimeZone->completer()->setCompletionMode(QCompleter::PopupCompletion);
        cbTimeZone->completer()->setCaseSensitivity(Qt::CaseInsensitive);
        lblTimeZone->setBuddy(cbTimeZone);
        fillTimeZones();
        options->addWidget(lblTimeZone);
        options->addWidget(cbTimeZone);
        options->addStretch(1);
    }
    return TabItem7;
}

QWidget* TForm1::buildFileButtons()
{
    GroupBoxFile =
        named(new QGroupBox(QStringLiteral("DRX History file (*.db)"), LeftSide), "GroupBoxFile");
    GroupBoxFile->setFixedHeight(124);
    {
        // Opening above, the export below: three captions do not fit one
        // row of the left side.
        auto* file = new QGridLayout(GroupBoxFile);
        file->setContentsMargins(6, 8, 6, 4);
        file->setHorizontalSpacing(0);
        file->setVerticalSpacing(6);
        // "Open..." and its drop-down of recent files share the place of one
        // button.
        btnOpen = named(new QPushButton(QStringLiteral("Open..."), GroupBoxFile), "btnOpen");
        btnOpen->setFixedHeight(41);
        btnOpen->setToolTip(QStringLiteral("Open a track file (Ctrl+O)"));
        // The phone keeps a file per year in one folder: all of them open
        // as one calendar.
        btnOpenFolder = named(new QPushButton(QStringLiteral("Open folder\u2026"), GroupBoxFile),
                              "btnOpenFolder");
        btnOpenFolder->setFixedHeight(41);
        btnOpenFolder->setToolTip(
            QStringLiteral("Open a folder of year files as one history (Ctrl+Shift+O)"));
        // The files opened lately, one click away on the drop-down beside
        // "Open...".
        btnRecent = named(new QToolButton(GroupBoxFile), "btnRecent");
        btnRecent->setFixedSize(24, 41);
        btnRecent->setArrowType(Qt::DownArrow);
        btnRecent->setToolTip(QStringLiteral("Recent files"));
        btnRecent->setPopupMode(QToolButton::InstantPopup);
        recentMenu = named(new QMenu(QStringLiteral("Recent"), btnRecent), "recentMenu");
        btnRecent->setMenu(recentMenu);
        btnExportKml = named(new QPushButton(QStringLiteral("Export Track to KML"), GroupBoxFile),
                             "btnExportKml");
        btnExportKml->setFixedHeight(41);
        btnExportKml->setEnabled(false);
        btnExportKml->setToolTip(QStringLiteral("Export the day or range shown (Ctrl+E)"));
        file->addWidget(btnOpen, 0, 0);
        file->addWidget(btnRecent, 0, 1);
        file->setColumnMinimumWidth(2, 8);
        file->addWidget(btnOpenFolder, 0, 3);
        file->addWidget(btnExportKml, 1, 0, 1, 4);
        file->setColumnStretch(0, 1);
        file->setColumnStretch(3, 1);
    }
    return GroupBoxFile;
}

QWidget* TForm1::buildMapSide()
{
    auto* mapSide = named(new QWidget(this), "MapSide");
    mapSide->setAttribute(Qt::WA_StyledBackground);
    auto* right = new QVBoxLayout(mapSide);
    right->setContentsMargins(7, 8, 6, 2);
    right->setSpacing(5);
    lblMapDate = named(new QLabel(QStringLiteral("..."), mapSide), "lblMapDate");
    lblStats = named(new QLabel(QStringLiteral("..."), mapSide), "lblStats");
    for (QLabel* label : {lblMapDate, lblStats}) {
        setPixelSize(label, 16);
        // The figures wrap rather than vanish when the window is narrow.
        label->setWordWrap(true);
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    lblNotes = named(new QLabel(mapSide), "lblNotes");
    lblNotes->setWordWrap(true);
    lblNotes->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    lblNotes->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblNotes->hide();
    right->addWidget(lblMapDate);
    right->addWidget(lblStats);
    right->addWidget(lblNotes);
    right->addSpacing(6);

    // Drops on the map are the window's, like drops anywhere else on it.
    const app::MapView map =
        app::createMapView(mapSide, this, [this](QEvent* event) { QWidget::event(event); });
    WebBrowser = map.view;
    pages_ = map.pages;
    // The progress of long reads floats over the top of the map.
    auto* mapArea = new QGridLayout;
    mapArea->setContentsMargins(0, 0, 0, 0);
    mapArea->addWidget(WebBrowser, 0, 0);
    ProgressBar1 = named(new QProgressBar(mapSide), "ProgressBar1");
    ProgressBar1->setFixedWidth(320);
    ProgressBar1->setFormat(QStringLiteral("%v / %m fixes"));
    ProgressBar1->hide();
    mapArea->addWidget(ProgressBar1, 0, 0, Qt::AlignHCenter | Qt::AlignTop);
    ProgressBar1->raise();
    right->addLayout(mapArea, 1);
    // Work that takes longer than half a second shows how far it got.
    busyTimer_ = new QTimer(this);
    busyTimer_->setSingleShot(true);
    busyTimer_->setInterval(500);
    connect(busyTimer_, &QTimer::timeout, this, [this] {
        ProgressBar1->show();
        // The heading names the range on its way already: the figures of
        // the one before are greyed until its own arrive.
        if (pendingDraw_)
            lblStats->setEnabled(false);
    });
    SpeedChart = named(new app::SpeedChart(mapSide), "SpeedChart");
    SpeedChart->setLocale(locale_);
    right->addWidget(SpeedChart);
    new app::ChartLink(SpeedChart, WebBrowser->page(), this);
    // What the last export did, with a link to its folder.
    lblStatus = named(new QLabel(mapSide), "lblStatus");
    lblStatus->setTextFormat(Qt::RichText);
    lblStatus->setWordWrap(true);
    lblStatus->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse
                                       | Qt::LinksAccessibleByKeyboard);
    lblStatus->hide();
    right->addWidget(lblStatus);
    return mapSide;
}

void TForm1::connectHandlers()
{
    connect(btnOpen, &QPushButton::clicked, this, &TForm1::btnOpenClick);
    connect(btnOpenFolder, &QPushButton::clicked, this, &TForm1::btnOpenFolderClick);
    connect(btnExportKml, &QPushButton::clicked, this, &TForm1::btnExportKmlClick);
    connect(btnViewDates, &QPushButton::clicked, this, &TForm1::btnViewDatesClick);
    connect(cbSpeedChart, &QCheckBox::toggled, this, [this](bool visible) {
        settings_->setOption(app::ViewerSettings::Option::SpeedChart, visible);
        runHandler([this, visible] { showSpeedChart(visible); });
    });
    connect(dateTo, &QDateEdit::dateChanged, this, &TForm1::dateToChange);
    // A change of the date (by a click, the keyboard or code) and a click on a
    // day both run the handler, so a click on another day runs it twice.
    connect(Calendar1, &QCalendarWidget::selectionChanged, this, &TForm1::Calendar1DateSelected);
    connect(Calendar1, &QCalendarWidget::clicked, this, &TForm1::Calendar1DateSelected);
    connect(Calendar1, &QCalendarWidget::currentPageChanged, this, &TForm1::followCalendarPage);
    connect(recentMenu, &QMenu::aboutToShow, this, &TForm1::fillRecentMenu);
    connect(daysList, &QListWidget::itemClicked, this, &TForm1::daysListClick);
    connect(tripsList, &QListWidget::itemClicked, this, &TForm1::tripsListClick);
    connect(lblStatus, &QLabel::linkActivated, this,
            [this](const QString& link) { dialogs.showFolder(QUrl(link).toLocalFile()); });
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
    shortcut("actQuit", QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { close(); });
}

// What the last run left: the options, the window's place and size. The
// last file is not opened again by itself; it waits in the recent list.
void TForm1::restoreSettings()
{
    using Option = app::ViewerSettings::Option;
    const std::pair<QCheckBox*, Option> options[] = {{cbOneColor, Option::OneColor},
                                                     {cbOptimize, Option::Thinning},
                                                     {cbFitTrack, Option::FitTrack}};
    for (const auto& [box, option] : options) {
        box->setChecked(settings_->option(option, box->isChecked()));
        connect(box, &QCheckBox::toggled, this,
                [this, option](bool on) { settings_->setOption(option, on); });
    }
    if (const QByteArray geometry = settings_->windowGeometry(); !geometry.isEmpty())
        restoreGeometry(geometry);
    const QString zoneName = settings_->timeZoneName();
    zone_ = store::timeZoneNamed(zoneName).value_or(QTimeZone::utc());
    SpeedChart->setTimeZone(zone_);
    {
        const QSignalBlocker quiet(cbTimeZone);
        const int index = cbTimeZone->findData(zoneName);
        cbTimeZone->setCurrentIndex(index >= 0 ? index : 0);
    }
    connect(cbTimeZone, &QComboBox::activated, this, &TForm1::timeZonePicked);
    // A name typed that is no zone gives way to the zone in use.
    connect(cbTimeZone->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (cbTimeZone->findText(cbTimeZone->currentText()) >= 0)
            return;
        const int index = cbTimeZone->findData(settings_->timeZoneName());
        cbTimeZone->setCurrentIndex(index >= 0 ? index : 0);
        cbTimeZone->setEditText(cbTimeZone->itemText(cbTimeZone->currentIndex()));
    });
}

void TForm1::fillTimeZones()
{
    cbTimeZone->addItem(QStringLiteral("UTC"), QStringLiteral("UTC"));
    cbTimeZone->addItem(QStringLiteral("This computer's zone (%1)")
                            .arg(QString::fromUtf8(QTimeZone::systemTimeZoneId())),
                        QStringLiteral("local"));
    for (const QByteArray& id : QTimeZone::availableTimeZoneIds()) {
        const QString name = QString::fromUtf8(id);
        // Only the names of places: the list also holds fixed offsets and
        // aliases of UTC, which the first entry stands for.
        if (!name.contains(QLatin1Char('/')) || name.startsWith(QLatin1String("Etc/")))
            continue;
        cbTimeZone->addItem(name, name);
    }
}

QDate TForm1::today() const
{
    // In UTC the calendar opens on this computer's date, as it always has.
    if (zone_ == QTimeZone::utc())
        return QDate::currentDate();
    return QDateTime::currentDateTime().toTimeZone(zone_).date();
}

void TForm1::timeZonePicked(int index)
{
    const QString name = cbTimeZone->itemData(index).toString();
    const std::optional<QTimeZone> zone = store::timeZoneNamed(name);
    if (!zone)
        return;
    settings_->setTimeZoneName(name);
    if (*zone == zone_)
        return;
    zone_ = *zone;
    toLog(QStringLiteral("Time zone: ") + name);
    SpeedChart->setTimeZone(zone_);
    // The days are other days now: the month is listed again and what is
    // shown drawn again.
    drawAgain();
}

void TForm1::fillRecentMenu()
{
    recentMenu->clear();
    const QStringList files = settings_->recentFiles();
    for (const QString& file : files) {
        QAction* action = recentMenu->addAction(QDir::toNativeSeparators(file));
        action->setData(file);
        connect(action, &QAction::triggered, this, [this, file] { openFile(file); });
    }
    if (files.isEmpty()) {
        recentMenu->addAction(QStringLiteral("No recent files"))->setEnabled(false);
        return;
    }
    recentMenu->addSeparator();
    connect(recentMenu->addAction(QStringLiteral("Clear list")), &QAction::triggered, this,
            [this] { settings_->clearRecentFiles(); });
}

void TForm1::closeEvent(QCloseEvent* event)
{
    settings_->setWindowGeometry(saveGeometry());
    settings_->sync();
    QWidget::closeEvent(event);
}

void TForm1::FormCreate()
{
    toLog(QStringLiteral("APP FormCreate"));
    setDatabaseMode(false);
    singleDay_ = true;
    htmlFilename_ = QDir(QDir::tempPath()).filePath(QStringLiteral("drx.hml"));

    // Self-test of the distance function, in the user's number format.
    QLocale plain = locale_;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    const double distance = geo::getDistance(55.821604, 37.603613, 55.821474, 37.635702);
    toLog(QStringLiteral("Test diastance(2.03km): ") + plain.toString(distance, 'f', 2));

    TabControl1->setCurrentWidget(TabItem3);
    initWelcome();
    TabControl1->setTabVisible(TabControl1->indexOf(TabItemLog), false);
    setWindowTitle(caption);
    credentials_ = map::Credentials::load();
    const bool chartVisible = settings_->option(app::ViewerSettings::Option::SpeedChart, true);
    const QSignalBlocker quiet(cbSpeedChart);
    cbSpeedChart->setChecked(chartVisible);
    SpeedChart->setVisible(chartVisible);
}

void TForm1::initWelcome()
{
    WebBrowser->setHtml(welcomePage, QUrl());
}

bool TForm1::databaseMode() const
{
    return !GroupBox5->isHidden();
}

void TForm1::setDatabaseMode(bool on)
{
    Calendar1->setVisible(on);
    GroupBox5->setVisible(on);
    btnExportKml->setVisible(on);
    TabControl1->setTabEnabled(TabControl1->indexOf(TabItem1), on);
    TabControl1->setTabEnabled(TabControl1->indexOf(TabItem2), on);
}

void TForm1::toLog(const QString& text) const
{
    app::writeLog(text);
}

void TForm1::toMemo(const QString& text)
{
    MemoStats->appendPlainText(text);
}

template <typename Body> void TForm1::runHandler(Body&& body)
{
    ++handlerDepth_;
    try {
        body();
    } catch (const std::exception& error) {
        reportError(QString::fromUtf8(error.what()));
    }
    if (--handlerDepth_ > 0 || pendingErrors_.isEmpty())
        return;
    const QStringList errors = std::exchange(pendingErrors_, {});
    dialogs.showMessage(this, QMessageBox::Warning, errors.join(QStringLiteral("\n\n")));
}

void TForm1::reportError(const QString& message)
{
    if (!pendingErrors_.contains(message))
        pendingErrors_ << message;
}

// --- Track file ---------------------------------------------------------

void TForm1::btnOpenClick()
{
    runHandler([this] {
        const QString start =
            lastOpenFileName_.isEmpty() ? settings_->lastOpenFolder() : lastOpenFileName_;
        // The dialog shows the bytes of a name that are not UTF-8 as U+FFFD.
        const QString fileName = store::recoverNativeName(dialogs.askOpenFileName(this, start));
        if (fileName.isEmpty())
            return;
        lastOpenFileName_ = fileName;
        settings_->setLastOpenFolder(QFileInfo(fileName).absolutePath());
        openTrackFile(fileName);
    });
}

void TForm1::btnOpenFolderClick()
{
    runHandler([this] {
        const QString start = lastOpenFolder_.isEmpty()
                                  ? settings_->lastOpenFolder()
                                  : QFileInfo(lastOpenFolder_).absolutePath();
        const QString folder = store::recoverNativeName(dialogs.askOpenFolder(this, start));
        if (folder.isEmpty())
            return;
        lastOpenFolder_ = folder;
        settings_->setLastOpenFolder(QFileInfo(folder).absolutePath());
        openTrackFile(folder);
    });
}

void TForm1::openFile(const QString& fileName)
{
    runHandler([&] { openTrackFile(fileName); });
}

void TForm1::startWithFile(const QString& fileName)
{
    TabControl1->setCurrentWidget(TabItem1);
    lblMapDate->clear();
    lblStats->clear();
    // Once the window is on screen, the same steps as "Open...".
    QTimer::singleShot(0, this, [this, fileName] { openFile(fileName); });
}

void TForm1::setDateBounds(QDate first, QDate last)
{
    if (!first.isValid() || !last.isValid())
        return;
    // "From:" first: moving "To:" back pulls "From:" along.
    dateFrom->setDate(first);
    dateTo->setDate(last);
}

void TForm1::openTrackFile(const QString& fileName)
{
    toLog(QStringLiteral("OpenFile: ") + fileName);
    // The new file is opened, counted and indexed before anything of the old
    // one is let go: a file that is no track file changes nothing.
    worker_->open(fileName, today(), zone_, [this](const app::OpenOutcome& outcome) {
        runHandler([&] { fileOpened(outcome); });
    });
}

void TForm1::fileOpened(const app::OpenOutcome& outcome)
{
    if (!outcome.error.isEmpty()) {
        reportError(outcome.error);
        return;
    }
    lastScanMonth_ = -1;
    MemoStats->clear();
    lblStatus->hide();
    closeDatabase();
    settings_->addRecentFile(outcome.path);
    openDatabase(outcome);
    // Even when today could not be listed or drawn, the file is open and
    // can be browsed.
    setDatabaseMode(true);
    TabControl1->setCurrentWidget(TabItem1);
    if (outcome.folder)
        folderOpened(outcome);
}

// What a folder's opening found besides its fixes: the log names the files
// that joined, and one message the files left out and the days that two
// files share.
void TForm1::folderOpened(const app::OpenOutcome& outcome)
{
    for (const QString& file : outcome.files)
        toLog(store::joinedLogLine(file));
    QStringList notes;
    for (const QString& note : {outcome.passedOver, outcome.overlaps}) {
        if (!note.isEmpty()) {
            toLog(note);
            notes << note;
        }
    }
    if (!notes.isEmpty())
        dialogs.showMessage(this, QMessageBox::Information, notes.join(QStringLiteral("\n\n")));
}

void TForm1::closeDatabase()
{
    openPath_.clear();
    index_.reset();
    drawnRange_.reset();
}

void TForm1::openDatabase(const app::OpenOutcome& outcome)
{
    openPath_ = outcome.path;
    index_ = outcome.index;
    setWindowTitle(outcome.path);
    toMemo(QStringLiteral("Total: %1 points").arg(outcome.total));
    try {
        // A file without fixes this month opens on its last day; the
        // "Advanced" tab offers its whole span.
        const nav::OpeningDays& opening = outcome.opening;
        setDateBounds(opening.rangeFrom, opening.rangeTo);
        // Runs the calendar's handler at once when the date changes.
        Calendar1->setSelectedDate(opening.day.isValid() ? opening.day : today());
        scanCurrentMonth(Calendar1->selectedDate());
    } catch (const std::exception& error) {
        reportError(QString::fromUtf8(error.what()));
    }
}

// --- Month scan and date selection --------------------------------------

void TForm1::scanCurrentMonth(QDate date)
{
    lblMapDate->setText(nav::mapDateLabel(date, locale_));
    quint64 listing = 0;
    if (date.month() != lastScanMonth_ || date.year() != lastScanYear_)
        listing = listMonth(date);
    // One request: a month that cannot be listed has its day not drawn.
    requestShow(listing, store::dayRange(date, zone_), TripList::Split);
}

// The window's part of a listing; the counts come with the worker's answer.
quint64 TForm1::listMonth(QDate date)
{
    toLog(QStringLiteral("Scan current month"));
    daysList->clear();
    lastScanMonth_ = date.month();
    lastScanYear_ = date.year();
    return ++listGeneration_;
}

void TForm1::Calendar1DateSelected()
{
    runHandler([this] {
        const QDate date = Calendar1->selectedDate();
        toLog(nav::selectedDateLogLine(date, locale_));
        singleDay_ = true;
        scanCurrentMonth(date);
    });
}

// The month and year buttons of the calendar only turn its page; they take
// the selected day along, cut down to the new month's length, as a change of
// the date that runs the handler once.
void TForm1::followCalendarPage(int year, int month)
{
    const QDate selected = Calendar1->selectedDate();
    if (selected.year() == year && selected.month() == month)
        return;
    const QDate first(year, month, 1);
    Calendar1->setSelectedDate(first.addDays(qMin(selected.day(), first.daysInMonth()) - 1));
}

void TForm1::btnViewDatesClick()
{
    runHandler([this] {
        const QDate first = dateFrom->date();
        const QDate last = dateTo->date();
        if (first > last) {
            // The map keeps what it shows: an empty range drawn instead would
            // read as "no track" on days that have one.
            const QString format = dateFrom->displayFormat();
            dialogs.showMessage(
                this, QMessageBox::Information,
                QStringLiteral("The start date (%1) is after the end date (%2). "
                               "Choose a start date on or before the end date.")
                    .arg(locale_.toString(first, format), locale_.toString(last, format)));
            return;
        }
        singleDay_ = false;
        lblMapDate->setText(nav::rangeDateLabel(first, last, locale_));
        // Both days included: from the start of "From:" to the end of "To:".
        const store::StampRange range = store::dateRange(first, last, zone_);
        showTrackonMap(range.from, range.to);
    });
}

void TForm1::drawAgain()
{
    if (!databaseMode())
        return;
    if (!singleDay_) {
        btnViewDatesClick();
        return;
    }
    runHandler([this] {
        // The file may have grown since: the month is listed again too.
        lastScanMonth_ = -1;
        scanCurrentMonth(Calendar1->selectedDate());
    });
}

void TForm1::dateToChange()
{
    runHandler([this] {
        const qint64 a = store::dateToStamp(QDateTime(dateFrom->date(), QTime(0, 0)));
        const qint64 b = store::dateToStamp(QDateTime(dateTo->date(), QTime(0, 0)));
        if (a <= b)
            return;
        toLog(QStringLiteral("dateFromChange: UPDATE: ") + QString::number(a));
        dateFrom->setDate(dateTo->date());
    });
}

// --- Track drawing ------------------------------------------------------

void TForm1::showTrackonMap(qint64 dateFrom, qint64 dateTo)
{
    requestShow(0, {dateFrom, dateTo});
}

void TForm1::requestShow(quint64 listGeneration, store::StampRange range, TripList trips)
{
    app::ShowRequest request;
    request.listGeneration = listGeneration;
    request.year = lastScanYear_;
    request.month = lastScanMonth_ > 0 ? lastScanMonth_ : 0;
    request.zone = zone_;
    request.range = range;
    request.options = {cbOneColor->isChecked(), cbOptimize->isChecked()};
    request.options.fit = cbFitTrack->isChecked();
    request.options.markers = request.options.legend = request.options.scale = true;
    request.options.zone = zone_;
    request.credentials = credentials_;
    // A hidden chart is not worked out.
    request.profileColumns = cbSpeedChart->isChecked() ? app::SpeedChart::profileColumns : 0;
    request.listTrips = trips == TripList::Split;
    const DrawKey key{range, request.options.oneColor, request.options.optimize,
                      request.options.fit, zone_};
    if (trips != TripList::Keep) {
        // Another day or range: the trips of a day replace the list once
        // drawn; a range has none listed.
        dayTrips_.clear();
        tripsList->clear();
    }
    if (pendingDraw_ != key) {
        // A newer drawing: the one in progress stops, and its page never
        // replaces this one's.
        request.drawGeneration = ++drawGeneration_;
        pendingDraw_ = key;
    } else if (listGeneration == 0) {
        return;
    }
    worker_->supersede(listGeneration_, drawGeneration_);
    worker_->show(request, [this](const app::ShowOutcome& outcome) {
        runHandler([&] { shown(outcome); });
    });
}

void TForm1::fileReopened(const app::Reopened& reopened)
{
    if (!reopened.happened)
        return;
    if (!reopened.error.isEmpty()) {
        reportError(reopened.error);
        return;
    }
    index_ = reopened.index;
    if (!reopened.overlaps.isEmpty())
        dialogs.showMessage(this, QMessageBox::Information, reopened.overlaps);
}

void TForm1::shown(const app::ShowOutcome& outcome)
{
    fileReopened(outcome.reopened);
    const app::ShowRequest& request = outcome.request;
    const bool current = request.drawGeneration != 0 && request.drawGeneration == drawGeneration_;
    if (current)
        pendingDraw_.reset();
    // A listing lands when its month is still the one on the list.
    if (request.year == lastScanYear_ && request.month == lastScanMonth_) {
        const QDate month(request.year, request.month, 1);
        if (outcome.listed) {
            daysList->setUpdatesEnabled(false);
            daysList->clear();
            daysList->addItems(nav::dayListEntries(month, outcome.counts, locale_));
            // The entries of days, in day order, carry their date.
            int row = 0;
            for (size_t i = 0; i < outcome.counts.size(); ++i) {
                if (outcome.counts[i] > 0)
                    daysList->item(row++)->setData(Qt::UserRole,
                                                    QDate(request.year, request.month, int(i) + 1));
            }
            daysList->setUpdatesEnabled(true);
            app::markDaysWithFixes(Calendar1, month, outcome.counts);
        } else if (!outcome.listError.isEmpty()) {
            daysList->clear();
            app::markDaysWithFixes(Calendar1, month, {});
            // A month that could not be listed is not cached: the next pick
            // in it tries again instead of showing an empty list as if it
            // were right.
            lastScanMonth_ = -1;
            reportError(outcome.listError);
        }
    }
    if (!current || outcome.cancelled)
        return;
    lblStats->setEnabled(true);
    drawnRange_.reset();
    SpeedChart->clear();
    // The row count reaches the controls before a bad row's message.
    if (outcome.found)
        showFound(*outcome.found);
    if (!outcome.drawError.isEmpty())
        reportError(outcome.drawError);
    if (outcome.drawing) {
        loadPage(outcome.drawing->html);
        lblStats->setText(map::statsLabel(outcome.drawing->stats, locale_, map::Thousands::Grouped));
        showNotes(outcome.drawing->notes());
        drawnRange_ = request.range;
        if (outcome.profile)
            SpeedChart->setProfile(*outcome.profile);
        if (outcome.trips)
            showTrips(*outcome.trips);
        showSpeedChart(cbSpeedChart->isChecked());
    }
}

void TForm1::showFound(const map::RangeFound& found)
{
    toMemo(QStringLiteral("found: %1 points").arg(found.rows));
    const bool track = found.positions > 0;
    // A range of glitches only says why it holds no track.
    showNotes(track || !found.glitches.count ? QStringList() : QStringList{found.glitches.note()});
    btnExportKml->setEnabled(track);
    WebBrowser->setVisible(track);
    if (!track) {
        WebBrowser->setUrl(QUrl(QStringLiteral("about:blank")));
        // The figures of the range before would read as this range's.
        lblStats->setText(noTrack);
        // An empty chart beside no map says nothing; it comes back with the
        // next track.
        SpeedChart->hide();
    }
}

void TForm1::showTrips(const trips::RangeTrips& found)
{
    dayTrips_ = found.trips;
    tripsList->clear();
    for (size_t i = 0; i < dayTrips_.size(); ++i) {
        auto* item = new QListWidgetItem(trips::listEntry(dayTrips_[i], zone_, locale_, false));
        item->setData(Qt::UserRole, int(i));
        item->setToolTip(trips::figuresText(dayTrips_[i], locale_));
        tripsList->addItem(item);
    }
}

void TForm1::daysListClick(QListWidgetItem* item)
{
    const QDate day = item ? item->data(Qt::UserRole).toDate() : QDate();
    if (!day.isValid())
        return;
    if (Calendar1->selectedDate() == day) {
        // The day shown: drawn whole again, as a click on it in the calendar.
        Calendar1DateSelected();
        return;
    }
    Calendar1->setSelectedDate(day);
}

void TForm1::tripsListClick(QListWidgetItem* item)
{
    runHandler([&] {
        const int index = item ? item->data(Qt::UserRole).toInt() : -1;
        if (index < 0 || size_t(index) >= dayTrips_.size())
            return;
        const trips::Trip& trip = dayTrips_[size_t(index)];
        lblMapDate->setText(nav::mapDateLabel(Calendar1->selectedDate(), locale_)
                            + QStringLiteral(", ") + trips::timeSpan(trip, zone_));
        // From the trip's first fix to its last, both included.
        requestShow(0, {trip.start.stamp, trip.end.stamp + 1}, TripList::Keep);
    });
}

void TForm1::showNotes(const QStringList& notes)
{
    lblNotes->setText(notes.join(QLatin1Char('\n')));
    lblNotes->setVisible(!notes.isEmpty());
}

void TForm1::loadPage(const QByteArray& html)
{
    // The functions that let the speed chart mark a fix go with the page.
    WebBrowser->setUrl(pages_->publish(html + app::ChartLink::pageScript()));
}

// A hidden chart is not worked out: turning it on reads the range drawn last.
void TForm1::showSpeedChart(bool visible)
{
    SpeedChart->setVisible(visible);
    if (!visible) {
        SpeedChart->clear();
        return;
    }
    if (!drawnRange_ || SpeedChart->profile().rows > 0)
        return;
    const store::StampRange range = *drawnRange_;
    worker_->speedProfile(range, app::SpeedChart::profileColumns,
                          [this, range](const map::SpeedProfile& profile) {
                              // Only for the range still on the map.
                              if (drawnRange_ == range && !SpeedChart->isHidden())
                                  SpeedChart->setProfile(profile);
                          });
}

// --- KML export ---------------------------------------------------------

void TForm1::btnExportKmlClick()
{
    runHandler([this] {
        toLog(QStringLiteral("export day to KML"));
        const store::StampRange range =
            singleDay_ ? store::dayRange(Calendar1->selectedDate(), zone_)
                       : store::dateRange(dateFrom->date(), dateTo->date(), zone_);
        exportToKML(range.from, range.to);
    });
}

void TForm1::exportToKML(qint64 dateFrom, qint64 dateTo)
{
    toLog(QStringLiteral("export to KML"));
    const store::StampRange range{dateFrom, dateTo};
    if (index_ && index_->answers(range) && index_->count(range) > 0) {
        // The index knows there is a track: the dialog comes at once, and
        // the document is read and written once a name was chosen.
        btnExportKml->setEnabled(true);
        const QString target = askExportTarget();
        if (!target.isEmpty())
            exportRange(range, target);
        return;
    }
    // Otherwise the rows are read first, to know whether there are any.
    worker_->exportTrack(range, QString(), app::Worker::Format::Kml,
                         [this, range](const app::ExportOutcome& outcome) {
                             runHandler([&] { exportRead(range, outcome); });
                         });
}

void TForm1::showSaved(const QString& fileName)
{
    const QFileInfo saved(fileName);
    lblStatus->setText(
        QStringLiteral("Exported to %1 &nbsp; <a href=\"%2\">Show in folder</a>")
            .arg(QDir::toNativeSeparators(saved.absoluteFilePath()).toHtmlEscaped(),
                 QUrl::fromLocalFile(saved.absolutePath()).toString().toHtmlEscaped()));
    lblStatus->show();
}

void TForm1::exportToGPX(qint64 dateFrom, qint64 dateTo, const QString& fileName)
{
    exportRange({dateFrom, dateTo}, fileName);
}

QString TForm1::askExportTarget()
{
    // Named after what it holds: the calendar's day, or both days of a range.
    const QString proposed =
        singleDay_ ? kml::defaultFileName(Calendar1->selectedDate())
                   : kml::defaultFileName(dateFrom->date(), dateTo->date());
    // In the folder of the last export, or else the user's documents rather
    // than wherever the program was started from.
    QString folder = settings_->lastExportFolder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QString target = dialogs.askSaveFileName(this, QDir(folder).filePath(proposed));
    // A name typed without an extension gets the one of its kind.
    if (!target.isEmpty() && QFileInfo(target).suffix().isEmpty())
        target +=
            target.endsWith(QLatin1Char('.')) ? QStringLiteral("kml") : QStringLiteral(".kml");
    // A slip in the dialog must not replace the track being read, nor the
    // newest rows SQLite keeps beside it.
    if (!target.isEmpty()) {
        if (const QString clash = store::trackFileClash(target, openPath_); !clash.isEmpty())
            throw std::runtime_error(clash.toStdString());
    }
    return target;
}

// Reads the range and writes it to target, KML or GPX by its extension.
void TForm1::exportRange(store::StampRange range, const QString& target)
{
    const auto format = hasSuffix(target, "gpx")   ? app::Worker::Format::Gpx
                        : hasSuffix(target, "csv") ? app::Worker::Format::TripsCsv
                                                   : app::Worker::Format::Kml;
    worker_->exportTrack(
        range, target, format,
        [this, target](const app::ExportOutcome& outcome) {
            runHandler([&] { exportWritten(outcome, target); });
        },
        zone_);
}

void TForm1::exportRead(store::StampRange range, const app::ExportOutcome& outcome)
{
    fileReopened(outcome.reopened);
    if (!outcome.error.isEmpty())
        throw std::runtime_error(outcome.error.toStdString());
    if (!outcome.reopened.error.isEmpty())
        return;
    if (outcome.document.rows == 0) {
        // A range of glitches only says why it holds no track.
        const store::Glitches& glitches = outcome.document.glitches;
        dialogs.showMessage(this, QMessageBox::Information,
                            glitches.count ? noTrack + QLatin1Char('\n') + glitches.note()
                                           : noTrack);
        return;
    }
    btnExportKml->setEnabled(true);
    const QString target = askExportTarget();
    if (target.isEmpty())
        return;
    // The KML document read already is written as it is; a GPX document is
    // read anew.
    if (hasSuffix(target, "gpx") || hasSuffix(target, "csv")) {
        exportRange(range, target);
        return;
    }
    worker_->save(outcome.document.bytes, target,
                  [this, target](const app::ExportOutcome& written) {
                      runHandler([&] { exportWritten(written, target); });
                  });
}

void TForm1::exportWritten(const app::ExportOutcome& outcome, const QString& target)
{
    fileReopened(outcome.reopened);
    if (!outcome.error.isEmpty())
        throw std::runtime_error(outcome.error.toStdString());
    if (outcome.saved) {
        settings_->setLastExportFolder(QFileInfo(target).absolutePath());
        showSaved(target);
    }
    // The track file lost the range's fixes since they were counted.
    if (!outcome.saved && outcome.reopened.error.isEmpty())
        dialogs.showMessage(this, QMessageBox::Information, noTrack);
}

// --- Work in progress ---------------------------------------------------

bool TForm1::busy() const
{
    return worker_->pending() > 0;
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

void TForm1::setBusy(bool busy)
{
    if (busy) {
        setCursor(Qt::BusyCursor);
        ProgressBar1->setRange(0, 0);
        busyTimer_->start();
    } else {
        unsetCursor();
        busyTimer_->stop();
        ProgressBar1->hide();
    }
}

void TForm1::showProgress(qint64 rows, qint64 total)
{
    if (total > 0) {
        const int maximum = int(qMin<qint64>(total, std::numeric_limits<int>::max()));
        ProgressBar1->setRange(0, maximum);
        ProgressBar1->setValue(int(qMin<qint64>(rows, maximum)));
    } else {
        ProgressBar1->setRange(0, 0); // how much is left is not known
    }
}

// --- Dropping a track file ------------------------------------------------

void TForm1::dragEnterEvent(QDragEnterEvent* event)
{
    if (!droppedTrackFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TForm1::dragMoveEvent(QDragMoveEvent* event)
{
    if (!droppedTrackFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event)
{
    const QString path = droppedTrackFile(event->mimeData());
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    // Opened once the drag has ended, so a message box cannot hold it up.
    QTimer::singleShot(0, this, [this, path] { openFile(path); });
}
