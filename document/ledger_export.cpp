#include "document/ledger_export.h"

#include "core/dates.h"
#include "core/paths.h"
#include "platform/numeric_locale.h"
#include "platform/system.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <system_error>
#include <utility>

namespace fakturi {
namespace {

namespace fs = std::filesystem;
using Kind = LedgerColumn::Kind;

constexpr const char* LEDGER_SHEET = "Книга на излезни фактури";
constexpr const char* SUMMARY_SHEET = "ДДВ по стапки";
constexpr const char* TOTAL_LABEL = "Вкупно";
constexpr const char* TEXT_AMOUNTS_NOTE =
    "Износите со повеќе од 15 значајни цифри се запишани како текст: табеларните програми не "
    "ги чуваат точно како броеви.";
constexpr const char* AMOUNT_FORMAT = "#,##0.00";
constexpr const char* DATE_FORMAT = "dd.mm.yyyy";
constexpr std::size_t MAX_SIGNIFICANT_DIGITS = 15;

// `text` as a field, quoted with its quotes doubled when `quote` is set or
// it holds a comma, a quote or a line break.
std::string csv_field(std::string_view text, bool quote = false) {
  if (!quote && text.find_first_of(",\"\r\n") == std::string_view::npos) {
    return std::string(text);
  }
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

// Whether a spreadsheet may take `text` for a formula, or for a number or
// a date that is not the text itself: a leading =, +, -, @, tab or carriage
// return, or nothing but digits, white space and the marks that numbers and
// dates use ("1/2026" becomes a date, "0123456789012" loses its zero).
bool needs_guard(std::string_view text) {
  if (text.empty()) return false;
  if (std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos) return true;
  bool digit = false;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (std::string_view(" .,/:-+()%eE").find(c) == std::string_view::npos) {
      return false;
    }
  }
  return digit;
}

// A text field: behind an apostrophe where a spreadsheet would read it as
// anything but the text (gnumeric takes the apostrophe for the mark of a
// text, LibreOffice shows it), then quoted as needed. A guarded field is
// always quoted: gnumeric takes an apostrophe that starts many unquoted
// fields for the separator.
std::string csv_text(std::string_view text) {
  return needs_guard(text) ? csv_field("'" + std::string(text), true) : csv_field(text);
}

// A date of the book as YYYY-MM-DD, the one form that spreadsheets read as a
// date whatever their language (a display date is text in English and
// gnumeric swaps its day and month); a stored text that is no date as text.
std::string csv_date(const std::string& stored) {
  try {
    if (date_to_storage(stored) == stored) return stored;
  } catch (const InvalidInput&) {
  }
  return csv_text(stored);
}

// The significant digits of a finite value's coefficient, trailing zeros not counted.
std::size_t significant_digits(const Decimal& value) {
  std::string digits = value.coefficient().str();
  const std::size_t last = digits.find_last_not_of('0');
  return last == std::string::npos ? 1 : last + 1;
}

// ---------------------------------------------------------------------------
// The workbook

class Workbook {
 public:
  explicit Workbook(const fs::path& file) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_FALSE;
    workbook_ = workbook_new_opt(path_utf8(file).c_str(), &options);
    if (workbook_ == nullptr) fail(LXW_ERROR_MEMORY_MALLOC_FAILED);
    heading_ = format();
    format_set_bold(heading_);
    format_set_text_wrap(heading_);
    format_set_align(heading_, LXW_ALIGN_CENTER);
    format_set_align(heading_, LXW_ALIGN_VERTICAL_CENTER);
    format_set_bg_color(heading_, 0xEDF2F7);
    format_set_bottom(heading_, LXW_BORDER_THIN);
    amount_ = format();
    format_set_num_format(amount_, AMOUNT_FORMAT);
    total_amount_ = format();
    format_set_num_format(total_amount_, AMOUNT_FORMAT);
    format_set_bold(total_amount_);
    text_amount_ = format();
    format_set_align(text_amount_, LXW_ALIGN_RIGHT);
    total_text_amount_ = format();
    format_set_align(total_text_amount_, LXW_ALIGN_RIGHT);
    format_set_bold(total_text_amount_);
    date_ = format();
    format_set_num_format(date_, DATE_FORMAT);
    bold_ = format();
    format_set_bold(bold_);
  }
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;
  ~Workbook() {
    if (workbook_ != nullptr) lxw_workbook_free(workbook_);
  }

