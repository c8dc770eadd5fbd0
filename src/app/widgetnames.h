#pragma once

#include <QFont>
#include <QLatin1String>
#include <QWidget>

namespace app {

// Every control carries its name: the tests and the window's own code find
// it by that name.
template <typename W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

inline void setPixelSize(QWidget* widget, int pixels)
{
    QFont font = widget->font();
    font.setPixelSize(pixels);
    widget->setFont(font);
}

} // namespace app
