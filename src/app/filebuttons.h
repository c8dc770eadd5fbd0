#pragma once

#include <QGroupBox>

class QMenu;
class QPushButton;
class QToolButton;

namespace app {

class ViewerSettings;

// The file buttons under the tabs: "Open...", with the files opened lately
// on a drop-down beside it, "Open folder…", and the export of what the map
// shows.
class FileButtons : public QGroupBox {
    Q_OBJECT
public:
    FileButtons(ViewerSettings& settings, QWidget* parent = nullptr);

    QPushButton* exportButton() const { return btnExportKml; }

signals:
    void openClicked();
    void openFolderClicked();
    void recentChosen(const QString& path);
    void exportClicked();

private:
    void fillRecentMenu();

    ViewerSettings& settings_;
    QPushButton* btnOpen = nullptr;
    QPushButton* btnOpenFolder = nullptr;
    QToolButton* btnRecent = nullptr;
    QMenu* recentMenu = nullptr;
    QPushButton* btnExportKml = nullptr;
};

} // namespace app
