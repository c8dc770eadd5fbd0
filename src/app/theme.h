#pragma once

class QApplication;
class QCalendarWidget;

namespace app {

// The viewer's slate-grey look: the Fusion style with a palette and a style
// sheet of our own, applied to the whole application.
void applyTheme(QApplication& application);

// The calendar's own parts that a style sheet does not reach: the month
// arrows and the colours of the day names and of the weekend.
void styleCalendar(QCalendarWidget* calendar);

} // namespace app
