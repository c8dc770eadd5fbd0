#pragma once

#include "app/handlerrunner.h"
#include "app/worker.h"
#include "nav/month.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QMimeData;
class QWidget;
struct TForm1Dialogs;

namespace store {
class DayIndex;
}

namespace app {

class ViewerSettings;

struct OpenOutcome : JobOutcome {
    QString path; // error: the file was not opened; the one before stays open
    qint64 total = 0;
    std::shared_ptr<const store::DayIndex> index;
    nav::OpeningDays opening;
    // Of a folder: the track files read, what was left out and why, and
    // the days files share.
    bool folder = false;
    QStringList files;
    QString passedOver;
    QString overlaps;
};

// The track file or folder the window has open, and the worker that reads
// it: the open dialogs, the folder they start in, the recent files, what a
// folder's opening found, and the new index when the file changed on disk.
class OpenHistory : public QObject {
    Q_OBJECT
public:
    OpenHistory(ViewerSettings& settings, const TForm1Dialogs& dialogs, HandlerRunner& handlers,
                QWidget* window);
    ~OpenHistory() override;

    Worker* worker() const { return worker_; }
    HandlerRunner& handlers() const { return handlers_; }
    ViewerSettings& settings() const { return settings_; }

    // Runs body on the worker, then done with its outcome on the window's
    // thread as one of the window's handlers, once a file read anew on the
    // way has been taken in.
    template <typename Outcome>
    void run(JobSteps steps, std::function<void(const JobContext&, Outcome&)> body,
             std::function<void(const Outcome&)> done)
    {
        worker_->run<Outcome>(std::move(steps), std::move(body),
                              [this, done = std::move(done)](const Outcome& outcome) {
                                  handlers_.run([&] {
                                      reopened(outcome.reopened);
                                      done(outcome);
                                  });
                              });
    }
    // Whether an outcome is there to be shown: not replaced, nor stopped by
    // a file that changed and could not be opened, nor by an error, which
    // is reported unless the caller shows it its own way.
    bool settled(const JobOutcome& outcome, bool reportError = true);

    // The path open, or "".
    const QString& path() const { return path_; }
    // The day index of what is open, or none.
    const store::DayIndex* index() const { return index_.get(); }

    // The file or folder chosen in the open dialogs; "" when cancelled.
    QString askFile();
    QString askFolder();

    // Opens path on the worker, today and the days of the file in zone;
    // done gets the outcome on the window's thread. What is open stays open
    // until adopt() takes the new one.
    void open(const QString& path, QDate today, const QTimeZone& zone,
              std::function<void(const OpenOutcome&)> done);
    // A successful opening: the new file replaces the old one and joins the
    // recent files.
    void adopt(const OpenOutcome& outcome);
    // What a folder's opening found besides its fixes: the log names the
    // files that joined, and one message the files left out and the days
    // two files share. Nothing for a file.
    void tellFolder(const OpenOutcome& outcome);
    // The file changed on disk and was read anew before an action.
    void reopened(const Reopened& reopened);

    // The one track file, or folder of track files, a drag carries, or "".
    static QString droppedPath(const QMimeData* mime);
    // A track file or folder dropped on window is opened by open, once the
    // drag has ended (so that a message box cannot hold it up).
    void takeDrops(QWidget* window, std::function<void(const QString&)> open);
    // A drag or drop event aimed elsewhere (the map) taken as the window's.
    void takeDrop(QEvent* event);

private:
    ViewerSettings& settings_;
    const TForm1Dialogs& dialogs_;
    HandlerRunner& handlers_;
    QWidget* window_;
    Worker* worker_ = nullptr;
    QObject* drops_ = nullptr; // the window's drops
    QString path_;
    std::shared_ptr<const store::DayIndex> index_;
    QString lastOpenFileName_;
    QString lastOpenFolder_;
};

} // namespace app
