// The exports of a period's book of issued invoices: the period the fields
// say, checked; the file the export is written to; and the report itself,
// read again when the period differs from the one shown.
#pragma once

#include "core/periods.h"
#include "core/store.h"
#include "document/ledger_export.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace fakturi {

struct PeriodCheck {
  enum Kind {
    ok,
    bad_date,  // `date_error` says why
    reversed,  // the first date is after the last
  } kind = ok;
  Period period;  // storage dates, with ok
  std::string date_error;
};

// Reads the two typed dates (display or storage dates) of a period.
PeriodCheck check_period(std::string_view from, std::string_view to);

// "Книга на излезни фактури 01.03.2025-31.03.2025" + `extension`.
std::string suggested_export_name(const Period& period, std::string_view extension);

// "Старост на побарувањата 31.03.2025" + `extension`, for the ageing as at
// `as_at` (a storage date).
std::string ageing_export_name(std::string_view as_at, std::string_view extension);

// "Примени плаќања 01.03.2025-31.03.2025" + `extension`.
std::string payments_export_name(const Period& period, std::string_view extension);

struct ExportTarget {
  enum Kind {
    ok,
    is_database,  // the program's own database, chosen or named: refused, it would lose every invoice
    exists,       // another file is there: ask before replacing it
  } kind = ok;
  std::filesystem::path file;  // with its extension; as chosen when that is the database
};

// Where a file the user chose to write as `chosen` (an export, a backup)
// goes (with_extension of core/paths.h), and whether it may go there.
ExportTarget export_target(const std::filesystem::path& chosen, std::string_view extension,
                           const std::filesystem::path& database);

// The report of `period` read from the store; none when `shown` (which may
// be null) is already of that period. Throws DatabaseError, and InvalidInput
// for a stored amount or rate that is no number.
std::optional<LedgerReport> read_report_unless_shown(Store& store, const Period& period,
                                                     const LedgerReport* shown);

}  // namespace fakturi
