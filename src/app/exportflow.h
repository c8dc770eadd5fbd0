#pragma once

#include "app/exportjob.h"
#include "store/stamp.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QTimeZone>

class QWidget;
struct TForm1Dialogs;

namespace app {

class OpenHistory;
class ViewerSettings;

// The export of what the map shows: whether the range holds a track, where
// to save it (its extension picks KML, GPX or the trips' CSV), the reading
// and the writing on the worker, and what became of it.
class ExportFlow : public QObject {
    Q_OBJECT
public:
    ExportFlow(OpenHistory& history, ViewerSettings& settings, const TForm1Dialogs& dialogs,
               QWidget* window);

    // Exports range, which holds the days first to last (the name offered),
    // clock times of the trips in zone, their ends named after places.
    void start(store::StampRange range, QDate first, QDate last, const QTimeZone& zone,
               const std::vector<places::Place>& places);

signals:
    // The range holds a track after all.
    void trackFound();
    void saved(const QString& fileName);

private:
    QString askTarget() const;
    void write(store::StampRange range, const QString& target);
    void read(store::StampRange range, const ExportOutcome& outcome);
    void written(const ExportOutcome& outcome, const QString& target);

    OpenHistory& history_;
    ViewerSettings& settings_;
    const TForm1Dialogs& dialogs_;
    QWidget* window_;
    // Of the export under way.
    QString proposedName_;
    QTimeZone zone_;
    std::vector<places::Place> places_;
};

} // namespace app
