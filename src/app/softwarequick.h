#pragma once

#include <QByteArray>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QtGlobal>

namespace app {

// The map page reaches the screen through Qt Quick. Where OpenGL is drawn
// by the processor (Mesa's llvmpipe under Xvfb, in a virtual machine or
// over a remote desktop), Qt Quick's own software renderer copies each frame
// of the page once, where OpenGL on the processor draws it into a buffer and
// reads it back: a replay's frame cost the viewer some 30 ms that way and
// 5 ms this way, 25 frames a second against 60. A real GPU keeps OpenGL, and
// a QT_QUICK_BACKEND of the user's own stays. Call after the QApplication
// is made, before the first window is shown.
inline void preferSoftwareQuickWithoutGpu()
{
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QSG_RHI_BACKEND"))
        return;
    QOpenGLContext context;
    if (!context.create())
        return;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return;
    const auto* name = context.functions()->glGetString(GL_RENDERER);
    const QByteArray renderer = name ? QByteArray(reinterpret_cast<const char*>(name)) : QByteArray();
    context.doneCurrent();
    for (const char* software : {"llvmpipe", "softpipe", "swrast", "SWR", "SwiftShader"}) {
        if (renderer.contains(software)) {
            qputenv("QT_QUICK_BACKEND", "software");
            return;
        }
    }
}

} // namespace app
