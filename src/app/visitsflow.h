#pragma once

#include <QDate>
#include <QObject>
#include <QTimeZone>

#include <functional>

class QTabWidget;

namespace app {

class MapPanel;
class OpenHistory;
class VisitsPanel;

// "When was I here?": the visits to a circle typed in the panel or picked
// with a right click on a map, and a visit drawn with the circle.
class VisitsFlow : public QObject {
    Q_OBJECT
public:
    // tabs holds the panel in the view "Summary" swaps the map for.
    VisitsFlow(OpenHistory& history, VisitsPanel& panel, QTabWidget& tabs, MapPanel& map,
               std::function<QTimeZone()> zone, QObject* parent);

    // Every visit to the circle, on the worker.
    void find(double latitude, double longitude, double radiusM);
    // A place picked on a map: when was the car there?
    void pick(double latitude, double longitude);
    // A place chosen in the summary: its circle marked on the next map,
    // zoomed to it, with note beside it, and its visits looked up.
    void showPlace(double latitude, double longitude, const QString& note);
    void forget();

signals:
    // A visit chosen: its day is to be drawn, the circle marked already.
    void dayChosen(QDate day);

private:
    void visitChosen(QDate day, qint64 arrival, qint64 departure);

    OpenHistory& history_;
    VisitsPanel& panel_;
    QTabWidget& tabs_;
    MapPanel& map_;
    std::function<QTimeZone()> zone_;
};

} // namespace app
