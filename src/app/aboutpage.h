#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace app {

// The release of the program, as --version prints it.
QString programVersion();

// The "About" tab's text (rich text, with links): the program and its
// version, the versions of Qt and SQLite in use, and the licences of the
// map's script library and of the map data.
QString aboutText();

// The "About" tab, its text in label.
QWidget* aboutTab(QLabel*& label);

} // namespace app
