#pragma once

#include <QString>

#include "common/DateTime.h"

namespace talvik {

// `local`'s time of day in the user's long time format: the system locale's,
// without its time-zone field, since the value comes from our own zone layer
// and Qt would name a zone it does not know.
QString LongTimeText(TDateTime local);

// The date of `day` in the user's short date format (the system locale's).
QString ShortDateText(TDateTime day);

}  // namespace talvik
