/*
 * Supplies the window's caption, a context menu for the rows of item views, and the standard set
 * of replaceable dialog functions. TForm1Dialogs::standard fills a struct of callables; those that
 * ask or tell something build a dialog on the stack and block in exec until the user answers. The
 * file and folder pickers report a cancel as an empty string, while the text prompt returns no
 * value at all, which keeps an empty answer distinct from a cancel.
 */
#include "app/dialogs.h"

#include "export/exportfile.h"

#include <QAbstractItemView>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMenu>
#include <QUrl>

namespace app {
QString windowCaption()
{
    return QStringLiteral("Drovanta GPS tracks viewer " DROVANTA_VERSION);
}

void offerOnRows(QAbstractItemView* view, const QList<QAction*>& actions)
{
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    // The lambda copies the list but not the actions, so these must live as long as the view can
    // ask for a menu. With view as the context object, the connection ends with it.
    QObject::connect(view, &QWidget::customContextMenuRequested, view,
                     [view, actions](const QPoint& at) {
                         const QModelIndex row = view->indexAt(at);
                         if (!row.isValid())
                             return;
                         // Must come before exec, which returns only once the menu has closed,
                         // after the chosen action has run. The position is in the viewport's
                         // coordinates, so the viewport does the mapping.
                         view->setCurrentIndex(row);
                         QMenu::exec(actions, view->viewport()->mapToGlobal(at), nullptr, view);
                     });
}
} // namespace app

TForm1Dialogs TForm1Dialogs::standard()
{
    TForm1Dialogs dialogs;
    dialogs.askOpenFileName = [](QWidget* parent, const QString& lastFileName) {
        QFileDialog dialog(parent);
        dialog.setObjectName(QStringLiteral("OpenDialog1"));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilter(QStringLiteral("Drovanta 2.xx (*.db)"));
        // An existing folder only sets where the dialog starts; any other name that isn't empty is
        // preselected as a file.
        if (QFileInfo(lastFileName).isDir())
            dialog.setDirectory(lastFileName);
        else if (!lastFileName.isEmpty())
            dialog.selectFile(lastFileName);
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
    dialogs.askOpenFolder = [](QWidget* parent, const QString& lastFolder) {
        QFileDialog dialog(parent);
        dialog.setObjectName(QStringLiteral("OpenFolderDialog"));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        if (!lastFolder.isEmpty())
            dialog.setDirectory(lastFolder);
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
    dialogs.askSaveFileName = [](QWidget* parent, const QString& proposedName) {
        QFileDialog dialog(parent);
        dialog.setObjectName(QStringLiteral("ExportKMLDialog"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilters(exports::fileFilters());
        // filterSelected comes only when the user picks a filter, so the suffix in force until
        // then is set here.
        dialog.setDefaultSuffix(exports::suffixOf(exports::Format::Kml));
        dialog.selectFile(proposedName);
        // The format follows the filter: its extension replaces the one of
        // the name, and is added to a name typed without one.
        QObject::connect(
            &dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
                const QString suffix = exports::suffixOf(exports::formatOfFilter(filter));
                dialog.setDefaultSuffix(suffix);
                const QFileInfo typed(dialog.selectedFiles().value(0));
                // Only a name that already counts as an export file is rewritten; any other is
                // left as typed. completeBaseName drops just the last extension, so with the
                // suffix gpx, trip.may.kml becomes trip.may.gpx.
                if (exports::isExportFileName(typed.fileName()))
                    dialog.selectFile(typed.completeBaseName() + QLatin1Char('.') + suffix);
            });
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
    dialogs.showMessage = [](QWidget* parent, QMessageBox::Icon icon, const QString& text) {
        QMessageBox box(icon, app::windowCaption(), text, QMessageBox::Ok, parent);
        box.exec();
    };
    dialogs.askText = [](QWidget* parent, const QString& label,
                         const QString& text) -> std::optional<QString> {
        QInputDialog dialog(parent);
        dialog.setObjectName(QStringLiteral("TextDialog"));
        dialog.setWindowTitle(app::windowCaption());
        dialog.setLabelText(label);
        dialog.setTextValue(text);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.textValue();
    };
    dialogs.showFolder = [](const QString& folder) {
        // fromLocalFile keeps characters such as # in a folder's name as part of the path, where
        // parsing the text as a URL would start a fragment.
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    };
    return dialogs;
}