  lxw_worksheet* sheet(const char* name) {
    lxw_worksheet* sheet = workbook_add_worksheet(workbook_, name);
    if (sheet == nullptr) fail(LXW_ERROR_MEMORY_MALLOC_FAILED);
    return sheet;
  }

  void heading(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, const std::string& text) {
    check(worksheet_write_string(sheet, row, col, text.c_str(), heading_));
  }

  void text(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, const std::string& text,
            bool bold = false) {
    check(worksheet_write_string(sheet, row, col, text.c_str(), bold ? bold_ : nullptr));
  }

  // A number where the double shows it exactly, otherwise the amount text.
  void amount(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, const Decimal& value,
              bool total = false) {
    const std::string text = value.to_string();
    double number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (value.is_finite() && fits_a_double(value) && error == std::errc() &&
        end == text.data() + text.size()) {
      check(worksheet_write_number(sheet, row, col, number, total ? total_amount_ : amount_));
    } else {
      check(worksheet_write_string(sheet, row, col, text.c_str(),
                                   total ? total_text_amount_ : text_amount_));
      wrote_text_amounts_ = true;
    }
  }

  // A date where the stored text is one Excel can hold, otherwise the text.
  void date(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, const std::string& stored) {
    int y = 0, m = 0, d = 0;
    try {
      std::sscanf(date_to_storage(stored).c_str(), "%d-%d-%d", &y, &m, &d);
    } catch (const InvalidInput&) {
      y = 0;
    }
    if (y < 1900) {
      check(worksheet_write_string(sheet, row, col, stored.c_str(), nullptr));
      return;
    }
    lxw_datetime when{y, m, d, 0, 0, 0};
    check(worksheet_write_datetime(sheet, row, col, &when, date_));
  }

  // Whether amounts were written as texts since the last call.
  bool take_text_amounts() { return std::exchange(wrote_text_amounts_, false); }

  // Writes the file; the workbook is gone afterwards. Throws
  // std::filesystem::filesystem_error naming `destination` when the file or
  // libxlsxwriter's temporary files cannot be written (a full disk).
  void close(const fs::path& destination) {
    // libxlsxwriter formats numbers with printf as it writes them here.
    const ClassicNumbers classic;
    errno = 0;
    const lxw_error error = workbook_close(workbook_);
    const int system_error = errno;
    workbook_ = nullptr;
    if (is_file_error(error)) {
      throw fs::filesystem_error("cannot write the file", destination,
                                 system_error != 0
                                     ? std::error_code(system_error, std::generic_category())
                                     : std::make_error_code(std::errc::io_error));
    }
    check(error);
  }

  static void check(lxw_error error) {
    if (error != LXW_NO_ERROR) fail(error);
  }

 private:
  lxw_format* format() {
    lxw_format* f = workbook_add_format(workbook_);
    if (f == nullptr) fail(LXW_ERROR_MEMORY_MALLOC_FAILED);
    return f;
  }

  static bool is_file_error(lxw_error error) {
    switch (error) {
      case LXW_ERROR_CREATING_XLSX_FILE:
      case LXW_ERROR_CREATING_TMPFILE:
      case LXW_ERROR_READING_TMPFILE:
      case LXW_ERROR_ZIP_FILE_OPERATION:
      case LXW_ERROR_ZIP_FILE_ADD:
      case LXW_ERROR_ZIP_CLOSE:
        return true;
      default:
        return false;
    }
  }

