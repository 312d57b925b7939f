#pragma once

#include <QStringList>

namespace talvik {

// The public time servers offered on the Internet page, by country:
// Switzerland, Germany, Denmark, Spain, France, Italy, Norway, Poland,
// Slovenia. Two entries carry stray blanks; the command trims host names.
const QStringList& SntpServers();

// The entry selected at start and used when the server box is empty: a
// French university's server.
inline constexpr int kDefaultSntpServer = 15;

}  // namespace talvik
