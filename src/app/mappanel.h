#pragma once

#include "map/range.h"
#include "historymap/grid.h"
#include "chart/speedprofile.h"
#include "geo/units.h"

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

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
class ReplayFlow;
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

    // The page shown until the first track is drawn, in the colours of the
    // panel's palette.
    void showWelcome();
    // The heading above the figures: a day, a range or a trip.
    void setHeading(const QString& text);
    void clearHeadings();
    // The line below the heading, for a view that is no drawing.
    void setFigures(const QString& text);

    // The answer to the drawing asked for last arrived: the figures are its
    // own again, and the chart waits for its profile.
    void drawingLanded();
    // What a range holds: without a position the map and the chart go, and
    // the figures say there is no track. True when there is a track.
    bool showFound(const map::RangeFound& found);
    // A finished drawing: its page, its figures and its notes.
    // page false: the figures and notes only, for a drawing shown another
    // way (its density).
    void showDrawing(const map::Drawing& drawing, bool page = true);
    // Beside the figures of the drawing shown: what its trips drove, where
    // that falls short of the line drawn (lineM) by more than a tenth. The
    // rest is the scatter of a parked phone, which the line holds.
    void noteDriven(double drivenM, int trips, double lineM);
    // The figures of a drawing on its way turn grey once it takes long.
    void setDrawingPending(std::function<bool()> pending) { drawingPending_ = std::move(pending); }

    // What the figures, the notes and the charts below the map say distances
    // and speeds in, from the next drawing shown (the charts and the replay's
    // readout at once).
    void setUnits(geo::Units units);
    geo::Units units() const { return units_; }

    SpeedChart* chart() const { return chart_; }
    // Takes the chart's place for a range of more than two days.
    DayBarsChart* dayBars() const { return dayBars_; }
    // The drawing played again, with its bar below the map.
    ReplayFlow* replay() const { return replay_; }
    // Between the map and the chart.
    QSplitter* chartSplitter() const { return chartSplitter_; }
    // Shows or hides the chart below the map: the day bars when byDay, else
    // the speed chart. True when the chart shown waits for its figures.
    bool setChartVisible(bool visible, bool byDay);

    void setBusy(bool busy);
    void showProgress(qint64 rows, qint64 total);
    // A drawing asked for was stopped: the figures of the one shown are its
    // own again.
    void drawingStopped();
    QString heading() const;

    // "Exported to FILE  Show in folder".
    void showSaved(const QString& fileName);
    void hideSaved();

    // The page goes before its profile, which belongs to the window.
    void dropBrowser();

    // The map of everywhere the car has been: grid's fixes as density tiles
    // over the base map, the page made by page from the tiles' address.
    void showDensity(std::shared_ptr<const historymap::Grid> grid,
                     const std::function<QByteArray(const QString& tileUrl)>& page);
    // The circle of "when was I here?" on this page and the pages after,
    // with note beside it; fit zooms the next page (or this one) to it.
    void markPlace(double latitude, double longitude, double radiusM, const QString& note,
                   bool fit);
    // "Everywhere" above the map: offered while a file is open.
    void setEverywhereOffered(bool offered);
    bool everywhereShown() const;
    void showEverywhere(bool on);
    // Back to the drawings without asking for one: a drawing just landed.
    void leaveEverywhere();
    // The map in front of the summary and of Everywhere: whatever is drawn
    // is seen.
    void showMap();

signals:
    // The folder link of showSaved().
    void folderLinkActivated(const QString& folder);
    void summaryToggled(bool shown);
    void everywhereToggled(bool shown);
    // A right click on the map: the place to ask "when was I here?" of.
    void placePicked(double latitude, double longitude);
    // "Stop" beside the progress of long work.
    void stopClicked();

protected:
    void changeEvent(QEvent* event) override;

private:
    void loadPage(const QByteArray& html);
    void showNotes(const QStringList& notes);

    QLocale locale_;
    geo::Units units_ = geo::Units::Kilometres;
    std::function<bool()> drawingPending_;
    PageSchemeHandler* pages_ = nullptr;
    QLabel* lblMapDate = nullptr;
    ElidedLabel* lblStats = nullptr;
    QLabel* lblNotes = nullptr;
    QLabel* lblStatus = nullptr;
    QWebEngineView* WebBrowser = nullptr;
    SpeedChart* chart_ = nullptr;
    DayBarsChart* dayBars_ = nullptr;
    ReplayFlow* replay_ = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* btnStop = nullptr;
    QTimer* busyTimer_ = nullptr;
    QSplitter* chartSplitter_ = nullptr;
    QStackedWidget* views_ = nullptr;
    QPushButton* btnSummary = nullptr;
    QPushButton* btnEverywhere = nullptr;
    // The script that draws the place's circle, added to each page.
    QByteArray placeCall_;
    bool fitPlace_ = false;
    // The welcome page while it is the page shown, else empty.
    QString welcome_;
    // The newest map page asked for (none after the welcome or an empty
    // page), whether the browser started on it, and whether it was asked
    // for again.
    QUrl asked_;
    bool askedStarted_ = false;
    bool askedAgain_ = false;
};

} // namespace app
