#pragma once

#include "map/credentials.h"

#include <QString>

namespace map {

// The page halves: lines joined with CR LF, none after the last line. The
// credentials go in percent-encoded, so no value can leave its address.
QString getTemplateOSM(bool isStart, const Credentials& credentials);
QString getTemplateGoogle(bool isStart, const Credentials& credentials);
QString getTemplateBegin(const Credentials& credentials);
QString getTemplateEnd(const Credentials& credentials);
// A file of the templates folder, handed out as the halves are.
QString templateFile(const char* name);

} // namespace map