  [[noreturn]] static void fail(lxw_error error) {
    if (error == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED) {
      throw ExportError("Текст подолг од 32 767 знаци не собира во ќелија на табела.");
    }
    throw ExportError(std::string("Работната книга не може да се запише: ") + lxw_strerror(error));
  }

  lxw_workbook* workbook_ = nullptr;
  lxw_format* heading_ = nullptr;
  lxw_format* amount_ = nullptr;
  lxw_format* total_amount_ = nullptr;
  lxw_format* text_amount_ = nullptr;
  lxw_format* total_text_amount_ = nullptr;
  lxw_format* date_ = nullptr;
  lxw_format* bold_ = nullptr;
  bool wrote_text_amounts_ = false;
};

double column_width(Kind kind) {
  switch (kind) {
    case Kind::number:
      return 14;
    case Kind::issue_date:
    case Kind::due_date:
      return 12;
    case Kind::customer_name:
      return 40;
    case Kind::customer_tax_no:
      return 17;
    case Kind::document_kind:
      return 18;
    default:
      return 15;
  }
}

// The period and, where amounts had to be texts, the note; below a blank row.
void write_footer(Workbook& book, lxw_worksheet* sheet, lxw_row_t row, const Period& period,
                  bool note) {
  book.text(sheet, ++row, 0, "Период: " + period_text(period));
  if (note) book.text(sheet, ++row, 0, TEXT_AMOUNTS_NOTE);
}

void write_ledger_sheet(Workbook& book, const LedgerReport& report) {
  lxw_worksheet* sheet = book.sheet(LEDGER_SHEET);
  const std::vector<LedgerColumn> columns =
      ledger_columns(ledger_rates(report.ledger), true, shows_kinds(report.ledger));
  for (lxw_col_t c = 0; c < columns.size(); ++c) {
    Workbook::check(worksheet_set_column(sheet, c, c, column_width(columns[c].kind), nullptr));
    book.heading(sheet, 0, c, columns[c].heading);
  }
  Workbook::check(worksheet_set_row(sheet, 0, 32, nullptr));
  worksheet_freeze_panes(sheet, 1, 0);

  lxw_row_t row = 0;
  for (const LedgerRow& invoice : report.ledger) {
    ++row;
    for (lxw_col_t c = 0; c < columns.size(); ++c) {
      const LedgerColumn& column = columns[c];
      if (column.kind == Kind::issue_date || column.kind == Kind::due_date) {
        book.date(sheet, row, c,
                  column.kind == Kind::issue_date ? invoice.issue_date : invoice.due_date);
      } else if (!column.is_amount()) {
        book.text(sheet, row, c, ledger_text(invoice, column));
      } else if (const auto value = ledger_amount(invoice, column)) {
        book.amount(sheet, row, c, *value);
      }
    }
  }
  ++row;
  book.text(sheet, row, 0, TOTAL_LABEL, true);
  for (lxw_col_t c = 0; c < columns.size(); ++c) {
    if (columns[c].is_amount())
      book.amount(sheet, row, c, ledger_total(report.ledger, columns[c]), true);
  }
  write_footer(book, sheet, row + 1, report.period, book.take_text_amounts());
}

void write_summary_sheet(Workbook& book, const LedgerReport& report) {
  lxw_worksheet* sheet = book.sheet(SUMMARY_SHEET);
  const char* headings[] = {"ДДВ стапка", "Основа", "ДДВ износ", "Вкупно со ДДВ"};
  for (lxw_col_t c = 0; c < 4; ++c) {
    Workbook::check(worksheet_set_column(sheet, c, c, c == 0 ? 14 : 18, nullptr));
    book.heading(sheet, 0, c, headings[c]);
  }
  worksheet_freeze_panes(sheet, 1, 0);
  lxw_row_t row = 0;
  Decimal base, vat;
  for (const VatBreakdownRow& rate : report.summary) {
    ++row;
    book.text(sheet, row, 0, rate.rate + "%");
    book.amount(sheet, row, 1, rate.base);
    book.amount(sheet, row, 2, rate.vat);
    book.amount(sheet, row, 3, rate.base + rate.vat);
    base += rate.base;
    vat += rate.vat;
  }
  ++row;
  book.text(sheet, row, 0, TOTAL_LABEL, true);
  book.amount(sheet, row, 1, base, true);
  book.amount(sheet, row, 2, vat, true);
  book.amount(sheet, row, 3, base + vat, true);
  write_footer(book, sheet, row + 1, report.period, book.take_text_amounts());
}

constexpr const char* AGEING_SHEET = "Старост на побарувањата";

void write_ageing_sheet(Workbook& book, const Ageing& ageing) {
  lxw_worksheet* sheet = book.sheet(AGEING_SHEET);
  const std::vector<std::string> headings = ageing_headings();
  for (lxw_col_t c = 0; c < headings.size(); ++c) {
    Workbook::check(worksheet_set_column(sheet, c, c, c == 0 ? 40 : c == 1 ? 17 : 15, nullptr));
    book.heading(sheet, 0, c, headings[c]);
  }
  Workbook::check(worksheet_set_row(sheet, 0, 32, nullptr));
  worksheet_freeze_panes(sheet, 1, 0);
  lxw_row_t row = 0;
  const auto amounts = [&](const std::array<Decimal, age_band_count>& bands, const Decimal& total,
                           bool bold) {
    for (lxw_col_t b = 0; b < age_band_count; ++b) book.amount(sheet, row, 2 + b, bands[b], bold);
    book.amount(sheet, row, 2 + age_band_count, total, bold);
  };
  for (const AgeingRow& buyer : ageing.rows) {
    ++row;
    book.text(sheet, row, 0, buyer.name);
    book.text(sheet, row, 1, buyer.tax_no);
    amounts(buyer.bands, buyer.total, false);
  }
  ++row;
  book.text(sheet, row, 0, TOTAL_LABEL, true);
  amounts(ageing.totals, ageing.total, true);
  book.text(sheet, row + 2, 0, "На ден: " + date_to_display(ageing.as_at));
  if (book.take_text_amounts()) book.text(sheet, row + 3, 0, TEXT_AMOUNTS_NOTE);
}

}  // namespace

