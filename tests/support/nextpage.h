#pragma once

// Waiting for the map page an action puts on screen. The window gives each
// page an address of its own, numbered in the order the pages were made
// ("drovanta://map/track-N.html"), and the browser goes on showing the page
// before until the new one has loaded: what a test reads from the page right
// after an action may still be the old page's, and how long the new one
// takes depends on how busy the machine is. Header only, since the window
// tests alone link the browser.

#include "app/pagescheme.h"

#include <QList>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace testsupport {

class NextPage {
public:
    // Made before the action: takes the page shown, and from now on hears
    // every page that finishes loading.
    explicit NextPage(QWebEngineView* view)
        : view_(view)
        , before_(number(view->url()))
    {
        QObject::connect(view->page(), &QWebEnginePage::loadingChanged, &receiver_,
                         [this](const QWebEngineLoadingInfo& info) {
                             if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus)
                                 loaded_ << info.url();
                         });
    }
    NextPage(const NextPage&) = delete;
    NextPage& operator=(const NextPage&) = delete;

    // After the action: waits until the page on screen is a page of the
    // window newer than the one before and has loaded, its scripts run.
    // False, with what is on screen in the test's output, when that did not
    // happen within timeoutMs: a bound against a hang, not a time the page
    // is expected to take.
    bool wait(int timeoutMs = 120000) const
    {
        const auto landed = [this] {
            const QUrl shown = view_->url();
            return number(shown) > before_ && loaded_.contains(shown);
        };
        if (QTest::qWaitFor(landed, timeoutMs))
            return true;
        qWarning("no new map page loaded: %s on screen, page %llu before",
                 qPrintable(view_->url().toString()), before_);
        return false;
    }

    // The number of a page of the window; 0 for any other address.
    static quint64 number(const QUrl& url)
    {
        static const QRegularExpression page(QStringLiteral("^/track-(\\d+)\\.html$"));
        if (url.scheme() != QLatin1String(app::pageScheme))
            return 0;
        const QRegularExpressionMatch match = page.match(url.path());
        return match.hasMatch() ? match.captured(1).toULongLong() : 0;
    }

private:
    QWebEngineView* view_;
    quint64 before_;
    QList<QUrl> loaded_;
    QObject receiver_; // ends the connection with this
};

} // namespace testsupport
