/*
 * Builds the two rows of controls and translates between the slider's whole seconds and the
 * replay's millisecond stamps. first_, stored by setSpan, is the zero of that scale, so setSpan
 * has to run before showTime or a seek means anything. What the replay reports is written to the
 * slider and to Follow with their signals blocked, so it does not come back as a request. What the
 * user does leaves through the signals, and stepSpeed takes that same way out.
 */
#include "app/replaybar.h"

#include "app/widgetnames.h"
#include "replay/readout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>

namespace app {

ReplayBar::ReplayBar(const QLocale& locale, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("replayBar"));
    // Its two lines, never more: the map takes the height.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    btnPlay = named(new QPushButton(QStringLiteral("Play"), this), "btnReplayPlay");
    btnPlay->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    btnPlay->setToolTip(QStringLiteral("Play the drive again on its own clock (Space); "
                                       "\u2190/\u2192 a minute back or on (Shift: ten), "
                                       "+/\u2212 the speed, Home/End"));
    // The slider counts seconds: a year fits an int.
    slider = named(new QSlider(Qt::Horizontal, this), "replaySlider");
    // An empty range until setSpan: the slider has nowhere to move, so no seek can start from it.
    slider->setRange(0, 0);
    slider->setSingleStep(60);
    slider->setPageStep(600);
    lblClock = named(new QLabel(this), "lblReplayClock");
    lblClock->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblReadout = named(new QLabel(this), "lblReplayReadout");
    lblReadout->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long readout must not widen the bar: the label takes the width left over and cuts the
    // text, and the tooltip set in showTime holds all of it.
    lblReadout->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    cmbSpeed = named(new QComboBox(this), "replaySpeed");
    // The factor travels as item data; speed() reads that and never parses the localised text.
    for (const int factor : speeds)
        cmbSpeed->addItem(replay::speedText(factor, locale), factor);
    cmbSpeed->setCurrentIndex(cmbSpeed->findData(defaultSpeed));
    cmbSpeed->setToolTip(QStringLiteral("How many times faster than the drive itself"));
    chkSkipStops = named(new QCheckBox(QStringLiteral("Skip stops"), this), "chkSkipStops");
    chkSkipStops->setChecked(true);
    chkSkipStops->setToolTip(
        QStringLiteral("Standing time and the gaps between trips pass in about a second"));
    chkFollow = named(new QCheckBox(QStringLiteral("Follow"), this), "chkFollow");
    chkFollow->setChecked(true);
    chkFollow->setToolTip(
        QStringLiteral("Keep the car in view; moving the map yourself turns it off"));

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 4, 0, 2);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(2);
    grid->addWidget(btnPlay, 0, 0);
    grid->addWidget(slider, 0, 1);
    grid->addWidget(lblClock, 0, 2);
    auto* below = new QHBoxLayout;
    below->setContentsMargins(0, 0, 0, 0);
    below->addWidget(lblReadout, 1);
    below->addWidget(cmbSpeed);
    below->addWidget(chkSkipStops);
    below->addWidget(chkFollow);
    grid->addLayout(below, 1, 1, 1, 2);
    grid->setColumnStretch(1, 1);

    // Connected after the start values are set, so building the bar announces no speed or option.
    connect(btnPlay, &QPushButton::clicked, this, &ReplayBar::playClicked);
    // With first_ at 1,000,000, slider value 90 asks for 1,090,000.
    connect(slider, &QSlider::valueChanged, this,
            [this](int seconds) { emit seekAsked(first_ + qint64(seconds) * 1000); });
    connect(cmbSpeed, &QComboBox::currentIndexChanged, this,
            [this] { emit speedChosen(speed()); });
    connect(chkSkipStops, &QCheckBox::toggled, this, &ReplayBar::skipStopsToggled);
    connect(chkFollow, &QCheckBox::toggled, this, &ReplayBar::followToggled);
}

void ReplayBar::setSpan(qint64 first, qint64 last)
{
    first_ = first;
    // A new range or the return to 0 would otherwise go out as a seek into the new span.
    const QSignalBlocker quiet(slider);
    // Rounded up so that the last part of a second can be reached: 61,500 ms gives 0 to 62. The
    // top step may thus lie up to 999 ms past last. A last before first counts as an empty span.
    slider->setRange(0, int((std::max(last, first) - first + 999) / 1000));
    slider->setValue(0);
}

void ReplayBar::showTime(qint64 stamp, const QString& clock, const QString& date,
                         const QString& readout)
{
    {
        const QSignalBlocker quiet(slider);
        // Not while the user drags it.
        if (!slider->isSliderDown())
            slider->setValue(int((stamp - first_) / 1000));
    }
    lblClock->setText(clock + QStringLiteral("  ") + date);
    lblReadout->setText(readout);
    lblReadout->setToolTip(readout);
}

void ReplayBar::setPlaying(bool playing)
{
    // Each poll says it again: the button is drawn anew only when it changes.
    if (btnPlay->text() == (playing ? QStringLiteral("Pause") : QStringLiteral("Play")))
        return;
    btnPlay->setText(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
    btnPlay->setIcon(
        style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
}

void ReplayBar::setFollow(bool on)
{
    // The replay already knows this state; a toggle signal would send it back as a new option.
    const QSignalBlocker quiet(chkFollow);
    chkFollow->setChecked(on);
}

int ReplayBar::speed() const
{
    return cmbSpeed->currentData().toInt();
}

bool ReplayBar::stepSpeed(bool up)
{
    const int next = cmbSpeed->currentIndex() + (up ? 1 : -1);
    if (next < 0 || next >= cmbSpeed->count())
        return false;
    // The signal is left on here: the combo box's change emits speedChosen, just as a choice by
    // mouse does.
    cmbSpeed->setCurrentIndex(next);
    return true;
}

bool ReplayBar::skipStops() const
{
    return chkSkipStops->isChecked();
}

bool ReplayBar::follow() const
{
    return chkFollow->isChecked();
}

} // namespace app