std::vector<std::string> ageing_headings() {
  std::vector<std::string> headings{"Купувач", "ЕДБ"};
  for (int b = 0; b < age_band_count; ++b)
    headings.emplace_back(age_band_text(static_cast<AgeBand>(b)));
  headings.emplace_back("Вкупно");
  return headings;
}

void write_ageing_xlsx(const Ageing& ageing, const std::filesystem::path& destination) {
  FileBeside file(destination, ".export-{random}.tmp");
  {
    Workbook book(file.path());
    write_ageing_sheet(book, ageing);
    book.close(destination);
  }
  file.commit();
}

std::string ageing_csv(const Ageing& ageing) {
  std::string out = "\xEF\xBB\xBF";
  const auto end_row = [&] {
    out.back() = '\r';
    out += '\n';
  };
  for (const std::string& heading : ageing_headings()) out += csv_field(heading) + ',';
  end_row();
  const auto amounts = [&](const std::array<Decimal, age_band_count>& bands, const Decimal& total) {
    for (const Decimal& band : bands) out += band.to_string() + ',';
    out += total.to_string() + ',';
  };
  for (const AgeingRow& row : ageing.rows) {
    out += csv_field(row.name) + ',' + csv_field(row.tax_no) + ',';
    amounts(row.bands, row.total);
    end_row();
  }
  out += std::string(TOTAL_LABEL) + ",,";
  amounts(ageing.totals, ageing.total);
  end_row();
  return out;
}

