#pragma once

#include "app/dialogs.h"
#include "app/handlerrunner.h"
#include "map/credentials.h"
#include "store/stamp.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <QWidget>

#include <memory>
#include <optional>

class QFrame;
class QGroupBox;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTabWidget;
class QLabel;

namespace app {
class CalendarPanel;
class ChartFlow;
class DrawFlow;
class EverywhereFlow;
class ExportFlow;
class FileButtons;
class LogTab;
class MapPanel;
class OpenHistory;
class OptionsPanel;
class RangePanel;
class SummaryFlow;
class SummaryPanel;
class VisitsFlow;
class VisitsPanel;
class TripsPanel;
class ViewerSettings;
struct OpenOutcome;
} // namespace app

namespace trips {
struct Trip;
}

// The main window. It builds the panels, wires their signals to its
// handlers, and reports what went wrong; the handlers read the panels, call
// the core libraries through the worker and write the panels. Every
// calculation lives in the cores.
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
    // The "Log" tab shows the debug log, and the statistics memo, from now on.
    void showDebugLog();

    bool databaseMode() const;
    void setDatabaseMode(bool on);
    bool singleDay() const { return singleDay_; }
    int lastScanMonth() const;
    int lastScanYear() const;
    QString getHtmlFilename() const { return htmlFilename_; }
    // The zone whose days the calendar, the lists and the ranges take.
    const QTimeZone& timeZone() const;

    void toLog(const QString& text) const;
    void toMemo(const QString& text);

    void scanCurrentMonth(QDate date);
    void showTrackonMap(qint64 dateFrom, qint64 dateTo);
    // Asks where to save; the extension chosen picks the format.
    void exportToKML(qint64 dateFrom, qint64 dateTo);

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
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void connectHandlers();
    void addShortcuts();
    void restoreSettings();
    // The window's place and size, and where its splitters stand.
    void saveLayout();
    void FormCreate();
    void initWelcome();
    QDate today() const;

    void openTrackFile(const QString& fileName);
    void fileOpened(const app::OpenOutcome& outcome);
    // Draws the days first to last, both included, as a range.
    void drawDays(QDate first, QDate last);
    void zoneChanged(const QString& name);
    // A trip of the list is drawn alone, with its figures.
    void tripChosen(const trips::Trip& trip);
    // Whether the chart below the map shows a bar per day for a drawing of
    // the days shown, not of a trip.
    bool chartByDay(bool trip) const;
    // The calendar's day drawn, as a click on it would, the map shown.
    void drawDay(QDate day);
    // The months from first on drawn as a range.
    void drawMonths(QDate first, int months);
    // What was read of every day and place: the days changed (another zone,
    // the file changed).
    void forgetSummary();

    QLocale locale_;
    std::unique_ptr<app::ViewerSettings> settings_;
    app::HandlerRunner handlers_;
    map::Credentials credentials_;
    QString htmlFilename_;
    bool singleDay_ = false;
    // What is drawn is drawn again as it is shown (another zone, F5).
    bool redrawing_ = false;
    // The days the map shows, or is about to: what Export writes.
    QDate shownFirst_;
    QDate shownLast_;

    app::OpenHistory* history_ = nullptr;
    app::DrawFlow* draw_ = nullptr;
    app::ChartFlow* chartFlow_ = nullptr;
    app::SummaryFlow* summaryFlow_ = nullptr;
    app::EverywhereFlow* everywhere_ = nullptr;
    app::VisitsFlow* visitsFlow_ = nullptr;
    app::ExportFlow* export_ = nullptr;

    QSplitter* sides_ = nullptr;
    QFrame* LeftSide = nullptr;
    QTabWidget* TabControl1 = nullptr;
    app::CalendarPanel* TabItem1 = nullptr;
    app::TripsPanel* trips_ = nullptr;
    app::RangePanel* TabItem2 = nullptr;
    QWidget* TabItem3 = nullptr;
    QLabel* lblAbout = nullptr;
    app::LogTab* TabItemLog = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    QPlainTextEdit* MemoStats = nullptr;
    QPlainTextEdit* MemoLog = nullptr;
    app::OptionsPanel* TabItem7 = nullptr;
    app::FileButtons* GroupBoxFile = nullptr;
    QPushButton* btnExportKml = nullptr;
    app::MapPanel* mapSide_ = nullptr;
    app::SummaryPanel* summary_ = nullptr;
    app::VisitsPanel* visits_ = nullptr;
    QTabWidget* historyTabs_ = nullptr;
};
