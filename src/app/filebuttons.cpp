#include "app/filebuttons.h"

#include "app/viewersettings.h"
#include "app/widgetnames.h"

#include <QDir>
#include <QGridLayout>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace app {

FileButtons::FileButtons(ViewerSettings& settings, QWidget* parent)
    : QGroupBox(QStringLiteral("DRX History file (*.db)"), parent)
    , settings_(settings)
{
    setObjectName(QStringLiteral("GroupBoxFile"));
    setFixedHeight(100);
    // Opening above, the export below: three captions do not fit one row of
    // the left side.
    auto* file = new QGridLayout(this);
    file->setContentsMargins(6, 8, 6, 4);
    file->setHorizontalSpacing(0);
    file->setVerticalSpacing(6);
    // "Open..." and its drop-down of recent files share the place of one
    // button.
    btnOpen = named(new QPushButton(QStringLiteral("Open..."), this), "btnOpen");
    btnOpen->setFixedHeight(32);
    btnOpen->setToolTip(QStringLiteral("Open a track file (Ctrl+O)"));
    // The phone keeps a file per year in one folder: all of them open as one
    // calendar.
    btnOpenFolder =
        named(new QPushButton(QStringLiteral("Open folder\u2026"), this), "btnOpenFolder");
    btnOpenFolder->setFixedHeight(32);
    btnOpenFolder->setToolTip(
        QStringLiteral("Open a folder of year files as one history (Ctrl+Shift+O)"));
    // The files opened lately, one click away on the drop-down beside
    // "Open...".
    btnRecent = named(new QToolButton(this), "btnRecent");
    btnRecent->setFixedSize(24, 32);
    btnRecent->setArrowType(Qt::DownArrow);
    btnRecent->setToolTip(QStringLiteral("Recent files"));
    btnRecent->setPopupMode(QToolButton::InstantPopup);
    recentMenu = named(new QMenu(QStringLiteral("Recent"), btnRecent), "recentMenu");
    btnRecent->setMenu(recentMenu);
    btnExportKml =
        named(new QPushButton(QStringLiteral("Export Track to KML"), this), "btnExportKml");
    btnExportKml->setFixedHeight(32);
    btnExportKml->setEnabled(false);
    btnExportKml->setToolTip(QStringLiteral("Export the day or range shown (Ctrl+E)"));
    file->addWidget(btnOpen, 0, 0);
    file->addWidget(btnRecent, 0, 1);
    file->setColumnMinimumWidth(2, 8);
    file->addWidget(btnOpenFolder, 0, 3);
    file->addWidget(btnExportKml, 1, 0, 1, 4);
    file->setColumnStretch(0, 1);
    file->setColumnStretch(3, 1);

    connect(btnOpen, &QPushButton::clicked, this, &FileButtons::openClicked);
    connect(btnOpenFolder, &QPushButton::clicked, this, &FileButtons::openFolderClicked);
    connect(btnExportKml, &QPushButton::clicked, this, &FileButtons::exportClicked);
    connect(recentMenu, &QMenu::aboutToShow, this, &FileButtons::fillRecentMenu);
}

void FileButtons::fillRecentMenu()
{
    recentMenu->clear();
    const QStringList files = settings_.recentFiles();
    for (const QString& file : files) {
        QAction* action = recentMenu->addAction(QDir::toNativeSeparators(file));
        action->setData(file);
        connect(action, &QAction::triggered, this, [this, file] { emit recentChosen(file); });
    }
    if (files.isEmpty()) {
        recentMenu->addAction(QStringLiteral("No recent files"))->setEnabled(false);
        return;
    }
    recentMenu->addSeparator();
    connect(recentMenu->addAction(QStringLiteral("Clear list")), &QAction::triggered, this,
            [this] { settings_.clearRecentFiles(); });
}

} // namespace app
