#include "app/exportflow.h"

#include "app/dialogs.h"
#include "app/exportjob.h"
#include "app/openhistory.h"
#include "app/viewersettings.h"
#include "export/exportfile.h"
#include "io/savefile.h"
#include "map/range.h"
#include "store/dayindex.h"
#include "store/trackpath.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <stdexcept>

namespace app {

namespace {

const QString noTrack = QString::fromLatin1(map::noTrack);

} // namespace

ExportFlow::ExportFlow(OpenHistory& history, ViewerSettings& settings,
                       const TForm1Dialogs& dialogs, QWidget* window)
    : QObject(window)
    , history_(history)
    , settings_(settings)
    , dialogs_(dialogs)
    , window_(window)
{
}

void ExportFlow::start(store::StampRange range, QDate first, QDate last, const QTimeZone& zone,
                       const std::vector<places::Place>& places)
{
    proposedName_ = exports::proposedFileName(first, last);
    zone_ = zone;
    places_ = places;
    const store::DayIndex* index = history_.index();
    if (index && index->answers(range) && index->count(range) > 0) {
        // The index knows there is a track: the dialog comes at once, and
        // the document is read and written once a name was chosen.
        emit trackFound();
        const QString target = askTarget();
        if (!target.isEmpty())
            write(range, target);
        return;
    }
    // Otherwise the rows are read first, to know whether there are any.
    history_.run<ExportOutcome>(
        {.refresh = true},
        [range](const JobContext& job, ExportOutcome& outcome) {
            exportJob(job, range, QString(), exports::Format::Kml, QTimeZone::utc(), {}, outcome);
        },
        [this, range](const ExportOutcome& outcome) { read(range, outcome); });
}

QString ExportFlow::askTarget() const
{
    // In the folder of the last export, or else the user's documents rather
    // than wherever the program was started from, when they exist; else
    // beside the track, only ever written there once the user chose it.
    QString folder = settings_.lastExportFolder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        const QFileInfo track(history_.path());
        folder = track.isDir() ? track.absoluteFilePath() : track.absolutePath();
    }
    const QString target = exports::withExtension(
        dialogs_.askSaveFileName(window_, QDir(folder).filePath(proposedName_)));
    // A slip in the dialog must not replace the track being read, nor the
    // newest rows SQLite keeps beside it.
    if (!target.isEmpty()) {
        if (const QString clash = store::trackFileClash(target, history_.path()); !clash.isEmpty())
            throw std::runtime_error(clash.toStdString());
    }
    return target;
}

// Reads the range and writes it to target in the format of its extension.
void ExportFlow::write(store::StampRange range, const QString& target)
{
    history_.run<ExportOutcome>(
        {.refresh = true},
        [range, target, zone = zone_, places = places_](const JobContext& job,
                                                        ExportOutcome& outcome) {
            exportJob(job, range, target, exports::formatOfFileName(target), zone, places,
                      outcome);
        },
        [this, target](const ExportOutcome& outcome) { written(outcome, target); });
}

void ExportFlow::read(store::StampRange range, const ExportOutcome& outcome)
{
    if (!history_.settled(outcome))
        return;
    if (outcome.document.rows == 0) {
        // A range of glitches only says why it holds no track.
        const store::Glitches& glitches = outcome.document.glitches;
        dialogs_.showMessage(window_, QMessageBox::Information,
                             glitches.count ? noTrack + QLatin1Char('\n') + glitches.note()
                                            : noTrack);
        return;
    }
    emit trackFound();
    const QString target = askTarget();
    if (target.isEmpty())
        return;
    // The KML document read already is written as it is; the other formats
    // are read anew.
    if (exports::formatOfFileName(target) != exports::Format::Kml) {
        write(range, target);
        return;
    }
    history_.run<ExportOutcome>(
        {.needsHistory = false},
        [bytes = outcome.document.bytes, target](const JobContext&, ExportOutcome& saving) {
            io::saveFile(target, bytes);
            saving.saved = true;
        },
        [this, target](const ExportOutcome& done) { written(done, target); });
}

void ExportFlow::written(const ExportOutcome& outcome, const QString& target)
{
    if (!history_.settled(outcome))
        return;
    if (outcome.saved) {
        settings_.setLastExportFolder(QFileInfo(target).absolutePath());
        emit saved(target);
    }
    // The track file lost the range's fixes since they were counted.
    if (!outcome.saved)
        dialogs_.showMessage(window_, QMessageBox::Information, noTrack);
}

} // namespace app
