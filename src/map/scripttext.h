#pragma once

#include <QString>

namespace map {

// text as a single-quoted script string for a page's script element. Only
// letters, digits, blanks and ",./:-_{}" stay as they are; every other
// character is a \uXXXX escape, so no value can end the string, the script
// element or a template field (@NAME@) around it.
QString scriptString(const QString& text);

} // namespace map
