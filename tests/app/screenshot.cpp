// drovanta-viewer-screenshot TRACK LEAFLET_DIST OUT.png: the window after
// opening TRACK, as the README shows it. The machine that takes it has no
// network, so the page's Leaflet files are answered from a local copy of the
// npm package (the same bytes, so the integrity check still runs); the map
// tiles stay away and the map shows its plain background.
#include "app/form1.h"
#include "app/pagescheme.h"
#include "app/theme.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <cstdio>

namespace {

const char localScheme[] = "localcdn";
const QString cdnPrefix = QStringLiteral("https://unpkg.com/leaflet@1.7.1/dist/");

class CdnRedirect : public QWebEngineUrlRequestInterceptor {
public:
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QString url = info.requestUrl().toString();
        if (url.startsWith(cdnPrefix))
            info.redirect(QUrl(QStringLiteral("localcdn://unpkg/") + url.mid(cdnPrefix.size())));
    }
};

class LocalFiles : public QWebEngineUrlSchemeHandler {
public:
    explicit LocalFiles(QString folder)
        : folder_(std::move(folder))
    {
    }
    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        const QString name = job->requestUrl().path().mid(1);
        QFile file(QDir(folder_).filePath(name));
        if (name.contains(QLatin1String("..")) || !file.open(QIODevice::ReadOnly)) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        auto* buffer = new QBuffer(job);
        buffer->setData(file.readAll());
        buffer->open(QIODevice::ReadOnly);
        job->reply(name.endsWith(QLatin1String(".css")) ? "text/css" : "application/javascript",
                   buffer);
    }

private:
    QString folder_;
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    app::registerPageScheme();
    QWebEngineUrlScheme scheme(localScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
    QApplication application(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 4) {
        std::fputs("Usage: drovanta-viewer-screenshot TRACK LEAFLET_DIST OUT.png\n", stderr);
        return 2;
    }
    app::applyTheme(application);

    TForm1 form(QLocale(QLocale::English, QLocale::UnitedKingdom));
    auto* browser = form.findChild<QWebEngineView*>(QStringLiteral("WebBrowser"));
    CdnRedirect redirect;
    LocalFiles files(args[2]);
    browser->page()->profile()->setUrlRequestInterceptor(&redirect);
    browser->page()->profile()->installUrlSchemeHandler(localScheme, &files);
    // SHOT_SIZE=1280x800 and the like: another window size.
    if (const QStringList size = qEnvironmentVariable("SHOT_SIZE").split(QLatin1Char('x'));
        size.size() == 2)
        form.resize(size[0].toInt(), size[1].toInt());
    form.show();

    int status = 1;
    QObject::connect(browser->page(), &QWebEnginePage::loadFinished, &form, [&](bool ok) {
        if (!ok || browser->url().scheme() != QLatin1String(app::pageScheme))
            return;
        // Time for the map to lay itself out and paint.
        QTimer::singleShot(2500, &form, [&] {
            // SHOT_TAB=TabItem2 and the like show another tab.
            if (const QString tab = qEnvironmentVariable("SHOT_TAB"); !tab.isEmpty())
                form.findChild<QTabWidget*>(QStringLiteral("TabControl1"))
                    ->setCurrentWidget(form.findChild<QWidget*>(tab));
            QApplication::processEvents();
            status = form.grab().save(args[3]) ? 0 : 1;
            application.quit();
        });
    });
    QTimer::singleShot(500, &form, [&] { form.openFile(args[1]); });
    QTimer::singleShot(60000, &application, [&] { application.exit(1); });
    application.exec();
    browser->page()->profile()->setUrlRequestInterceptor(nullptr);
    browser->page()->profile()->removeUrlSchemeHandler(&files);
    return status;
}
