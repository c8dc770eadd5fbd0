#pragma once

#include "geo/units.h"
#include "summary/countrydays.h"
#include "summary/summary.h"

#include <QColor>
#include <QDate>
#include <QList>
#include <QLocale>
#include <QRect>
#include <QWidget>

#include <map>
#include <vector>

namespace app {

// A year at a glance: one small square a day, a column a week and a row a
// weekday (the locale's first day on top), coloured by the distance driven
// that day, so the busy weeks and the quiet months of a year show at once;
// or by the countries the car was in, a colour each, so the journeys abroad
// stand out. The pointer over a day tells its distance and top speed (and
// its countries); a click on a day with fixes asks for that day to be drawn.
class DayHeatMap : public QWidget {
    Q_OBJECT
public:
    enum class Colouring { Distance, Country };
    // "distance" or "country", as the settings keep the choice; any other
    // name is the distance.
    static QString colouringName(Colouring colouring);
    static Colouring colouringNamed(const QString& name);

    explicit DayHeatMap(const QLocale& locale, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    void setDays(const std::vector<summary::Day>& days);
    void clear();
    // What the pointer's note says distances and speeds in; the colours
    // stay those of the distances.
    void setUnits(geo::Units units);

    // By distance (the default) or by country. By country a day's square is
    // cut into a stripe for each of its countries, in the order the car was
    // in them, and a key of the year's countries replaces the steps'.
    void setColouring(Colouring colouring);
    Colouring colouring() const { return colouring_; }

    // The year shown; setDays moves it to the latest year with fixes when
    // the one shown has none.
    void setYear(int year);
    int year() const { return year_; }
    // The years with a day of fixes, in order.
    QList<int> years() const;

    // Where day's square is drawn; null for a day outside the year shown.
    QRect cellRect(QDate day) const;
    // The colour day's square is drawn in (by country, that of its first
    // stripe).
    QColor cellColor(QDate day) const;
    // The colours of day's stripes, from the left: one by distance, and by
    // country one for each of its countries (the empty one for none).
    QList<QColor> cellColors(QDate day) const;
    // The countries of the year shown, the most days first; each has its
    // colour by its place here.
    const std::vector<summary::CountryDays>& countries() const;
    // The colour of the country of that code in the year shown.
    QColor countryColor(const QString& code) const;
    // 0 for a day without distance, else 1 to 5 up the colour steps of its
    // year.
    int level(QDate day) const;
    // The day of the year shown whose square holds point; invalid elsewhere.
    QDate dayAt(QPoint point) const;

signals:
    void dayClicked(QDate day);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Where the squares go, for the size the widget has now.
    struct Grid {
        QPoint origin; // the top left of the first week's column
        int cell = 0;  // the side of a square
        int pitch = 0; // from one square to the next
        int columns = 0;
    };
    Grid grid() const;
    int naturalCell() const;
    int labelWidth() const;
    int rowOf(QDate day) const;
    int columnOf(QDate day) const;
    int columnsOfYear() const;
    QColor stepColor(int step) const;
    // The room under the squares: a line for the steps' legend, or as many
    // as the key of the countries takes at width.
    int strip(int width) const;
    // The lines the key of the countries takes at width.
    int keyLines(int width) const;
    void drawKey(QPainter& painter, int top) const;
    QString dayText(QDate day) const;
    bool hasFixes(QDate day) const;

    std::map<QDate, summary::Day> days_;
    std::map<int, double> mostKm_; // the longest day of each year
    // The countries of each year.
    std::map<int, std::vector<summary::CountryDays>> countries_;
    Colouring colouring_ = Colouring::Distance;
    int keyLines_ = 1; // at the width the widget had last
    geo::Units units_ = geo::Units::Kilometres;
    int year_;
    QDate hovered_;
};

} // namespace app
