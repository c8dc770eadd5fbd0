/*
 * Reads a track file or folder on the worker and takes the result over in two steps. open() fills
 * an OpenOutcome while path_ and index_ stay as they are, settled() tells whether that outcome may
 * be used, and adopt() makes it the current one. If a changed file was read anew on the way, run()
 * hands that to reopened() before the caller's done, so index_ is already current there. Paths
 * come from the two dialogs or from drops, which an event filter on the window turns into callback
 * calls.
 */
#include "app/openhistory.h"

#include "app/debuglog.h"
#include "app/dialogs.h"
#include "app/handlerrunner.h"
#include "app/viewersettings.h"
#include "store/history.h"
#include "store/nativename.h"

#include <QFileInfo>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

namespace app {

OpenHistory::OpenHistory(ViewerSettings& settings, const TForm1Dialogs& dialogs,
                         HandlerRunner& handlers, QWidget* window)
    : QObject(window)
    , settings_(settings)
    , dialogs_(dialogs)
    , handlers_(handlers)
    , window_(window)
    , worker_(new Worker(this))
{
}

// The worker is a child and ~QObject would delete it too, but only after index_ and the other
// members here are gone.
OpenHistory::~OpenHistory()
{
    // The reading stops before anything it reports to goes.
    delete worker_;
    worker_ = nullptr;
}

QString OpenHistory::askFile()
{
    // The first dialog starts in the folder kept in the settings, later ones at the file chosen
    // last.
    const QString start =
        lastOpenFileName_.isEmpty() ? settings_.lastOpenFolder() : lastOpenFileName_;
    // The dialog shows the bytes of a name that are not UTF-8 as U+FFFD.
    const QString fileName = store::recoverNativeName(dialogs_.askOpenFileName(window_, start));
    if (fileName.isEmpty())
        return {};
    // Stored only after a choice, so a cancelled dialog leaves both starting points as they were.
    lastOpenFileName_ = fileName;
    settings_.setLastOpenFolder(QFileInfo(fileName).absolutePath());
    return fileName;
}

QString OpenHistory::askFolder()
{
    // Starts in the parent: after /data/tracks the dialog shows /data, where tracks and its
    // neighbours are listed.
    const QString start = lastOpenFolder_.isEmpty() ? settings_.lastOpenFolder()
                                                    : QFileInfo(lastOpenFolder_).absolutePath();
    const QString folder = store::recoverNativeName(dialogs_.askOpenFolder(window_, start));
    if (folder.isEmpty())
        return {};
    lastOpenFolder_ = folder;
    settings_.setLastOpenFolder(QFileInfo(folder).absolutePath());
    return folder;
}

// path, today and zone are copied into the body, because it runs on the worker after this call has
// returned. The body works only on job and outcome and must not touch members, which belong to the
// window's thread.
void OpenHistory::open(const QString& path, QDate today, const QTimeZone& zone,
                       std::function<void(const OpenOutcome&)> done)
{
    writeLog(QStringLiteral("OpenFile: ") + path);
    // What the old file was still reading for stops: the new one replaces it.
    worker_->stop();
    // The new file is opened, counted and indexed before anything of the old
    // one is let go: a file that is no track file changes nothing.
    run<OpenOutcome>(
        {.needsHistory = false},
        [path, today, zone](const JobContext& job, OpenOutcome& outcome) {
            outcome.path = path;
            job.forgetHistoryMap();
            store::History& history = job.history();
            // A file that is no SQLite database at all is said the way a
            // folder says it of its files, not in SQLite's words.
            if (!store::isFolderPath(path)) {
                const QFileInfo file(path);
                // Missing and empty files skip this check and are left to history.open().
                if (file.isFile() && file.size() > 0) {
                    // The reason is matched by its exact text, so rewording it in the store brings
                    // SQLite's own message back. Other reasons are not thrown here.
                    if (const auto why = store::notATrackFile(path);
                        why && *why == QLatin1String("not an SQLite database"))
                        throw store::Error(
                            QStringLiteral("\"%1\" is not a track file (%2)").arg(path, *why));
                }
            }
            history.open(path);
            outcome.total = history.total();
            outcome.index = history.index();
            outcome.opening = nav::openingDays(history.source(), today, zone);
            // For a single file these fields keep their defaults, and tellFolder() returns at once
            // on folder being false.
            if (history.isFolder()) {
                outcome.folder = true;
                outcome.files = history.filePaths();
                outcome.passedOver = store::passedOverMessage(path, history.passedOver());
                outcome.overlaps = store::overlapMessage(history.overlaps());
            }
        },
        std::move(done));
}

bool OpenHistory::settled(const JobOutcome& outcome, bool reportError)
{
    // Neither case is reported here: a cancelled outcome is no error, and a failed reopening was
    // already shown by reopened(), which run() calls first.
    if (outcome.cancelled || !outcome.reopened.error.isEmpty())
        return false;
    if (!outcome.error.isEmpty()) {
        if (reportError)
            handlers_.report(outcome.error);
        return false;
    }
    return true;
}

// Looks at no error, so it is for outcomes that settled() accepted. The old index is released
// here, so a pointer taken from index() earlier must not be used afterwards.
void OpenHistory::adopt(const OpenOutcome& outcome)
{
    path_ = outcome.path;
    index_ = outcome.index;
    settings_.addRecentFile(outcome.path);
}

void OpenHistory::tellFolder(const OpenOutcome& outcome)
{
    if (!outcome.folder)
        return;
    for (const QString& file : outcome.files)
        writeLog(store::joinedLogLine(file));
    QStringList notes;
    // Empty notes are skipped: a folder with neither shows no box, one with both shows two
    // paragraphs in one box.
    for (const QString& note : {outcome.passedOver, outcome.overlaps}) {
        if (!note.isEmpty()) {
            writeLog(note);
            notes << note;
        }
    }
    if (!notes.isEmpty())
        dialogs_.showMessage(window_, QMessageBox::Information, notes.join(QStringLiteral("\n\n")));
}

// Called for every outcome of run(), mostly with nothing to do. After an error index_ keeps the
// days read before; path_ stays in either case, since the same path was read again.
void OpenHistory::reopened(const Reopened& reopened)
{
    if (!reopened.happened)
        return;
    if (!reopened.error.isEmpty()) {
        handlers_.report(reopened.error);
        return;
    }
    index_ = reopened.index;
    if (!reopened.overlaps.isEmpty())
        dialogs_.showMessage(window_, QMessageBox::Information, reopened.overlaps);
}

namespace {

// The drops on the window, and those handed on to it.
class TrackDrops : public QObject {
public:
    TrackDrops(QWidget* window, std::function<void(const QString&)> open)
        : QObject(window)
        , window_(window)
        , open_(std::move(open))
    {
        window->installEventFilter(this);
    }

