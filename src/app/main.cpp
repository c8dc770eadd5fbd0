// drovanta-viewer [--debug] [FILE]: the window, opening FILE (a track file or a
// folder of them) when given.
#include "app/debuglog.h"
#include "app/form1.h"
#include "app/pagescheme.h"
#include "app/softwarequick.h"
#include "app/theme.h"
#include "product.h"
#include "store/indexcache.h"
#include "store/nativename.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>

#include <cstring>

namespace {

void addOptions(QCommandLineParser& parser)
{
    parser.setApplicationDescription(QStringLiteral("Drovanta GPS tracks viewer"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(
        {QStringLiteral("debug"), QStringLiteral("Write the debug log to standard error.")});
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("Track file (*.db), or folder of year files, to open."),
                                 QStringLiteral("[FILE]"));
}

// --help and --version print a text and end: they need no display.
bool onlyText(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        for (const char* option : {"-h", "--help", "-v", "--version"}) {
            if (std::strcmp(argv[i], option) == 0)
                return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication::setApplicationName(QStringLiteral("drovanta-viewer"));
    QCoreApplication::setApplicationVersion(QStringLiteral(DROVANTA_VERSION));
    if (onlyText(argc, argv)) {
        QCoreApplication core(argc, argv);
        QCommandLineParser parser;
        addOptions(parser);
        parser.process(core); // prints the text and exits
    }

    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    app::registerPageScheme();
    QApplication application(argc, argv);
    app::preferSoftwareQuickWithoutGpu();
    // Desktops match the window to the installed desktop entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(DROVANTA_APP_ID));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral(DROVANTA_APP_ID)));

    QCommandLineParser parser;
    addOptions(parser);
    // Taken from argv as bytes (after Qt took its own options out):
    // arguments() would replace the bytes of a file name that are not UTF-8.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << store::fromNativeName(QByteArray(argv[i]));
    parser.process(arguments);
    if (parser.positionalArguments().size() > 1)
        parser.showHelp(2);

    const bool debug =
        parser.isSet(QStringLiteral("debug")) || app::debugRequested(QApplication::arguments());
    if (debug)
        app::setLogSink(app::standardErrorSink());
    app::applyTheme(application);
    store::IndexCache::setFolder(store::IndexCache::defaultFolder());

    TForm1 Form1;
    if (debug)
        Form1.showDebugLog();
    if (!parser.positionalArguments().isEmpty())
        Form1.startWithFile(parser.positionalArguments().constFirst());
    Form1.show();
    return application.exec();
}
