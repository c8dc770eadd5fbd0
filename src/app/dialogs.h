#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>
#include <optional>

class QAbstractItemView;
class QAction;
class QWidget;

// The modal dialogs the window shows. Tests put their own answers here so no
// dialog ever blocks them.
struct TForm1Dialogs {
    // The track file to open ("" when cancelled); lastFileName is the file
    // chosen last time, or a folder to start in.
    std::function<QString(QWidget* parent, const QString& lastFileName)> askOpenFileName;
    // The folder of track files to open ("" when cancelled), starting at
    // lastFolder.
    std::function<QString(QWidget* parent, const QString& lastFolder)> askOpenFolder;
    // Where to save the export ("" when cancelled); its extension, .kml,
    // .gpx or .csv, picks the format.
    std::function<QString(QWidget* parent, const QString& proposedName)> askSaveFileName;
    std::function<void(QWidget* parent, QMessageBox::Icon icon, const QString& text)> showMessage;
    // A line of text, the field starting with text; none when cancelled
    // (an empty line is an answer).
    std::function<std::optional<QString>(QWidget* parent, const QString& label,
                                         const QString& text)>
        askText;
    // Shows a folder in the desktop's file manager.
    std::function<void(const QString& folder)> showFolder;

    static TForm1Dialogs standard();
};

namespace app {
// The window's caption, also the title of its message boxes.
QString windowCaption();
// A right click on a row of view makes it the current row and offers
// actions, which act on the current row; elsewhere in view, no menu.
void offerOnRows(QAbstractItemView* view, const QList<QAction*>& actions);
} // namespace app