    // True means the event is used up, even when the drag carries nothing to open; it is then just
    // not accepted.
    bool take(QEvent* event)
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (!OpenHistory::droppedPath(drag->mimeData()).isEmpty())
                drag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const QString path = OpenHistory::droppedPath(drop->mimeData());
            if (!path.isEmpty()) {
                drop->acceptProposedAction();
                // The callback and path are copied into the timer's function, and with window_ as
                // its context the call is dropped if the window goes first.
                QTimer::singleShot(0, window_, [open = open_, path] { open(path); });
            }
            return true;
        }
        default:
            return false;
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        return take(event) || QObject::eventFilter(watched, event);
    }

private:
    QWidget* window_;
    std::function<void(const QString&)> open_;
};

} // namespace

void OpenHistory::takeDrops(QWidget* window, std::function<void(const QString&)> open)
{
    drops_ = new TrackDrops(window, std::move(open));
}

void OpenHistory::takeDrop(QEvent* event)
{
    // The cast holds because only takeDrops() sets drops_; before that call the event is ignored.
    if (drops_)
        static_cast<TrackDrops*>(drops_)->take(event);
}

QString OpenHistory::droppedPath(const QMimeData* mime)
{
    if (!mime || !mime->hasUrls() || mime->urls().size() != 1)
        return {};
    const QUrl url = mime->urls().constFirst();
    if (!url.isLocalFile())
        return {};
    // The name's bytes as the URL carries them: toLocalFile() would replace
    // those that are not UTF-8.
    const QString path = store::fromNativeName(
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
    // Only the part after the last dot counts: "a.DB" passes, "a.db.bak" does not.
    const bool trackFile =
        QFileInfo(path).suffix().compare(QLatin1String("db"), Qt::CaseInsensitive) == 0;
    return trackFile || store::isFolderPath(path) ? path : QString();
}

} // namespace app