void write_ageing_csv(const Ageing& ageing, const std::filesystem::path& destination) {
  write_file_atomically(destination, ageing_csv(ageing));
}

namespace {

constexpr const char* PAYMENTS_SHEET = "Примени плаќања";
constexpr lxw_col_t PAYMENT_AMOUNT_COLUMN = 3;

}  // namespace

std::vector<std::string> payments_received_headings() {
  return {"Датум", "Фактура", "Купувач", "Износ", "Начин на плаќање", "Забелешка"};
}

void write_payments_received_xlsx(const PaymentsReceived& payments,
                                  const std::filesystem::path& destination) {
  FileBeside file(destination, ".export-{random}.tmp");
  {
    Workbook book(file.path());
    lxw_worksheet* sheet = book.sheet(PAYMENTS_SHEET);
    const std::vector<std::string> headings = payments_received_headings();
    const std::array<double, 6> widths = {12, 18, 40, 16, 30, 40};
    for (lxw_col_t c = 0; c < headings.size(); ++c) {
      Workbook::check(worksheet_set_column(sheet, c, c, widths[c], nullptr));
      book.heading(sheet, 0, c, headings[c]);
    }
    worksheet_freeze_panes(sheet, 1, 0);
    lxw_row_t row = 0;
    for (const ReceivedPaymentLine& line : payments.lines) {
      ++row;
      book.date(sheet, row, 0, line.paid_on);
      book.text(sheet, row, 1, line.number);
      book.text(sheet, row, 2, line.buyer_name);
      book.amount(sheet, row, PAYMENT_AMOUNT_COLUMN, line.amount);
      book.text(sheet, row, 4, line.payment_type);
      book.text(sheet, row, 5, line.note);
    }
    ++row;
    book.text(sheet, row, 0, TOTAL_LABEL, true);
    book.amount(sheet, row, PAYMENT_AMOUNT_COLUMN, payments.total, true);
    book.text(sheet, row + 2, 0, "Период: " + period_text(Period{payments.from, payments.to}));
    if (book.take_text_amounts()) book.text(sheet, row + 3, 0, TEXT_AMOUNTS_NOTE);
    book.close(destination);
  }
  file.commit();
}

std::string payments_received_csv(const PaymentsReceived& payments) {
  std::string out = "\xEF\xBB\xBF";
  const auto end_row = [&] {
    out.back() = '\r';
    out += '\n';
  };
  for (const std::string& heading : payments_received_headings()) out += csv_field(heading) + ',';
  end_row();
  for (const ReceivedPaymentLine& line : payments.lines) {
    out += csv_date(line.paid_on) + ',' + csv_text(line.number) + ',' + csv_text(line.buyer_name) +
           ',' + line.amount.to_string() + ',' + csv_text(line.payment_type) + ',' +
           csv_text(line.note) + ',';
    end_row();
  }
  out += std::string(TOTAL_LABEL) + ",,," + payments.total.to_string() + ",,,";
  end_row();
  return out;
}

void write_payments_received_csv(const PaymentsReceived& payments,
                                 const std::filesystem::path& destination) {
  write_file_atomically(destination, payments_received_csv(payments));
}

bool shows_kinds(const std::vector<LedgerRow>& ledger) {
  return std::any_of(ledger.begin(), ledger.end(), [](const LedgerRow& row) {
    return row.kind != DocumentKind::invoice || row.correction;
  });
}

