/*
 * Builds the option boxes and the two lists, loads the remembered choices into them and writes
 * changes back to the settings. The constructor sets the defaults, and restore() then puts the
 * stored values over them and connects most handlers, in that order, so that loading neither saves
 * nor redraws. zone_ and units_ hold the values in force, which drawOptions() joins with the state
 * of the boxes. A new zone is told by zoneChanged() alone, while new units send unitsChanged() and
 * then drawingChanged().
 */
#include "app/optionspanel.h"

#include "app/viewersettings.h"
#include "app/widgetnames.h"
#include "app/wrapcheckbox.h"
#include "store/indexcache.h"
#include "store/stamp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <utility>

namespace app {

OptionsPanel::OptionsPanel(ViewerSettings& settings, QWidget* parent)
    : QWidget(parent)
    , settings_(settings)
{
    setObjectName(QStringLiteral("TabItem7"));
    auto* options = new QVBoxLayout(this);
    options->setContentsMargins(14, 14, 14, 14);
    cbOneColor = named(new WrapCheckBox(QStringLiteral("Use one track color (Red)"), this),
                       "cbOneColor");
    cbOptimize = named(
        new WrapCheckBox(QStringLiteral("Optimize long tracks (Save resources)"), this),
        "cbOptimize");
    cbFitTrack =
        named(new WrapCheckBox(QStringLiteral("Fit the map to the track"), this), "cbFitTrack");
    cbSpeedChart = named(
        new WrapCheckBox(QStringLiteral("Show the speed chart below the map"), this),
        "cbSpeedChart");
    // What the opening pass learnt of a file is kept in the user's cache
    // folder, so that the file opens again without being read whole.
    cbIndexCache = named(
        new WrapCheckBox(QStringLiteral("Remember opened files (faster reopening)"), this),
        "cbIndexCache");
    cbIndexCache->setToolTip(store::IndexCache::folder().isEmpty()
                                 ? QString()
                                 : QStringLiteral("Kept in %1").arg(store::IndexCache::folder()));
    // A long range as where the car went most rather than as its lines. The
    // boxes' texts wrap where the left side is narrow.
    cbRangeDensity = named(new WrapCheckBox(QStringLiteral("Draw ranges of more than two days "
                                                           "as a density map"),
                                            this),
                           "cbRangeDensity");
    // These states are also the defaults for a first run: restore() passes isChecked() as the
    // fallback. cbRangeDensity is left out and so starts off; cbSpeedChart gets its default in
    // restore().
    cbOneColor->setChecked(true);
    cbOptimize->setChecked(true);
    cbFitTrack->setChecked(true);
    cbIndexCache->setChecked(true);
    options->addWidget(cbOneColor);
    options->addWidget(cbOptimize);
    options->addWidget(cbFitTrack);
    options->addWidget(cbSpeedChart);
    options->addWidget(cbRangeDensity);
    options->addWidget(cbIndexCache);
    options->addSpacing(10);
    // Days run from midnight to midnight of this zone: UTC as the phone
    // stamps them, this computer's zone, or any zone typed or picked.
    lblTimeZone = named(new QLabel(QStringLiteral("Days and clock times in the time zone:"), this),
                        "lblTimeZone");
    cbTimeZone = named(new QComboBox(this), "cbTimeZone");
    cbTimeZone->setEditable(true);
    // Typed text must not become an entry, since it would carry no zone name as its data.
    cbTimeZone->setInsertPolicy(QComboBox::NoInsert);
    // Matches anywhere in the name, so typing "berlin" offers "Europe/Berlin".
    cbTimeZone->completer()->setFilterMode(Qt::MatchContains);
    cbTimeZone->completer()->setCompletionMode(QCompleter::PopupCompletion);
    cbTimeZone->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    lblTimeZone->setBuddy(cbTimeZone);
    fillTimeZones();
    options->addWidget(lblTimeZone);
    options->addWidget(cbTimeZone);
    options->addSpacing(10);
    lblUnits = named(new QLabel(QStringLiteral("Distances and speeds in:"), this), "lblUnits");
    cbUnits = named(new QComboBox(this), "cbUnits");
    // The symbol kept as item data is what restore() searches for and what geo::unitsNamed() turns
    // back into units, so the visible text can change freely.
    cbUnits->addItem(QStringLiteral("Kilometres (km, km/h)"),
                     geo::distanceSymbol(geo::Units::Kilometres));
    cbUnits->addItem(QStringLiteral("Miles (mi, mph)"), geo::distanceSymbol(geo::Units::Miles));
    lblUnits->setBuddy(cbUnits);
    options->addWidget(lblUnits);
    options->addWidget(cbUnits);
    options->addStretch(1);

    // Connected here and not in restore(), which is why restore() has to block this box's signals.
    connect(cbSpeedChart, &QCheckBox::toggled, this, [this](bool visible) {
        settings_.setOption(ViewerSettings::Option::SpeedChart, visible);
        emit speedChartToggled(visible);
    });
}

// To be called once, after construction: each call connects the handlers again, and a second one
// would make every change act twice.
void OptionsPanel::restore()
{
    using Option = ViewerSettings::Option;
    {
        // Without the blocker, loading would write the setting back and emit speedChartToggled().
        // The restored state is therefore to be read from speedChart().
        const QSignalBlocker quiet(cbSpeedChart);
        cbSpeedChart->setChecked(settings_.option(Option::SpeedChart, true));
    }
    const std::pair<QCheckBox*, Option> options[] = {{cbOneColor, Option::OneColor},
                                                     {cbOptimize, Option::Thinning},
                                                     {cbFitTrack, Option::FitTrack},
                                                     {cbIndexCache, Option::IndexCache},
                                                     {cbRangeDensity, Option::RangeDensity}};
    for (const auto& [box, option] : options) {
        // Set before the connection below, so that the loaded value is not saved again.
        box->setChecked(settings_.option(option, box->isChecked()));
        connect(box, &QCheckBox::toggled, this,
                [this, option](bool on) { settings_.setOption(option, on); });
    }
    // Connected after the saving handlers, and Qt calls slots in the order of connection, so the
    // setting is stored by the time drawingChanged() goes out. cbIndexCache is left out, as it
    // does not alter a drawing.
    for (QCheckBox* box : {cbOneColor, cbOptimize, cbFitTrack, cbRangeDensity})
        connect(box, &QCheckBox::toggled, this, &OptionsPanel::drawingChanged);
    // Takes effect at the next opening.
    store::IndexCache::setEnabled(cbIndexCache->isChecked());
    connect(cbIndexCache, &QCheckBox::toggled, this, [](bool on) { store::IndexCache::setEnabled(on); });
    const QString zoneName = settings_.timeZoneName();
    // A stored name that stands for no zone gives UTC.
    zone_ = store::timeZoneNamed(zoneName).value_or(QTimeZone::utc());
    {
        const QSignalBlocker quiet(cbTimeZone);
        const int index = cbTimeZone->findData(zoneName);
        cbTimeZone->setCurrentIndex(index >= 0 ? index : 0);
    }
    // activated comes only from the user's choice, not from setCurrentIndex(), and also when the
    // current entry is chosen again; zonePicked() sorts that case out.
    connect(cbTimeZone, &QComboBox::activated, this, &OptionsPanel::zonePicked);
    units_ = settings_.units();
    {
        const QSignalBlocker quiet(cbUnits);
        cbUnits->setCurrentIndex(cbUnits->findData(geo::distanceSymbol(units_)));
    }
    // Sent even if the units equal the default, so listeners can take their starting units from
    // the signal alone.
    emit unitsChanged(units_);
    connect(cbUnits, &QComboBox::currentIndexChanged, this, [this](int index) {
        const std::optional<geo::Units> units = geo::unitsNamed(cbUnits->itemData(index).toString());
        if (!units || *units == units_)
            return;
        // Changed before the signals, so a slot that calls units() or drawOptions() gets the new
        // units.
        units_ = *units;
        settings_.setUnits(units_);
        emit unitsChanged(units_);
        emit drawingChanged();
    });
    // A name typed that is no zone gives way to the zone in use.
    connect(cbTimeZone->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (cbTimeZone->findText(cbTimeZone->currentText()) >= 0)
            return;
        // With Europe/Berlin in use, typing "Foo" puts "Europe/Berlin" back. The zone itself is
        // untouched, since setting the index from code emits no activated.
        const int index = cbTimeZone->findData(settings_.timeZoneName());
        cbTimeZone->setCurrentIndex(index >= 0 ? index : 0);
        cbTimeZone->setEditText(cbTimeZone->itemText(cbTimeZone->currentIndex()));
    });
}

