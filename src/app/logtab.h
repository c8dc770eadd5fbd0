#pragma once

#include <QWidget>

class QGroupBox;
class QPlainTextEdit;

namespace app {

// The "Log" tab: the debug log, and above it the statistics memo, shown only
// once the log is asked for (--debug).
class LogTab : public QWidget {
    Q_OBJECT
public:
    explicit LogTab(QWidget* parent = nullptr);

    QGroupBox* statsBox() const { return statsBox_; }
    QPlainTextEdit* stats() const { return stats_; }
    QPlainTextEdit* log() const { return log_; }
    // The memo shown, and every line of the debug log written here too.
    void showAll();

private:
    QGroupBox* statsBox_ = nullptr;
    QPlainTextEdit* stats_ = nullptr;
    QPlainTextEdit* log_ = nullptr;
};

} // namespace app
