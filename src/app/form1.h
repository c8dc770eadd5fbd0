#pragma once

#include "map/credentials.h"
#include "map/range.h"
#include "store/stamp.h"

#include <QDate>
#include <QLocale>
#include <QMessageBox>
#include <QString>
#include <QTimeZone>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCalendarWidget;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QToolButton;
class QTimer;
class QWebEngineView;

namespace app {
class PageSchemeHandler;
class SpeedChart;
class ViewerSettings;
class Worker;
struct ExportOutcome;
struct OpenOutcome;
struct Reopened;
struct ShowOutcome;
} // namespace app

namespace store {
class DayIndex;
}

namespace trips {
struct RangeTrips;
struct Trip;
} // namespace trips

// The modal dialogs the window shows. Tests put their own answers here so no
// dialog ever blocks them.
struct TForm1Dialogs {
    // The track file to open ("" when cancelled); lastFileName is the file
    // chosen last time, or a folder to start in.
    std::function<QString(QWidget* parent, const QString& lastFileName)> askOpenFileName;
    // The folder of track files to open ("" when cancelled), starting at
    // lastFolder.
    std::function<QString(QWidget* parent, const QString& lastFolder)> askOpenFolder;
    // Where to save the export ("" when cancelled); its extension, .kml or
    // .gpx, picks the format.
    std::function<QString(QWidget* parent, const QString& proposedName)> askSaveFileName;
    std::function<void(QWidget* parent, QMessageBox::Icon icon, const QString& text)> showMessage;
    // Shows a folder in the desktop's file manager.
    std::function<void(const QString& folder)> showFolder;

    static TForm1Dialogs standard();
};

// The main window. Its handlers read the controls, call the core libraries
// and write the controls; every calculation lives in the cores.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    // locale gives the month names and decimal separators the user sees; the
    // program passes the system's regional settings. settingsFile keeps what
    // the window remembers between runs; empty for the user's own file.
    explicit TForm1(const QLocale& locale = QLocale::system(),
                    const QString& settingsFile = QString(), QWidget* parent = nullptr);
    ~TForm1() override;

    TForm1Dialogs dialogs = TForm1Dialogs::standard();

    // Opens a track file, or a folder of them, exactly as "Open..." and
    // "Open folder..." do after their dialogs: used for the command line and
    // for a file or folder dropped on the window.
    void openFile(const QString& fileName);
    // The start of a run given a file to open: the window shows the calendar
    // tab with empty headings, and opens the file once it is on screen.
    void startWithFile(const QString& fileName);

    // The start values of the range fields: the first and the last day that
    // hold fixes. Invalid dates leave the fields as they are.
    void setDateBounds(QDate first, QDate last);

    bool databaseMode() const;
    void setDatabaseMode(bool on);
    bool singleDay() const { return singleDay_; }
    int lastScanMonth() const { return lastScanMonth_; }
    int lastScanYear() const { return lastScanYear_; }
    QString getHtmlFilename() const { return htmlFilename_; }
    const QLocale& regionalSettings() const { return locale_; }
    // The zone whose days the calendar, the lists and the ranges take.
    const QTimeZone& timeZone() const { return zone_; }

    void toLog(const QString& text) const;
    void toMemo(const QString& text);

    void scanCurrentMonth(QDate date);
    void showTrackonMap(qint64 dateFrom, qint64 dateTo);
    // Asks where to save; a name ending in .gpx gets the GPX document.
    void exportToKML(qint64 dateFrom, qint64 dateTo);
    void exportToGPX(qint64 dateFrom, qint64 dateTo, const QString& fileName);

    // The file is read on a thread of its own: handlers return at once and
    // their results arrive through the event loop. Waits, running the event
    // loop, until every request given so far has been answered; false when
    // timeoutMs ran out first.
    bool waitIdle(int timeoutMs = 60000);
    bool busy() const;

signals:
    // Every request given so far has been answered.
    void idle();

