/*
 * Gives the application its dark look through three things fed from the same named colours: a
 * proxy style over Fusion that paints check boxes itself, a palette, and a style sheet whose
 * @names are filled in from the constants. applyTheme() builds and installs all three for the
 * whole application. A calendar needs its own call to styleCalendar(), which sets arrow icons and
 * text formats on that one widget. The colours are read when these functions run, so nothing here
 * follows a later change by itself.
 */
#include "app/theme.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTextCharFormat>
#include <QToolButton>

namespace app {

namespace {

// Slate greys, darkest to lightest, and one calm blue for what is chosen.
constexpr char base[] = "#1e252d";   // lists, edits, the calendar's days
constexpr char panel[] = "#252d37";  // the left panel
constexpr char window[] = "#2c3540"; // the window behind the map
constexpr char raised[] = "#374350"; // buttons, tab headers
constexpr char hover[] = "#435160";
// Also the fill of a ticked box that is disabled, and of the scroll bar handles.
constexpr char line[] = "#46525f"; // frames
constexpr char text[] = "#e4e9ef";
// Also the frame of an empty check box and the mark inside a disabled one.
constexpr char muted[] = "#9aa7b5";
constexpr char disabled[] = "#66727f";
constexpr char accent[] = "#4c8fd6";

// Builds the sheet in two steps: the text is written with @names in place of colours, then each
// name is replaced by its value, so that "@panel" becomes "#252d37". The palette and the check
// boxes take the same constants directly, which keeps the sheet's colours and theirs in step.
QString styleSheet()
{
    // A raw string, so quotes and line breaks need no escapes; it ends at the first closing
    // bracket followed by a quote, which the rules must therefore not contain. Selectors with #
    // match a widget's object name, so renaming such a widget drops its rule without any error.
    QString sheet = QStringLiteral(R"(
QWidget { color: @text; }
QToolTip { background: @raised; color: @text; border: 1px solid @line; }
#LeftSide { background: @panel; border-right: 1px solid @line; }
#MapSide { background: @window; }
#lblMapDate { color: @text; font-weight: 600; }
#lblStats { color: @muted; }

QGroupBox {
    border: 1px solid @line; border-radius: 6px;
    margin-top: 12px; padding: 10px 8px 8px 8px;
}
QGroupBox::title {
    subcontrol-origin: margin; subcontrol-position: top left;
    left: 10px; padding: 0 4px; color: @muted;
}

QPushButton {
    background: @raised; border: 1px solid @line; border-radius: 5px;
    padding: 6px 14px;
}
QPushButton:hover { background: @hover; border-color: @accent; }
QPushButton:pressed { background: @base; }
QPushButton:disabled { color: @disabled; background: @panel; border-color: @raised; }
QPushButton:focus { border-color: @accent; }
#btnOpen { border-top-right-radius: 0; border-bottom-right-radius: 0; }
/* Beside the progress on the figures' line: no taller than the line. */
QPushButton#btnStop { padding: 1px 10px; }
QToolButton#btnRecent {
    background: @raised; border: 1px solid @line; border-left: none;
    border-top-right-radius: 5px; border-bottom-right-radius: 5px;
}
QToolButton#btnRecent:hover { background: @hover; border-color: @accent; }
QToolButton#btnRecent:pressed, QToolButton#btnRecent:open { background: @base; }
QToolButton#btnRecent::menu-indicator { image: none; width: 0; }

QTabWidget::pane { border: 1px solid @line; border-radius: 6px; top: -1px; background: @window; }
QTabBar::tab {
    background: @panel; color: @muted; border: 1px solid @line; border-bottom: none;
    border-top-left-radius: 5px; border-top-right-radius: 5px;
    padding: 6px 9px; margin-right: 2px;
}
QTabBar::tab:selected { background: @window; color: @text; border-bottom: 2px solid @accent; }
QTabBar::tab:hover:!selected:enabled { color: @text; background: @raised; }
QTabBar::tab:disabled { color: @disabled; }

QListWidget, QPlainTextEdit {
    background: @base; border: 1px solid @line; border-radius: 5px; padding: 4px;
}
QListWidget::item { padding: 2px 6px; border-bottom: 1px solid @panel; }
#daysList { border: none; border-radius: 4px; }

QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }
QScrollBar::handle { background: @line; border-radius: 3px; }
QScrollBar::handle:vertical { min-height: 24px; }
QScrollBar::handle:horizontal { min-width: 24px; }
QScrollBar::handle:hover { background: @hover; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }

QDateEdit {
    background: @base; border: 1px solid @line; border-radius: 5px; padding: 5px 8px;
}
QDateEdit:focus { border-color: @accent; }
QDateEdit::drop-down { border: none; width: 22px; }

QCheckBox { spacing: 8px; padding: 4px 0; }
QCheckBox::indicator { width: 16px; height: 16px; }

QCalendarWidget QWidget#qt_calendar_navigationbar { background: @raised; border-radius: 5px; }
QCalendarWidget QToolButton {
    color: @text; background: transparent; border: none; border-radius: 4px;
    padding: 4px 8px; font-weight: 600;
}
QCalendarWidget QToolButton:hover { background: @hover; }
QCalendarWidget QToolButton::menu-indicator { image: none; }
QCalendarWidget QSpinBox { background: @base; color: @text; border: 1px solid @line; }
QCalendarWidget QAbstractItemView {
    background: @base; selection-background-color: @accent; selection-color: white;
    outline: none;
}
QCalendarWidget QAbstractItemView:disabled { color: @disabled; }
QMenu { background: @raised; border: 1px solid @line; }
QMenu::item:selected { background: @accent; }
)");
    // Each @name used in the sheet needs an entry here, or it stays in the text as it is, where it
    // is no valid colour.
    const std::pair<const char*, const char*> colours[] = {
        {"@base", base},         {"@panel", panel},  {"@window", window}, {"@raised", raised},
        {"@hover", hover},       {"@line", line},    {"@text", text},     {"@muted", muted},
        {"@disabled", disabled}, {"@accent", accent}};
    // Plain text replacement, with no regard for where a name ends: no name may begin with another
    // one. With "@base" in the list, a new "@baseline" would turn into "#1e252d" followed by
    // "line".
    for (const auto& [name, value] : colours)
        sheet.replace(QLatin1String(name), QLatin1String(value));
    return sheet;
}

