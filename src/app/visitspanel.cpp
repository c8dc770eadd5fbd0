#include "app/visitspanel.h"

#include "app/calendar.h"
#include "app/dialogs.h"
#include "app/widgetnames.h"
#include "visits/visitstext.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace app {

namespace {

// Coordinates are written with a point whatever the language, as maps and
// GPS tools give them.
std::optional<double> degreesIn(const QString& text, double limit)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !(std::abs(value) <= limit))
        return std::nullopt;
    return value;
}

} // namespace

VisitsPanel::VisitsPanel(const QLocale& locale, QWidget* parent)
    : QWidget(parent)
    , locale_(locale)
{
    setObjectName(QStringLiteral("VisitsPanel"));
    latitudeEdit = named(new QLineEdit(this), "visitLatitude");
    latitudeEdit->setPlaceholderText(QStringLiteral("52.52"));
    latitudeEdit->setToolTip(QStringLiteral("Latitude in degrees, or \"latitude, longitude\""));
    longitudeEdit = named(new QLineEdit(this), "visitLongitude");
    longitudeEdit->setPlaceholderText(QStringLiteral("13.405"));
    longitudeEdit->setToolTip(QStringLiteral("Longitude in degrees"));
    radiusSpin = named(new QSpinBox(this), "visitRadius");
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
    place->addWidget(new QLabel(QStringLiteral("Latitude:"), this), 0, 0);
    place->addWidget(latitudeEdit, 0, 1);
    place->addWidget(new QLabel(QStringLiteral("Longitude:"), this), 1, 0);
    place->addWidget(longitudeEdit, 1, 1);
    place->addWidget(new QLabel(QStringLiteral("Within:"), this), 2, 0);
    place->addWidget(radiusSpin, 2, 1);
    place->addWidget(findButton, 3, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addLayout(place);
    layout->addWidget(lblVisits);
    layout->addWidget(visitsList, 1);

    connect(findButton, &QPushButton::clicked, this, &VisitsPanel::find);
    connect(latitudeEdit, &QLineEdit::returnPressed, this, &VisitsPanel::find);
    connect(longitudeEdit, &QLineEdit::returnPressed, this, &VisitsPanel::find);
    connect(latitudeEdit, &QLineEdit::editingFinished, this,
            [this] { splitPastedPair(latitudeEdit); });
    connect(longitudeEdit, &QLineEdit::editingFinished, this,
            [this] { splitPastedPair(longitudeEdit); });
    connect(visitsList, &QListWidget::itemClicked, this, &VisitsPanel::itemClicked);
    auto* namePlace = named(new QAction(QStringLiteral("Name this place\u2026"), visitsList),
                            "actNameVisitPlace");
    offerOnRows(visitsList, {namePlace});
    connect(namePlace, &QAction::triggered, this, [this] {
        if (searched_ && visitsList->currentItem())
            emit nameRequested(searched_->latitude, searched_->longitude, QString());
    });
}

void VisitsPanel::setPlace(double latitude, double longitude)
{
    latitudeEdit->setText(QString::number(latitude, 'f', 6));
    longitudeEdit->setText(QString::number(longitude, 'f', 6));
}

std::optional<visits::Circle> VisitsPanel::circle() const
{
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
        searching_ = circle();
        lblVisits->setText(QStringLiteral("Looking for visits\u2026"));
    }
}

void VisitsPanel::clear()
{
    visits_.clear();
    visitsList->clear();
    lblVisits->setText(QStringLiteral("When was the car here?"));
}

void VisitsPanel::show(const visits::RangeVisits& found, const QTimeZone& zone)
{
    visits_ = found.visits;
    searched_ = searching_;
    visitsList->clear();
    for (size_t i = 0; i < visits_.size(); ++i) {
        auto* item = new QListWidgetItem(visits::listEntry(visits_[i], zone, locale_));
        item->setData(Qt::UserRole, int(i));
        item->setToolTip(
            QStringLiteral("%1 fixes within %2 m").arg(visits_[i].fixes).arg(radiusSpin->value()));
        visitsList->addItem(item);
    }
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
    visits_.clear();
    visitsList->clear();
    lblVisits->setText(message);
}

void VisitsPanel::find()
{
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
    if (parts.size() != 2 || !degreesIn(parts[0], 90) || !degreesIn(parts[1], 180))
        return;
    latitudeEdit->setText(parts[0].trimmed());
    longitudeEdit->setText(parts[1].trimmed());
}

void VisitsPanel::itemClicked(QListWidgetItem* item)
{
    const int index = item ? item->data(Qt::UserRole).toInt() : -1;
    if (index < 0 || size_t(index) >= visits_.size())
        return;
    const visits::Visit& visit = visits_[size_t(index)];
    emit visitChosen(visit.date, visit.arrival, visit.departure);
}

} // namespace app
