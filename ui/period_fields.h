// The period two date fields of a report give, as the reports read it.
#pragma once

#include "core/periods.h"

#include <QString>

#include <optional>

namespace fakturi {

class MessageBoxes;

// The period from `from` to `to` (display or storage dates). None when a date
// is not valid ("Невалиден датум") or the first is after the last
// ("Невалиден период"); the user is told why only with `tell`.
std::optional<Period> typed_period(MessageBoxes& boxes, const QString& from, const QString& to,
                                   bool tell);

}  // namespace fakturi