// The colours for what is painted from the palette rather than by a rule of the sheet. setColor()
// without a group sets a role for the active, inactive and disabled groups alike.
QPalette palette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(window));
    p.setColor(QPalette::WindowText, QColor(text));
    p.setColor(QPalette::Base, QColor(base));
    p.setColor(QPalette::AlternateBase, QColor(panel));
    p.setColor(QPalette::Text, QColor(text));
    p.setColor(QPalette::Button, QColor(raised));
    p.setColor(QPalette::ButtonText, QColor(text));
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, QColor(accent));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(raised));
    p.setColor(QPalette::ToolTipText, QColor(text));
    p.setColor(QPalette::PlaceholderText, QColor(muted));
    p.setColor(QPalette::Link, QColor(accent));
    // The shades from Light to Shadow are what styles draw bevels and frames with; they are given
    // one by one because setting Button or Window does not derive them.
    p.setColor(QPalette::Light, QColor(hover));
    p.setColor(QPalette::Midlight, QColor(raised));
    p.setColor(QPalette::Mid, QColor(line));
    p.setColor(QPalette::Dark, QColor(base));
    p.setColor(QPalette::Shadow, QColor("#12161b"));
    // Has to follow the calls above: each of those also writes the disabled group, and would
    // overwrite this grey with the normal text colour.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(disabled));
    return p;
}

// Fusion with check boxes drawn for the dark palette: Fusion outlines an
// unticked box in a shade of the window colour, which all but vanishes on
// slate. Here the empty box has a light frame and the ticked one is filled
// with the accent colour, as the desktop's own styles draw them.
class SlateStyle : public QProxyStyle {
public:
    // The proxy takes ownership of the Fusion style created here and passes on to it whatever this
    // class does not override.
    SlateStyle()
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
    {
    }