std::vector<LedgerColumn> ledger_columns(const std::vector<std::string>& rates, bool with_due_date,
                                         bool with_kinds) {
  std::vector<LedgerColumn> columns = {{Kind::number, "Број", {}}};
  if (with_kinds) {
    columns.push_back({Kind::document_kind, "Вид", {}});
    columns.push_back({Kind::reference, "Кон фактура", {}});
  }
  columns.push_back({Kind::issue_date, "Датум", {}});
  if (with_due_date) columns.push_back({Kind::due_date, "Рок на плаќање", {}});
  columns.push_back({Kind::customer_name, "Купувач", {}});
  columns.push_back({Kind::customer_tax_no, "ЕДБ", {}});
  for (const std::string& rate : rates) {
    columns.push_back({Kind::rate_base, "Основа " + rate + "%", rate});
    columns.push_back({Kind::rate_vat, "ДДВ " + rate + "%", rate});
  }
  columns.push_back({Kind::subtotal, "Вкупно без ДДВ", {}});
  columns.push_back({Kind::vat_total, "Вкупно ДДВ", {}});
  columns.push_back({Kind::grand_total, "Вкупно", {}});
  return columns;
}

std::string ledger_text(const LedgerRow& row, const LedgerColumn& column) {
  switch (column.kind) {
    case Kind::number:
      return row.number;
    case Kind::document_kind:
      return row.correction ? std::string(CORRECTION_KIND_NAME) : std::string(kind_name(row.kind));
    case Kind::reference:
      return row.reference;
    case Kind::issue_date:
      return date_to_display(row.issue_date);
    case Kind::due_date:
      return date_to_display(row.due_date);
    case Kind::customer_name:
      return row.customer_name;
    case Kind::customer_tax_no:
      return row.customer_tax_no;
    default:
      return {};
  }
}

std::optional<Decimal> ledger_amount(const LedgerRow& row, const LedgerColumn& column) {
  switch (column.kind) {
    case Kind::rate_base:
    case Kind::rate_vat:
      for (const VatBreakdownRow& rate : row.by_rate) {
        if (rate.rate == column.rate) return column.kind == Kind::rate_base ? rate.base : rate.vat;
      }
      return std::nullopt;
    case Kind::subtotal:
      return row.subtotal;
    case Kind::vat_total:
      return row.vat_total;
    case Kind::grand_total:
      return row.grand_total;
    default:
      return std::nullopt;
  }
}

Decimal ledger_total(const std::vector<LedgerRow>& rows, const LedgerColumn& column) {
  Decimal sum{false, 0, -2};
  for (const LedgerRow& row : rows) {
    if (const auto value = ledger_amount(row, column)) sum += *value;
  }
  return sum;
}

std::string period_text(const Period& period) {
  return date_to_display(period.from) + " – " + date_to_display(period.to);
}

bool fits_a_double(const Decimal& amount) {
  return amount.is_finite() && significant_digits(amount) <= MAX_SIGNIFICANT_DIGITS;
}

void write_ledger_xlsx(const LedgerReport& report, const std::filesystem::path& destination) {
  FileBeside file(destination, ".export-{random}.tmp");
  {
    Workbook book(file.path());
    write_ledger_sheet(book, report);
    write_summary_sheet(book, report);
    book.close(destination);
  }
  file.commit();
}

std::string ledger_csv(const LedgerReport& report) {
  const std::vector<LedgerColumn> columns =
      ledger_columns(ledger_rates(report.ledger), true, shows_kinds(report.ledger));
  std::string out = "\xEF\xBB\xBF";
  const auto end_row = [&] {
    out.back() = '\r';
    out += '\n';
  };
  for (const LedgerColumn& column : columns) out += csv_text(column.heading) + ',';
  end_row();
  for (const LedgerRow& row : report.ledger) {
    for (const LedgerColumn& column : columns) {
      if (column.kind == Kind::issue_date) {
        out += csv_date(row.issue_date);
      } else if (column.kind == Kind::due_date) {
        out += csv_date(row.due_date);
      } else if (!column.is_amount()) {
        out += csv_text(ledger_text(row, column));
      } else if (const auto value = ledger_amount(row, column)) {
        out += value->to_string();
      }
      out += ',';
    }
    end_row();
  }
  return out;
}

void write_ledger_csv(const LedgerReport& report, const std::filesystem::path& destination) {
  write_file_atomically(destination, ledger_csv(report));
}

}  // namespace fakturi
