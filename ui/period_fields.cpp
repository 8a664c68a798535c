#include "ui/period_fields.h"

#include "ui/message_boxes.h"
#include "ui/string_conversions.h"
#include "workflows/report_export.h"

namespace fakturi {

std::optional<Period> typed_period(MessageBoxes& boxes, const QString& from, const QString& to,
                                   bool tell) {
  const PeriodCheck check = check_period(utf8(from), utf8(to));
  switch (check.kind) {
    case PeriodCheck::ok:
      return check.period;
    case PeriodCheck::bad_date:
      if (tell) boxes.error(QStringLiteral("Невалиден датум"), qstr(check.date_error));
      break;
    case PeriodCheck::reversed:
      if (tell) {
        boxes.error(QStringLiteral("Невалиден период"),
                    QStringLiteral("Почетниот датум е по крајниот датум."));
      }
      break;
  }
  return std::nullopt;
}

}  // namespace fakturi
