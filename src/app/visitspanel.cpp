/*
 * Turns what is typed into a circle to search, and lists the visits that come back. A town is
 * looked up among the shipped towns and written into the coordinate and radius fields, so a search
 * reads its circle from those fields whichever way they were filled. The panel searches nothing
 * itself: it emits findRequested, and its owner answers through setBusy(), show() or showError().
 * The rows point into visits_ by index, so the list and that vector are filled and emptied
 * together.
 */
#include "app/visitspanel.h"

#include "app/calendar.h"
#include "app/dialogs.h"
#include "app/widgetnames.h"
#include "towns/towns.h"
#include "visits/visitstext.h"

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QAction>
#include <QCompleter>
#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace app {

namespace {

// Coordinates are written with a point whatever the language, as maps and
// GPS tools give them.
std::optional<double> degreesIn(const QString& text, double limit)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    // Written as a negated "within the limit" so that NaN, which compares false with everything,
    // is refused too. With a limit of 90, "-90" passes and "90.5" does not.
    if (!ok || !(std::abs(value) <= limit))
        return std::nullopt;
    return value;
}

// The towns to pick from, the most people first: "Potsdam, DE", with the
// region where the country has more towns of that name ("Springfield, IL,
// US"). They are matched by their names folded (towns::folded()), so
// "zur" offers "Zürich, CH".
class TownModel final : public QAbstractListModel {
public:
    static constexpr int foldedRole = Qt::UserRole;

    explicit TownModel(QObject* parent)
        : QAbstractListModel(parent)
    {
        const std::vector<towns::Town>& all = towns::Towns::shipped().all();
        // Each name folded once; the codes are plain letters and digits.
        std::vector<QString> names(all.size());
        // Indexes are sorted instead of the towns, which stay shared and unchanged. The sort is
        // stable: towns with equal population keep the order of the table.
        std::vector<size_t> order(all.size());
        QHash<QString, int> perCountry;
        for (size_t i = 0; i < all.size(); ++i) {
            names[i] = towns::folded(all[i].name);
            order[i] = i;
            // Counts towns that share folded name and country. Two in one country give 2, so both
            // get their region below; the same name in two countries gives 1 each, and the country
            // alone tells them apart.
            ++perCountry[names[i] + QLatin1Char(',') + all[i].country];
        }
        std::stable_sort(order.begin(), order.end(), [&all](size_t a, size_t b) {
            return all[a].population > all[b].population;
        });
        texts_.reserve(order.size());
        folded_.reserve(order.size());
        const QString comma = QStringLiteral(", ");
        for (const size_t i : order) {
            const towns::Town& town = all[i];
            QString text = town.name;
            QString key = names[i];
            // A town without a region keeps the short form even when its name is shared.
            if (perCountry.value(names[i] + QLatin1Char(',') + town.country) > 1
                && !town.region.isEmpty()) {
                text += comma + town.region;
                key += comma + town.region.toLower();
            }
            // Both vectors get their entry in the same pass, so one row number serves the shown
            // text and the key it is matched by. Both have the same parts in the same order, so
            // typing on past the name into region or country still matches.
            texts_.push_back(text + comma + town.country);
            folded_.push_back(key + comma + town.country.toLower());
        }
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A flat list: rows have no children, so a valid parent has none.
        return parent.isValid() ? 0 : int(texts_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || size_t(index.row()) >= texts_.size())
            return {};
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return texts_[size_t(index.row())];
        if (role == foldedRole)
            return folded_[size_t(index.row())];
        return {};
    }

private:
    std::vector<QString> texts_;
    std::vector<QString> folded_;
};

// Matches the folded names, and puts the town's name as shown in the field.
class TownCompleter final : public QCompleter {
public:
    using QCompleter::QCompleter;

    // QCompleter would by default hand out the text of the completion role, here the folded key.
    // That text also reaches the activated signal, so without this the field would show the key.
    QString pathFromIndex(const QModelIndex& index) const override
    {
        return index.data(Qt::DisplayRole).toString();
    }
};

} // namespace

