/*
 * Lays out two date fields and a button, and hands the chosen range to its user through first(),
 * last() and two signals. The fields may stand in the wrong order for a while: orderProblem() puts
 * that into words, and keepOrder() mends it by moving the start.
 */
#include "app/rangepanel.h"

#include "app/calendar.h"
#include "app/theme.h"
#include "app/widgetnames.h"
#include "nav/month.h"
#include "store/stamp.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace app {

RangePanel::RangePanel(const QLocale& locale, QWidget* parent)
    : QWidget(parent)
    , locale_(locale)
{
    setObjectName(QStringLiteral("TabItem2"));
    auto* advancedTab = new QVBoxLayout(this);
    advancedTab->setContentsMargins(8, 8, 8, 8);
    GroupBox2 = named(new QGroupBox(QStringLiteral("Choose dates"), this), "GroupBox2");
    auto* dates = new QVBoxLayout(GroupBox2);
    dates->setSpacing(6);
    const QString longDate = nav::dateFieldFormat(locale_);
    auto makeDateEdit = [&](const char* name) {
        auto* edit = named(new QDateEdit(GroupBox2), name);
        edit->setLocale(locale_);
        edit->setDisplayFormat(longDate);
        edit->setCalendarPopup(true);
        edit->calendarWidget()->setLocale(locale_);
        styleCalendar(edit->calendarWidget());
        // A placeholder until setBounds() or the user sets a date.
        edit->setDate(windowDesignDate());
        return edit;
    };
    Label1 = named(new QLabel(QStringLiteral("From:"), GroupBox2), "Label1");
    dateFrom = makeDateEdit("dateFrom");
    Label2 = named(new QLabel(QStringLiteral("To:"), GroupBox2), "Label2");
    dateTo = makeDateEdit("dateTo");
    btnViewDates =
        named(new QPushButton(QStringLiteral("View selected dates"), GroupBox2), "btnViewDates");
    btnViewDates->setMinimumHeight(36);
    dates->addWidget(Label1);
    dates->addWidget(dateFrom);
    dates->addSpacing(4);
    dates->addWidget(Label2);
    dates->addWidget(dateTo);
    dates->addSpacing(10);
    dates->addWidget(btnViewDates);
    advancedTab->addWidget(GroupBox2);
    advancedTab->addStretch(1);

    connect(btnViewDates, &QPushButton::clicked, this, &RangePanel::viewClicked);
    // Connected after both fields have their first date, so building the panel sends nothing.
    // Changes of "From:" are not signalled.
    connect(dateTo, &QDateEdit::dateChanged, this, &RangePanel::lastChanged);
}

QDate RangePanel::first() const
{
    return dateFrom->date();
}

QDate RangePanel::last() const
{
    return dateTo->date();
}

void RangePanel::setBounds(QDate first, QDate last)
{
    // One invalid date leaves both fields alone, so the range is never half replaced.
    if (!first.isValid() || !last.isValid())
        return;
    // "From:" first: moving "To:" back pulls "From:" along.
    dateFrom->setDate(first);
    dateTo->setDate(last);
}

QString RangePanel::orderProblem() const
{
    const QDate first = dateFrom->date();
    const QDate last = dateTo->date();
    // Equal dates are in order: they make a range of one day.
    if (first <= last)
        return {};
    // The field's own format, so the message shows the dates as they appear on screen.
    const QString format = dateFrom->displayFormat();
    return QStringLiteral("The start date (%1) is after the end date (%2). "
                          "Choose a start date on or before the end date.")
        .arg(locale_.toString(first, format), locale_.toString(last, format));
}

// With "From:" at 10 May and "To:" at 3 May, "From:" becomes 3 May. Moving "From:" rather than
// "To:" sends no further lastChanged(). log must hold a function, as it is called whenever a date
// is moved.
void RangePanel::keepOrder(const std::function<void(const QString&)>& log)
{
    // Both days are taken at midnight, so the stamps compare as the dates do.
    const qint64 a = store::dateToStamp(QDateTime(dateFrom->date(), QTime(0, 0)));
    const qint64 b = store::dateToStamp(QDateTime(dateTo->date(), QTime(0, 0)));
    if (a <= b)
        return;
    // Logged before the move, with the stamp of the start date that is being given up.
    log(QStringLiteral("dateFromChange: UPDATE: ") + QString::number(a));
    dateFrom->setDate(dateTo->date());
}

} // namespace app