// Read from the boxes at each call, so nothing has to be kept in step. The density choice is not
// part of it; callers ask rangeDensity() for that.
map::DrawOptions OptionsPanel::drawOptions() const
{
    map::DrawOptions options;
    options.oneColor = cbOneColor->isChecked();
    options.optimize = cbOptimize->isChecked();
    options.fit = cbFitTrack->isChecked();
    options.markers = options.legend = options.scale = true;
    // A year of lines as SVG elements holds hundreds of megabytes in the
    // page and pans slowly; one canvas does not.
    options.canvas = true;
    options.zone = zone_;
    options.units = units_;
    return options;
}

bool OptionsPanel::rangeDensity() const
{
    return cbRangeDensity->isChecked();
}

bool OptionsPanel::speedChart() const
{
    return cbSpeedChart->isChecked();
}

void OptionsPanel::fillTimeZones()
{
    // UTC has to stay the first entry: restore() and the check of typed names fall back to index
    // 0. The data of each entry is the name that the settings keep.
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
        // "Europe/Berlin" gets here; "EST" has no slash, and "Etc/GMT+1" has one but fails the
        // prefix test.
        cbTimeZone->addItem(name, name);
    }
}

void OptionsPanel::zonePicked(int index)
{
    const QString name = cbTimeZone->itemData(index).toString();
    const std::optional<QTimeZone> zone = store::timeZoneNamed(name);
    if (!zone)
        return;
    // Two names can stand for the same zone. The new name is remembered even then, but no signal
    // follows, since the days stay the same.
    settings_.setTimeZoneName(name);
    if (*zone == zone_)
        return;
    // Set before the signal, so that a slot calling zone() gets the new one.
    zone_ = *zone;
    emit zoneChanged(name);
}

} // namespace app
