/*
 * Builds a read-only log view under a statistics box that stays hidden until showAll reveals it
 * and starts echoing debug log lines into the view.
 */
#include "app/logtab.h"

#include "app/debuglog.h"
#include "app/widgetnames.h"

#include <QGroupBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace app {

LogTab::LogTab(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TabItemLog"));
    auto* layout = new QVBoxLayout(this);
    statsBox_ = named(new QGroupBox(QStringLiteral("Statistics"), this), "GroupBox3");
    stats_ = named(new QPlainTextEdit(statsBox_), "MemoStats");
    stats_->setReadOnly(true);
    stats_->setMaximumBlockCount(1000);
    (new QVBoxLayout(statsBox_))->addWidget(stats_);
    statsBox_->hide();
    log_ = named(new QPlainTextEdit(this), "MemoLog");
    log_->setReadOnly(true);
    // Past 5000 lines the oldest drop off the top, which bounds memory in long runs.
    log_->setMaximumBlockCount(5000);
    layout->addWidget(statsBox_);
    layout->addWidget(log_, 1);
}

void LogTab::showAll()
{
    statsBox_->show();
    // The callback captures this, so it must not run after the tab is destroyed.
    setLogEcho([this](const QString& line) { log_->appendPlainText(line); });
}

} // namespace app
