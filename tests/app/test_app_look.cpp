// How the window looks: the welcome page in the window's colours, the scale
// bar of every map, and nothing cut or drawn over another control at the
// smallest size the window allows nor on a 1366 x 768 screen.

#include "app/theme.h"

#include "nextpage.h"
#include "window.h"
#include "windowtest.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTabWidget>
#include <QTest>
#include <QWebEnginePage>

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
    void nothingCut_data();
    void nothingCut();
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

void TestLook::nothingCut_data()
{
    QTest::addColumn<QSize>("size"); // empty: the smallest the window allows
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QStringList>("controls");
    const QStringList calendar{"Calendar1", "daysList", "lblTrips", "tripsList"};
    const QStringList options{"cbOneColor",     "cbOptimize",   "cbFitTrack", "cbSpeedChart",
                              "cbRangeDensity", "cbIndexCache", "lblTimeZone"};
    const QStringList range{"Label1", "dateFrom", "Label2", "dateTo", "btnViewDates"};
    for (const auto& [screen, size] :
         {std::pair{"smallest", QSize()}, std::pair{"1366 x 768", QSize(1366, 768 - 60)}}) {
        QTest::addRow("calendar, %s", screen) << size << "TabItem1" << calendar;
        QTest::addRow("options, %s", screen) << size << "TabItem7" << options;
        QTest::addRow("range, %s", screen) << size << "TabItem2" << range;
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
    w.tabs()->setCurrentWidget(w.get<QWidget>(tab.toLatin1().constData()));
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

DROVANTA_WINDOW_TEST_MAIN(TestLook)

#include "test_app_look.moc"

