#pragma once

#include "visits/visits.h"

#include <QDate>
#include <QLocale>
#include <QTimeZone>
#include <QWidget>

#include <optional>
#include <vector>

class QCompleter;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QSpinBox;

namespace app {

// "When was I here?": a place typed as latitude and longitude (or pasted
// as "52.52, 13.405" into either field), or a town picked by its name, with
// a radius, and the visits found there, newest first. A click on a visit asks for its day to be
// shown with the visit marked; a right click offers to name the place.
class VisitsPanel : public QWidget {
    Q_OBJECT
public:
    explicit VisitsPanel(const QLocale& locale, QWidget* parent = nullptr);

    // Fills the fields, as when a place is picked on the map.
    void setPlace(double latitude, double longitude);
    // Centres the circle on the town the text names ("Potsdam", "Potsdam,
    // DE"), as wide as the town, and looks for visits there; false, with a
    // word for the user, when no town or several are called so.
    bool findTown(const QString& text);
    // The place the fields hold, when they hold one.
    std::optional<visits::Circle> circle() const;
    // While a search runs the button waits.
    void setBusy(bool busy);
    void clear();
    // The visits found, clock times in zone.
    void show(const visits::RangeVisits& found, const QTimeZone& zone);
    // A search that failed, in a word for the user.
    void showError(const QString& message);

signals:
    void findRequested(double latitude, double longitude, double radiusM);
    // day: the local date of the arrival; arrival and departure: the stamps
    // of the first and last fix inside.
    void visitChosen(QDate day, qint64 arrival, qint64 departure);
    // "Name this place..." on a visit: the middle of the circle its
    // search looked in (the name it goes by is not known here).
    void nameRequested(double latitude, double longitude, const QString& current);

private:
    void find();
    void splitPastedPair(QLineEdit* edit);
    void completeTown(const QString& text);
    void itemClicked(QListWidgetItem* item);

    QLocale locale_;
    std::vector<visits::Visit> visits_;
    // The circle of the search that runs, then of the visits shown: the
    // fields may be typed in meanwhile.
    std::optional<visits::Circle> searching_;
    std::optional<visits::Circle> searched_;
    QLineEdit* townEdit = nullptr;
    QCompleter* townCompleter = nullptr; // made when a town is first typed
    QString townShown_; // the town field's text when its town filled the fields
    QLineEdit* latitudeEdit = nullptr;
    QLineEdit* longitudeEdit = nullptr;
    QSpinBox* radiusSpin = nullptr;
    QPushButton* findButton = nullptr;
    QLabel* lblVisits = nullptr;
    QListWidget* visitsList = nullptr;
};

} // namespace app
