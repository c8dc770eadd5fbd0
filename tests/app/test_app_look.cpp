// How the window looks: the welcome page in the window's colours, the scale
// bar of every map, the progress over nothing, nothing cut or drawn over
// another control at the smallest size the window allows nor on a 1366 x 768
// screen, and the trip on the map highlighted in its list.

#include "app/mappanel.h"
#include "app/theme.h"
#include "places/places.h"

#include "nextpage.h"
#include "trackfile.h"
#include "window.h"
#include "windowtest.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QWebEnginePage>

#include <cmath>
#include <optional>

using testsupport::addDrive;
using testsupport::TrackFile;
using testsupport::Window;

namespace {

// The slate theme on the whole application while it lives, as the program
// shows itself: the style sheet's paddings are part of what must fit.
class Themed {
public:
    Themed()
        : palette_(QApplication::palette())
        , sheet_(qApp->styleSheet())
        , style_(QApplication::style()->name())
    {
        app::applyTheme(*qApp);
    }
    ~Themed()
    {
        qApp->setStyleSheet(sheet_);
        QApplication::setStyle(style_);
        QApplication::setPalette(palette_);
    }
    Themed(const Themed&) = delete;
    Themed& operator=(const Themed&) = delete;

private:
    QPalette palette_;
    QString sheet_;
    QString style_;
};

// Where a control lies in its window.
QRect inWindow(const QWidget* widget)
{
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

// Why the text of control does not show whole, or nothing.
QString cut(const QWidget* control)
{
    const QString name = control->objectName();
    if (!control->isVisible())
        return name + QStringLiteral(" is hidden");
    if (!control->parentWidget()->rect().contains(control->geometry()))
        return name + QStringLiteral(" runs out of its panel");
    // A text that wraps needs the height of its lines, one that does not the
    // width of its line.
    const int lines = control->heightForWidth(control->width());
    if (lines > 0) {
        if (control->height() < lines)
            return name + QStringLiteral(" is lower than its lines");
    } else if (const auto* label = qobject_cast<const QLabel*>(control)) {
        if (!label->wordWrap() && label->sizeHint().width() > label->width())
            return name + QStringLiteral(" is narrower than its text");
    } else if (const auto* box = qobject_cast<const QCheckBox*>(control)) {
        if (box->sizeHint().width() > box->width())
            return name + QStringLiteral(" is narrower than its text");
    }
    // Its own least height where it has one (a list of so many rows).
    const int least = control->minimumHeight() > 0 ? control->minimumHeight()
                                                   : control->minimumSizeHint().height();
    if (control->height() < least)
        return name + QStringLiteral(" is %1 high, lower than the %2 it needs")
                          .arg(control->height())
                          .arg(least);
    return QString();
}

} // namespace

class TestLook : public QObject, testsupport::WindowTestFiles {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(setUpFiles()); }

    void welcomeInTheWindowsColours_data();
    void welcomeInTheWindowsColours();
    void everywhereHasTheScaleBar();
    void progressCoversNothing();
    void nothingCut_data();
    void nothingCut();
    void drawnTripStaysSelected_data();
    void drawnTripStaysSelected();
    void monthBarsKeyOfYears_data();
    void monthBarsKeyOfYears();
};

void TestLook::welcomeInTheWindowsColours_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("background"); // as the page computes it
    QTest::addColumn<QString>("colour");
    QTest::newRow("dark") << "#2c3540" << "#e4e9ef" << "rgb(44, 53, 64)" << "rgb(228, 233, 239)";
    QTest::newRow("light") << "#f4f4f2" << "#1a1a1a" << "rgb(244, 244, 242)" << "rgb(26, 26, 26)";
}

// The welcome page is drawn in the colours of the window around it, and
// again in the new ones when the palette changes.
void TestLook::welcomeInTheWindowsColours()
{
    QFETCH(QString, window);
    QFETCH(QString, text);
    QFETCH(QString, background);
    QFETCH(QString, colour);
    Window w;
    QSignalSpy loaded(w.browser()->page(), &QWebEnginePage::loadFinished);
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    QVERIFY(!loaded.isEmpty() || loaded.wait(120000));
    loaded.clear();

    QPalette palette = w.form->palette();
    palette.setColor(QPalette::Window, QColor(window));
    palette.setColor(QPalette::WindowText, QColor(text));
    w.form->setPalette(palette);
    QVERIFY(loaded.wait(120000));
    QCOMPARE(loaded.last().value(0), QVariant(true));
    QCOMPARE(w.evaluate(QStringLiteral("getComputedStyle(document.body).backgroundColor")),
             QVariant(background));
    QCOMPARE(w.evaluate(QStringLiteral("getComputedStyle(document.body).color")), QVariant(colour));
    QVERIFY(w.pageText().startsWith(QStringLiteral("Drovanta GPS tracks viewer")));
}

