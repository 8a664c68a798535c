// The book of issued invoices and the VAT by rate of a period as files for a
// spreadsheet: an .xlsx workbook with both, and a .csv of the book.
#pragma once

#include "core/amounts.h"
#include "core/periods.h"
#include "core/receivables.h"
#include "core/store.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fakturi {

// What a report of a period shows.
struct LedgerReport {
  Period period;
  std::vector<LedgerRow> ledger;
  std::vector<VatBreakdownRow> summary;
};

// The workbook could not be made; what() says why, in Macedonian.
class ExportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One column of the book: a header text, or the base or VAT of one rate, or
// one of the invoice's three sums.
struct LedgerColumn {
  enum class Kind {
    number,
    document_kind,
    reference,
    issue_date,
    due_date,
    customer_name,
    customer_tax_no,
    rate_base,
    rate_vat,
    subtotal,
    vat_total,
    grand_total
  };
  Kind kind;
  std::string heading;
  std::string rate;  // for rate_base and rate_vat

  bool is_amount() const { return kind >= Kind::rate_base; }
};

// The columns of a book with `rates` (as ledger_rates gives them): number,
// [kind, the invoice referred to,] date, [due date,] buyer, ЕДБ, base and VAT
// of each rate, the three sums.
std::vector<LedgerColumn> ledger_columns(const std::vector<std::string>& rates, bool with_due_date,
                                         bool with_kinds = false);

// Whether a book of `ledger` shows the kinds: when it holds a note, a
// cancellation or a correction. A book of invoices alone keeps the columns it
// always had.
bool shows_kinds(const std::vector<LedgerRow>& ledger);

// The kind column's text for a correction, whose amounts are what it changes
// of the invoice in the reference column.
inline constexpr const char* CORRECTION_KIND_NAME = "Корекција";

// The text of a text column of `row`, dates as display dates.
std::string ledger_text(const LedgerRow& row, const LedgerColumn& column);
// The amount of an amount column of `row`; none where the invoice has no
// item at the column's rate.
std::optional<Decimal> ledger_amount(const LedgerRow& row, const LedgerColumn& column);
// The sum of an amount column over `rows`, exact.
Decimal ledger_total(const std::vector<LedgerRow>& rows, const LedgerColumn& column);

// "01.03.2025 – 31.03.2025".
std::string period_text(const Period& period);

// True when a spreadsheet's number shows `amount` exactly: at most 15
// significant digits (trailing zeros not counted), which a double carries
// through the round trip from decimal text and back, and which spreadsheets
// show in full.
bool fits_a_double(const Decimal& amount);

// Writes the workbook: the sheet "Книга на излезни фактури" (a row per
// invoice, the totals, the period) and the sheet "ДДВ по стапки" (a row per
// rate, the totals). Amounts are numbers in a two-decimal format where
// fits_a_double holds, else texts under a note that says so; dates are dates;
// the heading rows stay in view. Written to a temporary file beside
// `destination` and renamed over it, so a failure leaves an existing file as
// it was and no partial file behind.
// Throws std::filesystem::filesystem_error naming `destination` when the file
// cannot be written, ExportError when the workbook cannot be made.
void write_ledger_xlsx(const LedgerReport& report, const std::filesystem::path& destination);

// The book as CSV: UTF-8 with a byte-order mark, so that spreadsheets keep the
// Cyrillic; a heading row, then a row per invoice; commas between fields, CRLF
// after each row, and fields holding a comma, a quote or a line break quoted
// with their quotes doubled. Dates are YYYY-MM-DD, which spreadsheets read as
// dates in every language; amounts are amount texts (a point before the
// cents), numbers to a spreadsheet set to English and text to one set to
// Macedonian, for which the workbook is the export to use. A text that a
// spreadsheet would take for a formula, a number or a date gets an
// apostrophe before it.
std::string ledger_csv(const LedgerReport& report);

// Writes ledger_csv(report) to `destination` as write_file_atomically does:
// a failure leaves an existing file as it was and no partial file behind.
// Throws std::filesystem::filesystem_error naming `destination`.
void write_ledger_csv(const LedgerReport& report, const std::filesystem::path& destination);

// The ageing of what buyers owe as files for a spreadsheet: the headings
// "Купувач", "ЕДБ", the five bands and "Вкупно"; a row per buyer, then the
// totals. The workbook's one sheet "Старост на побарувањата" ends with the
// date; its amounts and failures are as in write_ledger_xlsx.
std::vector<std::string> ageing_headings();
void write_ageing_xlsx(const Ageing& ageing, const std::filesystem::path& destination);
// The CSV as ledger_csv writes one, the totals as the last row.
std::string ageing_csv(const Ageing& ageing);
void write_ageing_csv(const Ageing& ageing, const std::filesystem::path& destination);

// The payments received in a period as files for a spreadsheet: the headings
// "Датум", "Фактура", "Купувач", "Износ", "Начин на плаќање", "Забелешка"; a
// row per payment, then the total. The workbook's one sheet "Примени
// плаќања" ends with the period; its dates, amounts and failures are as in
// write_ledger_xlsx.
std::vector<std::string> payments_received_headings();
void write_payments_received_xlsx(const PaymentsReceived& payments,
                                  const std::filesystem::path& destination);
// The CSV as ledger_csv writes one, the total as the last row.
std::string payments_received_csv(const PaymentsReceived& payments);
void write_payments_received_csv(const PaymentsReceived& payments,
                                 const std::filesystem::path& destination);

}  // namespace fakturi
