// drovanta-viewer [--debug] [FILE]: the window, opening FILE when given.
#include "app/debuglog.h"
#include "app/form1.h"
#include "app/pagescheme.h"
#include "app/theme.h"
#include "store/nativename.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

int main(int argc, char* argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    app::registerPageScheme();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("drovanta-viewer"));
    QApplication::setApplicationVersion(QStringLiteral("1.1"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Drovanta GPS tracks viewer"));
    parser.addHelpOption();
    parser.addOption(
        {QStringLiteral("debug"), QStringLiteral("Write the debug log to standard error.")});
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("Track file to open (*.db)."),
                                 QStringLiteral("[FILE]"));
    // Taken from argv as bytes (after Qt took its own options out):
    // arguments() would replace the bytes of a file name that are not UTF-8.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << store::fromNativeName(QByteArray(argv[i]));
    parser.process(arguments);
    if (parser.positionalArguments().size() > 1)
        parser.showHelp(2);

    if (parser.isSet(QStringLiteral("debug")) || app::debugRequested(QApplication::arguments()))
        app::setLogSink(app::standardErrorSink());
    app::applyTheme(application);

    TForm1 Form1;
    Form1.show();
    if (!parser.positionalArguments().isEmpty()) {
        const QString fileName = parser.positionalArguments().constFirst();
        // Once the window is on screen, the same steps as "Open...".
        QTimer::singleShot(0, &Form1, [&Form1, fileName] { Form1.openFile(fileName); });
    }
    return application.exec();
}
