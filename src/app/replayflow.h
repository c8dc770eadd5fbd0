#pragma once

#include "geo/units.h"
#include "replay/clock.h"
#include "replay/track.h"
#include "trips/tripstext.h"

#include <QByteArray>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QTimeZone>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

class QShortcut;
class QTimer;
class QWebEngineView;

namespace app {

class ReplayBar;
class SpeedChart;

// The replay of what the map shows: the drawing's track driven again by a
// car on the map, on the track's own clock.
//
// The page owns the one clock. Each page of a drawing gets the kept points
// as soon as it has loaded, packed in one call, and unpacks them when idle.
// The replay opens with the first Play or seek, which only puts the car on
// the map and starts the clock; the page moves the car at every animation
// frame, interpolating by time, at the speed and with the stops skipped as
// replay::PlayClock says. The window asks the page for its time ten times a
// second while the replay is open (more often just after Play, until the car
// moves), and shows it on the bar, the readout and the speed chart's cursor.
// Play, seek and the options are calls into the page; a poll that an order
// overtook is dropped. A page loaded anew gets the track again, and the
// replay where it stood if it was open.
class ReplayFlow : public QObject {
    Q_OBJECT
public:
    ReplayFlow(ReplayBar& bar, QWebEngineView& view, SpeedChart& chart, const QLocale& locale,
               QObject* parent = nullptr);

    // The script block the window appends to its track pages.
    static QByteArray pageScript();
    // The call that hands the page track, packed.
    static QString loadCall(const replay::Track& track);
    // The call that opens the replay of the track handed over, at stamp.
    static QString openCall(qint64 stamp, int speed, bool skipStops, bool follow, bool playing);

    void setTimeZone(std::function<QTimeZone()> zone) { zone_ = std::move(zone); }
    void setPointName(trips::PointName pointName) { pointName_ = std::move(pointName); }
    // What the readout says speeds and the odometer in; it follows at once.
    void setUnits(geo::Units units);

    // A drawing landed: its track replaces the replay shown, stopped; none
    // hides the bar.
    void show(std::shared_ptr<const replay::Track> track);

    const replay::Track* track() const { return track_.get(); }
    bool isOpen() const { return open_; }
    bool playing() const { return playing_; }
    // The time shown: the page's at the last poll, or the one asked for.
    qint64 time() const { return time_; }
    // Frames a second the page drew while playing, at the last poll.
    double framesPerSecond() const { return fps_; }

    void play(bool on);
    void togglePlay() { play(!playing_); }
    void seek(qint64 stamp);
    void step(qint64 ms) { seek(time_ + ms); }

signals:
    // The page answered a poll: the time shown is its own.
    void polled();

private:
    void hand();
    void open();
    void run(const QString& call);
    void poll();
    void showTime(qint64 stamp);
    void sendOptions();
    void addKeys(QWidget* widget);

    ReplayBar& bar_;
    // Gone before this when the window closes.
    QPointer<QWebEngineView> view_;
    SpeedChart& chart_;
    QLocale locale_;
    std::function<QTimeZone()> zone_ = [] { return QTimeZone::utc(); };
    trips::PointName pointName_;
    geo::Units units_ = geo::Units::Kilometres;
    std::shared_ptr<const replay::Track> track_;
    bool open_ = false;    // the user started it: the page is to have it
    QUrl loaded_;          // the page shown, once it has loaded
    bool handed_ = false;  // the page shown has the track
    bool sent_ = false;    // the page shown has the replay opened
    bool playing_ = false;
    qint64 time_ = 0;
    double fps_ = 0;
    // Orders sent to the page: a poll sent before the last one is stale.
    quint64 orders_ = 0;
    bool polling_ = false;
    // Polls left at the quick pace after Play, and the time played from.
    int quickPolls_ = 0;
    qint64 playedFrom_ = 0;
    QTimer* poll_ = nullptr;
    std::vector<QShortcut*> mapKeys_;
};

} // namespace app