    // Paints the check box indicator from the option's state flags alone and leaves every other
    // element to the base style. The order is frame and fill first, then the tick or the dash on
    // top.
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        if (element != PE_IndicatorCheckBox) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const bool enabled = option->state & State_Enabled;
        const bool ticked = option->state & State_On;
        // The third state of a tristate box, neither on nor off; it is filled like a ticked one
        // but gets a dash.
        const bool partly = option->state & State_NoChange;
        const bool hovered = enabled && (option->state & State_MouseOver);
        // The first match wins: a disabled box is grey even when ticked, and hovering matters only
        // for an empty box, as a ticked or partly ticked one has the accent frame already.
        const QColor frame = !enabled           ? QColor(disabled)
                             : ticked || partly ? QColor(accent)
                             : hovered          ? QColor(accent)
                                                : QColor(muted);
        // The painter belongs to the caller, so its pen, brush and render hint are put back by
        // restore() at the end.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Drawn in by one pixel because the pen is centred on the outline: half of its 1.5 lies
        // outside the box, and 0.75 still fits within the option's rectangle. A rectangle of 16 by
        // 16 leaves a box of 14 by 14.
        const QRectF box = QRectF(option->rect).adjusted(1, 1, -1, -1);
        painter->setPen(QPen(frame, 1.5));
        painter->setBrush(ticked || partly ? (enabled ? QColor(accent) : QColor(line))
                                           : QColor(base));
        painter->drawRoundedRect(box, 3, 3);
        painter->setPen(QPen(enabled ? QColor(Qt::white) : QColor(muted), 2, Qt::SolidLine,
                             Qt::RoundCap, Qt::RoundJoin));
        // drawPath() fills as well as strokes; with the box's brush still set, the open tick would
        // be closed and filled as a triangle.
        painter->setBrush(Qt::NoBrush);
        const qreal w = box.width();
        const qreal h = box.height();
        // The points are fractions of the box, so the tick scales with it. In a box 14 wide and
        // high they lie at about (3.1, 7.3), (5.9, 10.1) and (10.9, 4.2) from its top left corner.
        if (ticked) {
            QPainterPath tick;
            tick.moveTo(box.left() + w * 0.22, box.top() + h * 0.52);
            tick.lineTo(box.left() + w * 0.42, box.top() + h * 0.72);
            tick.lineTo(box.left() + w * 0.78, box.top() + h * 0.30);
            painter->drawPath(tick);
        } else if (partly) {
            // A level dash through the middle, a quarter of the width in from either side: 7 long
            // in a box of 14.
            painter->drawLine(QPointF(box.left() + w * 0.25, box.center().y()),
                              QPointF(box.right() - w * 0.25, box.center().y()));
        }
        painter->restore();
    }
};

// A thin chevron pointing left or right.
QIcon chevron(bool left)
{
    QIcon icon;
    // One pixmap for ordinary screens and one with twice the pixels for high density ones; QIcon
    // picks the one that suits.
    for (const int scale : {1, 2}) {
        QPixmap pixmap(16 * scale, 16 * scale);
        // Set before the painter opens, so that it works in logical units: the points below are on
        // a 16 by 16 grid for both sizes, though the second pixmap has 32 by 32 pixels.
        pixmap.setDevicePixelRatio(scale);
        // A new pixmap's contents are undefined until filled.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(text), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath path;
        // The right arrow mirrors the left one about x = 8: 10 becomes 6, and 5.5 becomes 10.5.
        path.moveTo(left ? 10 : 6, 3.5);
        path.lineTo(left ? 5.5 : 10.5, 8);
        path.lineTo(left ? 10 : 6, 12.5);
        painter.drawPath(path);
        // The painter must let go of the pixmap before the icon takes it.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

void styleCalendar(QCalendarWidget* calendar)
{
    // The object names QCalendarWidget gives its own buttons. They are Qt internals rather than
    // public interface, so a button that is not found is passed over and keeps its own arrow.
    const std::pair<const char*, bool> arrows[] = {{"qt_calendar_prevmonth", true},
                                                   {"qt_calendar_nextmonth", false}};
    for (const auto& [name, left] : arrows) {
        if (auto* button = calendar->findChild<QToolButton*>(QLatin1String(name))) {
            button->setIcon(chevron(left));
            // The logical size chevron() draws at, so the icon is not scaled.
            button->setIconSize(QSize(16, 16));
        }
    }
    QTextCharFormat header;
    header.setForeground(QColor(muted));
    calendar->setHeaderTextFormat(header);
    QTextCharFormat weekday;
    weekday.setForeground(QColor(text));
    QTextCharFormat weekend;
    weekend.setForeground(QColor("#f0a090"));
    // Which days are the weekend depends on the calendar's locale: where Monday to Friday are
    // worked, Saturday and Sunday get the weekend colour. It is read once, so a locale set on the
    // calendar later needs another call.
    const QList<Qt::DayOfWeek> working = calendar->locale().weekdays();
    for (int day = Qt::Monday; day <= Qt::Sunday; ++day) {
        const auto dayOfWeek = Qt::DayOfWeek(day);
        calendar->setWeekdayTextFormat(dayOfWeek, working.contains(dayOfWeek) ? weekday : weekend);
    }
}

void applyTheme(QApplication& application)
{
    // The application takes ownership of the style.
    application.setStyle(new SlateStyle);
    application.setPalette(palette());
    application.setStyleSheet(styleSheet());
}

} // namespace app
