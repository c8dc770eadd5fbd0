#pragma once

#include <QLocale>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;

namespace app {

// The replay's controls below the map: Play or Pause, the time slider over
// the whole span shown, the clock and the date, the readout (speed,
// odometer, the trip or the time standing), the speed, Skip stops and
// Follow. It shows what it is told and says what the user asked for; the
// replay itself is ReplayFlow's.
class ReplayBar : public QWidget {
    Q_OBJECT
public:
    // The speeds offered, times the track's own clock.
    static constexpr int speeds[] = {1, 10, 60, 300, 1000};
    static constexpr int defaultSpeed = 60;

    explicit ReplayBar(const QLocale& locale, QWidget* parent = nullptr);

    // The span the slider covers, first fix to last.
    void setSpan(qint64 first, qint64 last);
    // The time shown, with its clock and date texts and the readout.
    void showTime(qint64 stamp, const QString& clock, const QString& date, const QString& readout);
    void setPlaying(bool playing);
    void setFollow(bool on);

    int speed() const;
    // The next speed up (or down) the list; false at its end.
    bool stepSpeed(bool up);
    bool skipStops() const;
    bool follow() const;

signals:
    void playClicked();
    // The slider moved by the user: the time it stands for.
    void seekAsked(qint64 stamp);
    void speedChosen(int speed);
    void skipStopsToggled(bool on);
    void followToggled(bool on);

private:
    qint64 first_ = 0;
    QPushButton* btnPlay = nullptr;
    QSlider* slider = nullptr;
    QLabel* lblClock = nullptr;
    QLabel* lblReadout = nullptr;
    QComboBox* cmbSpeed = nullptr;
    QCheckBox* chkSkipStops = nullptr;
    QCheckBox* chkFollow = nullptr;
};

} // namespace app
