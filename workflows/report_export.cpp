#include "workflows/report_export.h"

#include "core/amounts.h"
#include "core/dates.h"
#include "core/paths.h"

#include <system_error>
#include <utility>

namespace fakturi {

PeriodCheck check_period(std::string_view from, std::string_view to) {
  PeriodCheck check;
  try {
    check.period.from = date_to_storage(from);
    check.period.to = date_to_storage(to);
  } catch (const InvalidInput& e) {
    check.kind = PeriodCheck::bad_date;
    check.date_error = e.what();
    return check;
  }
  if (check.period.from > check.period.to) check.kind = PeriodCheck::reversed;
  return check;
}

std::string suggested_export_name(const Period& period, std::string_view extension) {
  return "Книга на излезни фактури " + date_to_display(period.from) + "-" +
         date_to_display(period.to) + std::string(extension);
}

std::string ageing_export_name(std::string_view as_at, std::string_view extension) {
  return "Старост на побарувањата " + date_to_display(as_at) + std::string(extension);
}

std::string payments_export_name(const Period& period, std::string_view extension) {
  return "Примени плаќања " + date_to_display(period.from) + "-" + date_to_display(period.to) +
         std::string(extension);
}

ExportTarget export_target(const std::filesystem::path& chosen, std::string_view extension,
                           const std::filesystem::path& database) {
  ExportTarget target{ExportTarget::ok, with_extension(chosen, extension)};
  std::error_code error;
  // The database picked as it is, or as the name the extension makes.
  if (std::filesystem::equivalent(chosen, database, error)) {
    target = {ExportTarget::is_database, chosen};
  } else if (std::filesystem::equivalent(target.file, database, error)) {
    target.kind = ExportTarget::is_database;
  } else if (std::filesystem::exists(target.file, error)) {
    target.kind = ExportTarget::exists;
  }
  return target;
}

std::optional<LedgerReport> read_report_unless_shown(Store& store, const Period& period,
                                                     const LedgerReport* shown) {
  if (shown && shown->period == period) return std::nullopt;
  LedgerReport report{period, store.sales_ledger(period.from, period.to), {}};
  report.summary = vat_summary_of(report.ledger);
  return report;
}

}  // namespace fakturi
