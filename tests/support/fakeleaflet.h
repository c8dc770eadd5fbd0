#pragma once

#include <QWebEngineScript>

namespace testsupport {

// A stand-in for `L`, injected before the page's own scripts, that answers
// every call and counts the lines the page asks for in window.polylines:
// for tests that only count what the page asks for, without the cost of
// drawing it. The shipped Leaflet still loads but cannot take its place.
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
        const fake = new Proxy({}, {
            get: (target, name) => name !== 'polyline' ? anything
                : function (points) {
                    // A layer of several runs of lines (the window's canvas)
                    // counts each line of each run.
                    const runs = Array.isArray(points) && Array.isArray(points[0])
                        && Array.isArray(points[0][0]) ? points : [points];
                    for (const run of runs)
                        window.polylines += Math.max(run.length - 1, 0);
                    return anything; } });
        Object.defineProperty(window, 'L', {get: () => fake, set: () => {}});
    )"));
    return script;
}

} // namespace testsupport
