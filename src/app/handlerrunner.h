#pragma once

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <utility>

namespace app {

// Runs the window's handlers and reports what went wrong in them. A handler
// may run another inside itself (the opening of a file runs the calendar's
// handler), and one failure should give one message: errors end the handler
// that threw them and are shown together once the outermost one returns.
class HandlerRunner {
public:
    explicit HandlerRunner(std::function<void(const QString& text)> show)
        : show_(std::move(show))
    {
    }

    template <typename Body> void run(Body&& body)
    {
        ++depth_;
        try {
            body();
        } catch (const std::exception& error) {
            report(QString::fromUtf8(error.what()));
        }
        if (--depth_ > 0 || pending_.isEmpty())
            return;
        const QStringList errors = std::exchange(pending_, {});
        show_(errors.join(QStringLiteral("\n\n")));
    }

    // A failure found without a throw; the same message twice is shown once.
    void report(const QString& message)
    {
        if (!pending_.contains(message))
            pending_ << message;
    }

private:
    std::function<void(const QString&)> show_;
    int depth_ = 0;
    QStringList pending_;
};

} // namespace app