public slots:
    void btnOpenClick();
    void btnOpenFolderClick();
    void Calendar1DateSelected();
    void btnViewDatesClick();
    void dateToChange();
    void btnExportKmlClick();
    // F5: the day or the range shown, read again from the file.
    void drawAgain();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    QWidget* buildLeftSide();
    QWidget* buildCalendarTab();
    QWidget* buildAdvancedTab();
    QWidget* buildAboutTab();
    QWidget* buildLogTab();
    QWidget* buildOptionsTab();
    QWidget* buildFileButtons();
    QWidget* buildMapSide();
    void connectHandlers();
    void addShortcuts();
    void restoreSettings();
    void fillRecentMenu();
    void showSaved(const QString& fileName);
    void FormCreate();
    void initWelcome();

    void openTrackFile(const QString& fileName);
    void fileOpened(const app::OpenOutcome& outcome);
    void closeDatabase();
    void openDatabase(const app::OpenOutcome& outcome);
    void folderOpened(const app::OpenOutcome& outcome);
    quint64 listMonth(QDate date);
    void followCalendarPage(int year, int month);
    void loadPage(const QByteArray& html);
    void showSpeedChart(bool visible);
    // A day of the month list picks that day in the calendar.
    void daysListClick(QListWidgetItem* item);
    // A trip of the list is drawn alone, with its figures.
    void tripsListClick(QListWidgetItem* item);
    void showTrips(const trips::RangeTrips& found);
    // What the figures or the map leave out, beside the statistics; hidden when empty.
    void showNotes(const QStringList& notes);
    void fillTimeZones();
    // The zone picked on the Options tab: remembered, and the month and the
    // day or range shown are listed and drawn again in its days.
    void timeZonePicked(int index);
    QDate today() const;

    // Asks the worker to list a month (listGeneration from listMonth, or 0)
    // and to draw a range.
    // The trip list: the drawn day's trips replace it, a range clears it, a
    // trip of it drawn alone keeps it.
    enum class TripList { Split, Clear, Keep };
    void requestShow(quint64 listGeneration, store::StampRange range,
                     TripList trips = TripList::Clear);
    void shown(const app::ShowOutcome& outcome);
    void showFound(const map::RangeFound& found);
    void fileReopened(const app::Reopened& reopened);
    QString askExportTarget();
    void exportRange(store::StampRange range, const QString& target);
    void exportRead(store::StampRange range, const app::ExportOutcome& outcome);
    void exportWritten(const app::ExportOutcome& outcome, const QString& target);
    void setBusy(bool busy);
    void showProgress(qint64 rows, qint64 total);

    // Runs one handler. Errors end it and are shown once the outermost
    // handler returns: the opening of a file runs the calendar's handler
    // inside itself, and one failure should give one message.
    template <typename Body> void runHandler(Body&& body);
    void reportError(const QString& message);

    QLocale locale_;
    QTimeZone zone_ = QTimeZone::utc();
    std::unique_ptr<app::ViewerSettings> settings_;
    app::Worker* worker_ = nullptr;
    // What the window knows of the open file; the worker owns the connection.
    QString openPath_;
    std::shared_ptr<const store::DayIndex> index_;
    // Each new list or drawing gets the next number; the worker drops what
    // an older number asked for, and an older answer never reaches the
    // screen.
    quint64 listGeneration_ = 0;
    quint64 drawGeneration_ = 0;
    // The drawing on its way: the same request again (the calendar's two
    // notifications of one click) is not sent twice.
    struct DrawKey {
        store::StampRange range;
        bool oneColor, optimize, fit;
        QTimeZone zone;
        friend bool operator==(const DrawKey&, const DrawKey&) = default;
    };
    std::optional<DrawKey> pendingDraw_;
    map::Credentials credentials_;
    QString htmlFilename_;
    QString lastOpenFileName_;
    QString lastOpenFolder_;
    int lastScanMonth_ = 0;
    int lastScanYear_ = 0;
    bool singleDay_ = false;
    int handlerDepth_ = 0;
    // The range the map shows, once drawn whole; the speed chart's range.
    std::optional<store::StampRange> drawnRange_;
    // The trips of the day on the list, in its order.
    std::vector<trips::Trip> dayTrips_;
    QStringList pendingErrors_;

    app::PageSchemeHandler* pages_ = nullptr;

    QFrame* LeftSide = nullptr;
    QGroupBox* GroupBoxFile = nullptr;
    QPushButton* btnOpen = nullptr;
    QPushButton* btnOpenFolder = nullptr;
    QToolButton* btnRecent = nullptr;
    QMenu* recentMenu = nullptr;
    QPushButton* btnExportKml = nullptr;
    QTabWidget* TabControl1 = nullptr;
    QWidget* TabItem1 = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    QPlainTextEdit* MemoStats = nullptr;
    QCalendarWidget* Calendar1 = nullptr;
    QGroupBox* GroupBox5 = nullptr;
    QListWidget* daysList = nullptr;
    QLabel* lblTrips = nullptr;
    QListWidget* tripsList = nullptr;
    QWidget* TabItem2 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QLabel* Label1 = nullptr;
    QDateEdit* dateFrom = nullptr;
    QLabel* Label2 = nullptr;
    QDateEdit* dateTo = nullptr;
    QPushButton* btnViewDates = nullptr;
    QWidget* TabItem3 = nullptr;
    QLabel* lblAbout = nullptr;
    QWidget* TabItemLog = nullptr;
    QPlainTextEdit* MemoLog = nullptr;
    QWidget* TabItem7 = nullptr;
    QCheckBox* cbOneColor = nullptr;
    QCheckBox* cbOptimize = nullptr;
    QCheckBox* cbFitTrack = nullptr;
    QCheckBox* cbSpeedChart = nullptr;
    QLabel* lblTimeZone = nullptr;
    QComboBox* cbTimeZone = nullptr;
    QLabel* lblMapDate = nullptr;
    QLabel* lblStats = nullptr;
    QLabel* lblNotes = nullptr;
    QLabel* lblStatus = nullptr;
    QWebEngineView* WebBrowser = nullptr;
    app::SpeedChart* SpeedChart = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QTimer* busyTimer_ = nullptr;
};
