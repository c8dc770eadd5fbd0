#pragma once

#include "map/range.h"
#include "map/speedprofile.h"

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTimer;
class QWebEngineView;

namespace app {

class DayBarsChart;
class ElidedLabel;
class PageSchemeHandler;
class SpeedChart;

// The right side of the window: the date and the figures above the map, the
// notes on what they leave out, the map page, the progress of long reads
// over it, the speed chart below it and what the last export did.
class MapPanel : public QWidget {
    Q_OBJECT
public:
    // The map's profile and page handler belong to window; drops on the map
    // go to forwardDrops.
    MapPanel(const QLocale& locale, QWidget* window, std::function<void(QEvent*)> forwardDrops,
             QWidget* parent = nullptr);

    // The view "Summary" swaps the map for; offered while a file is open.
    void setSummaryView(QWidget* view);
    void setSummaryOffered(bool offered);
    void showSummary(bool on);
    bool summaryShown() const;

    // The page shown until the first track is drawn.
    void showWelcome();
    // The heading above the figures: a day, a range or a trip.
    void setHeading(const QString& text);
    void clearHeadings();

    // The answer to the drawing asked for last arrived: the figures are its
    // own again, and the chart waits for its profile.
    void drawingLanded();
    // What a range holds: without a position the map and the chart go, and
    // the figures say there is no track. True when there is a track.
    bool showFound(const map::RangeFound& found);
    // A finished drawing: its page, its figures and its notes.
    void showDrawing(const map::Drawing& drawing);
    // The figures of a drawing on its way turn grey once it takes long.
    void setDrawingPending(std::function<bool()> pending) { drawingPending_ = std::move(pending); }

    SpeedChart* chart() const { return chart_; }
    // Takes the chart's place for a range of more than two days.
    DayBarsChart* dayBars() const { return dayBars_; }
    // Between the map and the chart.
    QSplitter* chartSplitter() const { return chartSplitter_; }
    // Shows or hides the chart below the map: the day bars when byDay, else
    // the speed chart. True when the chart shown waits for its figures.
    bool setChartVisible(bool visible, bool byDay);

    void setBusy(bool busy);
    void showProgress(qint64 rows, qint64 total);

    // "Exported to FILE  Show in folder".
    void showSaved(const QString& fileName);
    void hideSaved();

    // The page goes before its profile, which belongs to the window.
    void dropBrowser();

signals:
    // The folder link of showSaved().
    void folderLinkActivated(const QString& folder);
    void summaryToggled(bool shown);

private:
    void loadPage(const QByteArray& html);
    void showNotes(const QStringList& notes);

    QLocale locale_;
    std::function<bool()> drawingPending_;
    PageSchemeHandler* pages_ = nullptr;
    QLabel* lblMapDate = nullptr;
    ElidedLabel* lblStats = nullptr;
    QLabel* lblNotes = nullptr;
    QLabel* lblStatus = nullptr;
    QWebEngineView* WebBrowser = nullptr;
    SpeedChart* chart_ = nullptr;
    DayBarsChart* dayBars_ = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QTimer* busyTimer_ = nullptr;
    QSplitter* chartSplitter_ = nullptr;
    QStackedWidget* views_ = nullptr;
    QPushButton* btnSummary = nullptr;
};

} // namespace app