VisitsPanel::VisitsPanel(const QLocale& locale, QWidget* parent)
    : QWidget(parent)
    , locale_(locale)
{
    setObjectName(QStringLiteral("VisitsPanel"));
    townEdit = named(new QLineEdit(this), "visitTown");
    townEdit->setPlaceholderText(QStringLiteral("Potsdam, DE"));
    townEdit->setToolTip(QStringLiteral("A town of at least 1,000 people: the circle around "
                                        "it, as wide as the town"));
    latitudeEdit = named(new QLineEdit(this), "visitLatitude");
    latitudeEdit->setPlaceholderText(QStringLiteral("52.52"));
    latitudeEdit->setToolTip(QStringLiteral("Latitude in degrees, or \"latitude, longitude\""));
    longitudeEdit = named(new QLineEdit(this), "visitLongitude");
    longitudeEdit->setPlaceholderText(QStringLiteral("13.405"));
    longitudeEdit->setToolTip(QStringLiteral("Longitude in degrees"));
    radiusSpin = named(new QSpinBox(this), "visitRadius");
    // The lower limit of 1 keeps the circle from ever having no radius; a wider or smaller value
    // set from code is clamped to this range.
    radiusSpin->setRange(1, 100000);
    radiusSpin->setSingleStep(50);
    radiusSpin->setValue(int(visits::defaultRadiusM));
    radiusSpin->setSuffix(QStringLiteral(" m"));
    radiusSpin->setToolTip(QStringLiteral("How near the place a fix counts as there"));
    findButton = named(new QPushButton(QStringLiteral("Find visits"), this), "btnFindVisits");
    lblVisits = named(new QLabel(QStringLiteral("When was the car here?"), this), "lblVisits");
    lblVisits->setWordWrap(true);
    visitsList = named(new QListWidget(this), "visitsList");
    visitsList->setFocusPolicy(Qt::NoFocus);
    visitsList->setSelectionMode(QAbstractItemView::SingleSelection);
    visitsList->setMinimumHeight(listHeightForRows(visitsList, 4));

    auto* place = new QGridLayout;
    place->setContentsMargins(0, 0, 0, 0);
    place->addWidget(new QLabel(QStringLiteral("Town:"), this), 0, 0);
    place->addWidget(townEdit, 0, 1);
    place->addWidget(new QLabel(QStringLiteral("Latitude:"), this), 1, 0);
    place->addWidget(latitudeEdit, 1, 1);
    place->addWidget(new QLabel(QStringLiteral("Longitude:"), this), 2, 0);
    place->addWidget(longitudeEdit, 2, 1);
    place->addWidget(new QLabel(QStringLiteral("Within:"), this), 3, 0);
    place->addWidget(radiusSpin, 3, 1);
    place->addWidget(findButton, 4, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addLayout(place);
    layout->addWidget(lblVisits);
    layout->addWidget(visitsList, 1);

    connect(findButton, &QPushButton::clicked, this, &VisitsPanel::find);
    // textEdited comes only from the user's typing. Text set by setPlace() or findTown() therefore
    // opens no list of towns, and filling the coordinates from a town does not clear the town's
    // name through the connection below.
    connect(townEdit, &QLineEdit::textEdited, this, &VisitsPanel::completeTown);
    connect(townEdit, &QLineEdit::returnPressed, this, [this] {
        // With the list open, Return belongs to the list: its choice arrives through the
        // completer's activated signal, and looking up the half-typed text as well would be a
        // second search.
        if (!townCompleter || !townCompleter->popup()->isVisible())
            findTown(townEdit->text());
    });
    connect(latitudeEdit, &QLineEdit::returnPressed, this, &VisitsPanel::find);
    connect(longitudeEdit, &QLineEdit::returnPressed, this, &VisitsPanel::find);
    // Coordinates typed are a place of their own, no more the town's.
    for (QLineEdit* edit : {latitudeEdit, longitudeEdit})
        connect(edit, &QLineEdit::textEdited, townEdit, &QLineEdit::clear);
    connect(latitudeEdit, &QLineEdit::editingFinished, this,
            [this] { splitPastedPair(latitudeEdit); });
    connect(longitudeEdit, &QLineEdit::editingFinished, this,
            [this] { splitPastedPair(longitudeEdit); });
    connect(visitsList, &QListWidget::itemClicked, this, &VisitsPanel::itemClicked);
    auto* namePlace = named(new QAction(QStringLiteral("Name this place\u2026"), visitsList),
                            "actNameVisitPlace");
    offerOnRows(visitsList, {namePlace});
    // Uses the circle the listed visits were searched in, as the fields may have been changed
    // since. It is empty until a search has been shown.
    connect(namePlace, &QAction::triggered, this, [this] {
        if (searched_ && visitsList->currentItem())
            emit nameRequested(searched_->latitude, searched_->longitude, QString());
    });
}

void VisitsPanel::setPlace(double latitude, double longitude)
{
    // A town left here could make find() look that town up and overwrite the coordinates set
    // below.
    townEdit->clear();
    // QString::number() writes a point in every language, which is what degreesIn() reads back.
    latitudeEdit->setText(QString::number(latitude, 'f', 6));
    longitudeEdit->setText(QString::number(longitude, 'f', 6));
}

std::optional<visits::Circle> VisitsPanel::circle() const
{
    // An empty field does not parse, so a circle needs both coordinates.
    const std::optional<double> latitude = degreesIn(latitudeEdit->text(), 90);
    const std::optional<double> longitude = degreesIn(longitudeEdit->text(), 180);
    if (!latitude || !longitude)
        return std::nullopt;
    return visits::Circle{*latitude, *longitude, double(radiusSpin->value())};
}

void VisitsPanel::setBusy(bool busy)
{
    findButton->setEnabled(!busy);
    if (busy) {
        // Kept now, because the fields may hold another place by the time the answer comes; show()
        // moves it to searched_.
        searching_ = circle();
        lblVisits->setText(QStringLiteral("Looking for visits\u2026"));
    }
}

void VisitsPanel::clear()
{
    // The fields keep their text, so the same place can be searched again.
    visits_.clear();
    visitsList->clear();
    lblVisits->setText(QStringLiteral("When was the car here?"));
}

void VisitsPanel::show(const visits::RangeVisits& found, const QTimeZone& zone)
{
    visits_ = found.visits;
    // From here on, naming a place refers to this circle, even while a later search is running.
    searched_ = searching_;
    visitsList->clear();
    for (size_t i = 0; i < visits_.size(); ++i) {
        auto* item = new QListWidgetItem(visits::listEntry(visits_[i], zone, locale_));
        // The index into visits_, by which itemClicked() finds the visit again.
        item->setData(Qt::UserRole, int(i));
        item->setToolTip(
            QStringLiteral("%1 fixes within %2 m").arg(visits_[i].fixes).arg(radiusSpin->value()));
        visitsList->addItem(item);
    }
    // Visits passed through are part of the total, not added to it: three visits, one of them
    // passed through, read "3 visits, 1 passed through:".
    qsizetype passed = 0;
    for (const visits::Visit& visit : visits_)
        passed += visit.passedThrough() ? 1 : 0;
    if (visits_.empty())
        lblVisits->setText(
            QStringLiteral("No visit within %1 m of the place.").arg(radiusSpin->value()));
    else
        lblVisits->setText(
            QStringLiteral("%1 %2, %3 passed through:")
                .arg(visits_.size())
                .arg(visits_.size() == 1 ? QStringLiteral("visit") : QStringLiteral("visits"))
                .arg(passed));
}

void VisitsPanel::showError(const QString& message)
{
    // The visits of an earlier search go too, so the message never stands above rows it does not
    // belong to.
    visits_.clear();
    visitsList->clear();
    lblVisits->setText(message);
}

// Runs in up to two rounds. With a new town in the field, findTown() fills the coordinates and
// calls back here; the second round finds the town already shown and emits the request.
void VisitsPanel::find()
{
    // A town typed, not yet looked up: its circle first.
    if (!townEdit->text().trimmed().isEmpty() && townEdit->text() != townShown_) {
        // The round ends because findTown() sets townShown_ to the field's text before calling
        // find(). When the town is unknown or ambiguous, nothing is searched and its message
        // stays.
        findTown(townEdit->text());
        return;
    }
    // The latitude field goes first: a pair in it overwrites the longitude field, and the second
    // call then finds no comma left to split.
    splitPastedPair(latitudeEdit);
    splitPastedPair(longitudeEdit);
    const std::optional<visits::Circle> place = circle();
    if (!place) {
        lblVisits->setText(QStringLiteral("Type a latitude from -90 to 90 and a longitude from "
                                          "-180 to 180, in degrees."));
        return;
    }
    emit findRequested(place->latitude, place->longitude, place->radiusM);
}

// "52.52, 13.405" as a map copies it, pasted into one field, fills both
// once the field is left or the search starts (not while it is typed).
void VisitsPanel::splitPastedPair(QLineEdit* edit)
{
    const QStringList parts = edit->text().split(QLatin1Char(','));
    // A single number gives one part and stays as it is. So does a pair out of range such as "91,
    // 13", which circle() then refuses.
    if (parts.size() != 2 || !degreesIn(parts[0], 90) || !degreesIn(parts[1], 180))
        return;
    latitudeEdit->setText(parts[0].trimmed());
    longitudeEdit->setText(parts[1].trimmed());
}

void VisitsPanel::completeTown(const QString& text)
{
    // The towns are read and listed at the first letter typed, not for
    // every window that never looks for one.
    if (!townCompleter) {
        // Attached with setWidget() and not as the line edit's own completer, which would match
        // the raw text; the folded prefix is set by hand below.
        townCompleter = new TownCompleter(new TownModel(this), this);
        townCompleter->setWidget(townEdit);
        townCompleter->setCompletionRole(TownModel::foldedRole);
        townCompleter->setCaseSensitivity(Qt::CaseSensitive); // both folded
        townCompleter->setMaxVisibleItems(10);
        connect(townCompleter, qOverload<const QString&>(&QCompleter::activated), this,
                [this](const QString& town) {
                    townEdit->setText(town);
                    findTown(town);
                });
    }
    const QString prefix = towns::folded(text);
    // An empty prefix would match every town, so the list is closed instead.
    if (prefix.isEmpty()) {
        townCompleter->popup()->hide();
        return;
    }
    townCompleter->setCompletionPrefix(prefix);
    townCompleter->complete();
}

bool VisitsPanel::findTown(const QString& text)
{
    // Text with nothing left after folding changes neither the fields nor the message.
    if (towns::folded(text).isEmpty())
        return false;
    // The field must hold the very text that goes into townShown_, or find() would take it for a
    // new town and look it up again.
    if (townEdit->text() != text)
        townEdit->setText(text);
    std::vector<const towns::Town*> found = towns::townsNamed(text);
    // Towns alike in name, region and country are told apart by nothing
    // the list shows: the biggest.
    if (found.size() > 1
        && std::all_of(found.begin(), found.end(), [&found](const towns::Town* town) {
               return town->country == found.front()->country
                      && town->region == found.front()->region;
           }))
        found.resize(1);
    // Towns alike were cut to one above, so more than one here means they differ in region or
    // country, and the list can tell them apart.
    if (found.size() != 1) {
        lblVisits->setText(
            found.empty()
                ? QStringLiteral("No town of at least 1,000 people is called \u201c%1\u201d.")
                      .arg(text.trimmed())
                : QStringLiteral("%1 towns are called \u201c%2\u201d: pick one from the list.")
                      .arg(found.size())
                      .arg(text.trimmed()));
        if (!found.empty())
            completeTown(text);
        return false;
    }
    const towns::Town& town = *found.front();
    // Has to be set before find() below, which compares it with the field to know that the town is
    // already looked up.
    townShown_ = text;
    latitudeEdit->setText(QString::number(town.latitude, 'f', 5));
    longitudeEdit->setText(QString::number(town.longitude, 'f', 5));
    // The spin box holds whole metres and clamps to its range, so the circle searched may differ
    // slightly from the town's own radius.
    radiusSpin->setValue(int(towns::townRadiusM(town)));
    find();
    return true;
}

void VisitsPanel::itemClicked(QListWidgetItem* item)
{
    const int index = item ? item->data(Qt::UserRole).toInt() : -1;
    // Covers a missing item, which gives -1, and an index beyond the visits now held.
    if (index < 0 || size_t(index) >= visits_.size())
        return;
    const visits::Visit& visit = visits_[size_t(index)];
    // The values are passed by copy, so a receiver may start a new search or clear the panel.
    emit visitChosen(visit.date, visit.arrival, visit.departure);
}

} // namespace app