// The map of everywhere the car has been has the scale bar of the day maps.
void TestLook::everywhereHasTheScaleBar()
{
    Window w;
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    w.open(thisMonthFile());
    const testsupport::NextPage page(w.browser());
    w.button("btnEverywhere")->click();
    w.settle();
    QVERIFY(page.wait());
    QCOMPARE(w.evaluate(QStringLiteral("document.querySelectorAll("
                                       "'.leaflet-control-scale .leaflet-control-scale-line')"
                                       ".length"))
                 .toInt(),
             1);
}

// The progress of long work and its Stop button cover neither the page (the
// welcome page's heading at its top) nor the heading over the map.
void TestLook::progressCoversNothing()
{
    Window w;
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    auto* panel = w.form->findChild<app::MapPanel*>();
    QVERIFY(panel);
    auto* bar = w.get<QProgressBar>("ProgressBar1");
    panel->setBusy(true);
    panel->showProgress(5, 10);
    // Shown once the work has taken half a second.
    QTRY_VERIFY_WITH_TIMEOUT(bar->isVisible(), 120000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QVERIFY(w.button("btnStop")->isVisible());
    const QList<QWidget*> progress{bar, w.button("btnStop")};
    const QList<QWidget*> covered{w.browser(), w.get<QWidget>("lblMapDate")};
    for (const QWidget* over : progress) {
        QVERIFY(w.form->rect().contains(inWindow(over)));
        for (const QWidget* under : covered)
            QVERIFY2(!inWindow(over).intersects(inWindow(under)),
                     qPrintable(over->objectName() + QStringLiteral(" covers ")
                                + under->objectName()));
    }
    panel->setBusy(false);
    QVERIFY(bar->isHidden());
}

void TestLook::nothingCut_data()
{
    QTest::addColumn<QSize>("size"); // empty: the smallest the window allows
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QStringList>("controls");
    const QStringList calendar{"Calendar1", "daysList", "lblTrips", "tripsList"};
    const QStringList options{"cbOneColor",     "cbOptimize",   "cbFitTrack", "cbSpeedChart",
                              "cbRangeDensity", "cbIndexCache", "lblTimeZone"};
    const QStringList range{"Label1", "dateFrom", "Label2", "dateTo", "btnViewDates"};
    // The summary's calendar of days by country, with its key, and the
    // countries' tab.
    const QStringList summary{"lblHeatCaption", "cmbHeatYear", "lblHeatColour", "cmbHeatColour",
                              "dayHeatMap",     "tablesBar",   "countriesList"};
    for (const auto& [screen, size] :
         {std::pair{"smallest", QSize()}, std::pair{"1366 x 768", QSize(1366, 768 - 60)}}) {
        QTest::addRow("calendar, %s", screen) << size << "TabItem1" << calendar;
        QTest::addRow("options, %s", screen) << size << "TabItem7" << options;
        QTest::addRow("range, %s", screen) << size << "TabItem2" << range;
        QTest::addRow("summary by country, %s", screen) << size << "summary" << summary;
    }
}

// Every control of a tab shows whole, inside its panel, over no other.
void TestLook::nothingCut()
{
    QFETCH(QSize, size);
    QFETCH(QString, tab);
    QFETCH(QStringList, controls);
    const Themed themed;
    Window w;
    w.form->resize(size.isEmpty() ? w.form->minimumSize() : size);
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    w.open(thisMonthFile());
    if (tab == "summary") {
        w.button("btnSummary")->click();
        w.settle();
        auto* colourBy = w.get<QComboBox>("cmbHeatColour");
        colourBy->setCurrentIndex(colourBy->findData(QStringLiteral("country")));
        colourBy->activated(colourBy->currentIndex());
        w.get<QTabBar>("tablesBar")->setCurrentIndex(1);
    } else {
        w.tabs()->setCurrentWidget(w.get<QWidget>(tab.toLatin1().constData()));
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (size.isEmpty())
        QCOMPARE(w.form->size(), w.form->minimumSize());
    QList<QWidget*> shown;
    for (const QString& name : controls) {
        auto* control = w.get<QWidget>(name.toLatin1().constData());
        const QString problem = cut(control);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        for (const QWidget* other : shown)
            QVERIFY2(!inWindow(control).intersects(inWindow(other)),
                     qPrintable(name + QStringLiteral(" lies over ") + other->objectName()));
        shown << control;
    }
}

void TestLook::drawnTripStaysSelected_data()
{
    QTest::addColumn<QString>("then");
    QTest::addColumn<int>("selected"); // the row selected at the end, -1 for none
    QTest::newRow("nothing more") << "" << 1;
    // The list is filled anew with the name at the trips' ends.
    QTest::newRow("a place named") << "name" << 1;
    QTest::newRow("another trip drawn") << "trip" << 2;
    QTest::newRow("the day drawn again") << "day" << -1;
}

// A trip clicked in the list is drawn alone, and its row says which one is
// on the map until another trip or the whole day is drawn.
void TestLook::drawnTripStaysSelected()
{
    QFETCH(QString, then);
    QFETCH(int, selected);
    QFile::remove(places::PlaceNames::userFileName());
    const QString file = path(QStringLiteral("chosen.db"));
    if (!QFile::exists(file)) {
        TrackFile track(file);
        qint64 id = 1;
        for (const int hour : {8, 12, 16})
            addDrive(track, id, QDate(2019, 5, 10), hour, 60);
    }
    Window w;
    w.form->dialogs.askText = [](QWidget*, const QString&, const QString&) {
        return std::optional<QString>(QStringLiteral("Garage"));
    };
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    w.open(file);
    w.calendar()->setSelectedDate(QDate(2019, 5, 10));
    w.settle();
    auto* trips = w.get<QListWidget>("tripsList");
    QCOMPARE(trips->count(), 3);
    const auto click = [&](QListWidget* list, int row) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
        w.settle();
    };
    click(trips, 1);
    QVERIFY2(w.label("lblMapDate")->text().endsWith(QStringLiteral(", 12:00\u201312:00")),
             qPrintable(w.label("lblMapDate")->text()));
    if (then == "name") {
        auto* nameEnd = w.form->findChild<QAction*>(QStringLiteral("actNameTripEnd"));
        QVERIFY(nameEnd);
        nameEnd->trigger();
        QVERIFY2(trips->item(0)->text().contains(QStringLiteral("Garage")),
                 qPrintable(trips->item(0)->text()));
        QFile::remove(places::PlaceNames::userFileName());
    } else if (then == "trip") {
        click(trips, 2);
    } else if (then == "day") {
        click(w.days(), 0);
        QCOMPARE(w.label("lblMapDate")->text(), QStringLiteral("10 May 2019"));
    }
    QCOMPARE(trips->count(), 3);
    const QList<QListWidgetItem*> chosen = trips->selectedItems();
    if (selected < 0) {
        QVERIFY(chosen.isEmpty());
    } else {
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(trips->row(chosen.first()), selected);
    }
}

void TestLook::monthBarsKeyOfYears_data()
{
    QTest::addColumn<QSize>("size"); // empty: the smallest the window allows
    QTest::addColumn<QList<int>>("years");
    QTest::newRow("two years") << QSize(1366, 768 - 60) << QList<int>{2018, 2019};
    QTest::newRow("two years, smallest") << QSize() << QList<int>{2018, 2019};
    QTest::newRow("three years, smallest") << QSize() << QList<int>{2017, 2018, 2019};
    QTest::newRow("one year: no key") << QSize(1366, 768 - 60) << QList<int>{2019};
}

// The month bars of several years have a key, each year and a square of the
// colour of its bars, above the bars; one year has none.
void TestLook::monthBarsKeyOfYears()
{
    QFETCH(QSize, size);
    QFETCH(QList<int>, years);
    QStringList names;
    for (const int year : years)
        names << QString::number(year);
    const QString file = path(names.join(QLatin1Char('-')) + QStringLiteral(".db"));
    if (!QFile::exists(file)) {
        TrackFile track(file);
        qint64 id = 1;
        for (const int year : years)
            addDrive(track, id, QDate(year, 5, 1), 8, 60);
    }
    Window w;
    w.form->resize(size.isEmpty() ? w.form->minimumSize() : size);
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    w.open(file);
    w.button("btnSummary")->click();
    w.settle();
    auto* bars = w.get<QWidget>("MonthBars");
    QVERIFY(bars->isVisible());
    const QImage image = bars->grab().toImage();
    const QColor base = bars->palette().color(QPalette::Base);
    // The plot is the area of the base colour; the key lies above it.
    int plotTop = 0;
    while (plotTop < image.height() && image.pixelColor(image.width() / 2, plotTop) != base)
        ++plotTop;
    QVERIFY(plotTop < image.height() / 2);
    const auto above = [&](const QColor& colour) {
        for (int y = 0; y < plotTop; ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (qAbs(c.red() - colour.red()) <= 2 && qAbs(c.green() - colour.green()) <= 2
                    && qAbs(c.blue() - colour.blue()) <= 2)
                    return true;
            }
        }
        return false;
    };
    // The bars' colours: the accent, paler for the older years.
    const QColor accent = bars->palette().color(QPalette::Highlight);
    for (int i = 0; i < int(years.size()); ++i) {
        const double alpha = 0.35 + 0.65 * (i + 1) / double(years.size());
        const auto mix = [&](int a, int b) {
            return int(std::lround(alpha * a + (1 - alpha) * b));
        };
        const QColor colour(mix(accent.red(), base.red()), mix(accent.green(), base.green()),
                            mix(accent.blue(), base.blue()));
        QVERIFY2(above(colour) == (years.size() > 1),
                 qPrintable(QStringLiteral("the square of %1").arg(years[i])));
    }
}

DROVANTA_WINDOW_TEST_MAIN(TestLook)

#include "test_app_look.moc"

