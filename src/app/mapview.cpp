#include "app/mapview.h"

#include "app/mapprofile.h"
#include "app/pagescheme.h"

#include <QChildEvent>
#include <QColor>
#include <QEvent>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <utility>

namespace app {

namespace {

// Shown over a map page whose script library could not be fetched (no
// network, or a file that failed its integrity check): otherwise the user
// sees an empty white area and no hint why. Only the shown page changes,
// never the page text.
const QString mapUnavailableScript = QStringLiteral(R"(
if (typeof L === 'undefined' && !document.getElementById('map-unavailable')) {
    const note = document.createElement('div');
    note.id = 'map-unavailable';
    note.style.cssText = 'position:absolute;top:40%;left:0;right:0;text-align:center;padding:0 24px;'
        + 'font:16px sans-serif;color:#3b4a5a';
    note.textContent = 'The map could not be loaded: its script library was not reached. '
        + 'Check the network connection and pick the day again.';
    document.body.appendChild(note);
})");

// The browser would open a dropped file as a page; drops on the map go to
// the window, like drops anywhere else on it. The view's inner widgets come
// and go, so each one is watched as it is added.
class DropForwarder : public QObject {
public:
    DropForwarder(QWebEngineView* view, std::function<void(QEvent*)> forward)
        : QObject(view)
        , view_(view)
        , forward_(std::move(forward))
    {
        view->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::ChildAdded:
            if (watched == view_) {
                if (auto* child =
                        qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
                    child->installEventFilter(this);
            }
            break;
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            forward_(event);
            return true;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWebEngineView* view_;
    std::function<void(QEvent*)> forward_;
};

} // namespace

MapView createMapView(QWidget* parent, QWidget* window,
                      std::function<void(QEvent*)> forwardDrops)
{
    MapView map;
    map.view = new QWebEngineView(parent);
    map.view->setObjectName(QStringLiteral("WebBrowser"));
    QWebEngineProfile* profile = makeMapProfile(window);
    map.pages = new PageSchemeHandler(window);
    profile->installUrlSchemeHandler(pageScheme, map.pages);
    auto* page = new QWebEnginePage(profile, map.view);
    page->setBackgroundColor(QColor(0xf4, 0xf6, 0xf8));
    QWebEngineSettings* settings = page->settings();
    settings->setFontFamily(QWebEngineSettings::StandardFont, QStringLiteral("DejaVu Sans"));
    settings->setFontFamily(QWebEngineSettings::SansSerifFont, QStringLiteral("DejaVu Sans"));
    settings->setFontFamily(QWebEngineSettings::SerifFont, QStringLiteral("DejaVu Serif"));
    map.view->setPage(page);
    QObject::connect(page, &QWebEnginePage::loadFinished, window, [page](bool) {
        if (page->url().scheme() == QLatin1String(pageScheme))
            page->runJavaScript(mapUnavailableScript);
    });
    map.view->setContextMenuPolicy(Qt::NoContextMenu);
    map.view->setAcceptDrops(false);
    new DropForwarder(map.view, std::move(forwardDrops));
    QSizePolicy keepPlace = map.view->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    map.view->setSizePolicy(keepPlace);
    return map;
}

} // namespace app
