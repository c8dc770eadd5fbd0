#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Drovanta GPS tracks viewer 1.1"));
    window.resize(959, 647);
    window.show();
    return app.exec();
}
