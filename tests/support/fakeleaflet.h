#pragma once

#include <QWebEngineScript>

namespace testsupport {

// Tests have no network, so Leaflet never loads: this stand-in for `L`,
// injected before the page's own scripts, answers every call and counts the
// polylines the page asks for in window.polylines.
inline QWebEngineScript countingLeaflet()
{
    QWebEngineScript script;
    script.setName(QStringLiteral("counting-leaflet"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setSourceCode(QStringLiteral(R"(
        window.polylines = 0;
        const anything = new Proxy(function () {}, {
            get: (target, name) => name === Symbol.toPrimitive ? undefined : anything,
            apply: () => anything });
        window.L = new Proxy({}, {
            get: (target, name) => name !== 'polyline' ? anything
                : function () { window.polylines++; return anything; } });
    )"));
    return script;
}

} // namespace testsupport
