// The exports' failures and the rule for numbers; their content is read back
// by ledger_export_readback.py.
#include "document/ledger_export.h"

#include "core/paths.h"
#include "tests/support/system.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace fakturi {
namespace {

namespace fs = std::filesystem;

std::string bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every name in `folder`.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

LedgerReport report(std::string buyer = "Купувач ДООЕЛ") {
  LedgerRow row;
  row.id = 1;
  row.number = "001/2025";
  row.issue_date = "2025-03-05";
  row.due_date = "2025-03-20";
  row.customer_name = std::move(buyer);
  row.customer_tax_no = "4030000000000";
  row.by_rate = {{"18", parse_decimal("100.00"), parse_decimal("18.00")}};
  row.subtotal = parse_decimal("100.00");
  row.vat_total = parse_decimal("18.00");
  row.grand_total = parse_decimal("118.00");
  return {{"2025-03-01", "2025-03-31"},
          {row},
          {{"18", parse_decimal("100.00"), parse_decimal("18.00")}}};
}

TEST(FitsADouble, HoldsForAtMostFifteenSignificantDigits) {
  struct Case {
    const char* amount;
    bool fits;
  };
  const Case cases[] = {
      {"0.00", true},
      {"-0.01", true},
      {"1234.50", true},
      {"9999999999999.99", true},    // 15 digits
      {"12345678901234.50", true},   // 15 once the trailing zero goes
      {"10000000000000.00", true},   // 10^13 is one digit
      {"99999999999999.99", false},  // 16 digits
      {"123456789012345.6", false},
      {"12345678901234567890.00", false},
  };
  for (const Case& c : cases) EXPECT_EQ(fits_a_double(parse_decimal(c.amount)), c.fits) << c.amount;
  EXPECT_FALSE(fits_a_double(Decimal::nan()));
  EXPECT_FALSE(fits_a_double(Decimal::infinity(false)));
}

TEST(LedgerExport, ReplacesAnExistingFile) {
  testing::TempDir dir;
  const fs::path xlsx = dir / utf8_path("книга.xlsx");
  const fs::path csv = dir / utf8_path("книга.csv");
  for (const fs::path& file : {xlsx, csv}) std::ofstream(file) << "старо";
  write_ledger_xlsx(report(), xlsx);
  write_ledger_csv(report(), csv);
  EXPECT_EQ(bytes_of(xlsx).substr(0, 2), "PK");
  EXPECT_EQ(bytes_of(csv), ledger_csv(report()));
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"книга.csv", "книга.xlsx"}));
}

// Each failure names the destination and leaves the folder as it was: no
// partial file, no temporary file, an earlier file with its content.
TEST(LedgerExport, AFailureLeavesNothingBehind) {
  testing::TempDir dir;
  fs::create_directory(dir / "папка.xlsx");
  fs::create_directory(dir / "папка.csv");
  std::ofstream(dir / "стара.xlsx") << "стара книга";
  const auto before = names_in(dir.path());

  const auto expect_file_error = [&](auto write, const fs::path& destination) {
    SCOPED_TRACE(destination.string());
    try {
      write();
      ADD_FAILURE() << "no failure";
    } catch (const fs::filesystem_error& e) {
      EXPECT_EQ(e.path1(), destination);
    }
    EXPECT_EQ(names_in(dir.path()), before);
  };
  const fs::path missing = dir / "нема" / "книга.xlsx";
  expect_file_error([&] { write_ledger_xlsx(report(), missing); }, missing);
  expect_file_error([&] { write_ledger_csv(report(), missing); }, missing);
  expect_file_error([&] { write_ledger_xlsx(report(), dir / "папка.xlsx"); }, dir / "папка.xlsx");
  expect_file_error([&] { write_ledger_csv(report(), dir / "папка.csv"); }, dir / "папка.csv");

  // A text longer than a cell can hold fails while the workbook is made.
  EXPECT_THROW(write_ledger_xlsx(report(std::string(40000, 'x')), dir / "стара.xlsx"), ExportError);
  EXPECT_EQ(bytes_of(dir / "стара.xlsx"), "стара книга");
  EXPECT_EQ(names_in(dir.path()), before);
}

// Regression: a workbook that fails half-way through its file (a full disk)
// was reported as a failure to make the workbook, not as the file error.
TEST(LedgerExport, AWorkbookThatFailsHalfWayIsAFileErrorAndKeepsTheEarlierFile) {
  testing::TempDir dir;
  const fs::path xlsx = dir / utf8_path("книга.xlsx");
  std::ofstream(xlsx) << "стара книга";
  LedgerReport big = report();
  for (int i = 2; i <= 3000; ++i) {
    LedgerRow row = big.ledger.front();
    row.id = i;
    row.number = std::to_string(i) + "/2025";
    row.customer_name = "Купувач " + std::to_string(i * 7919);
    big.ledger.push_back(row);
  }
  std::error_code error;
  {
    const testing::FileSizeLimit limit(4096);
    if (!limit.active()) GTEST_SKIP() << "this system cannot limit the size of a file";
    try {
      write_ledger_xlsx(big, xlsx);
      ADD_FAILURE() << "no failure";
    } catch (const fs::filesystem_error& e) {
      EXPECT_EQ(e.path1(), xlsx);
      error = e.code();
    }
  }
  EXPECT_EQ(error, std::make_error_code(std::errc::file_too_large));
  EXPECT_EQ(bytes_of(xlsx), "стара книга");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"книга.xlsx"});
}

TEST(LedgerColumns, PutTheRatesBetweenTheBuyerAndTheSums) {
  std::vector<std::string> headings;
  for (const LedgerColumn& c : ledger_columns({"5", "18"}, false)) headings.push_back(c.heading);
  EXPECT_EQ(headings, (std::vector<std::string>{"Број", "Датум", "Купувач", "ЕДБ", "Основа 5%",
                                                "ДДВ 5%", "Основа 18%", "ДДВ 18%", "Вкупно без ДДВ",
                                                "Вкупно ДДВ", "Вкупно"}));
}

// A book with a credit note names each row's kind and the invoice it refers
// to, and adds the note's negative amounts into the totals.
TEST(LedgerColumns, ABookWithNotesCarriesTheKindAndTheReference) {
  LedgerReport book = report();
  LedgerRow note = book.ledger[0];
  note.id = 2;
  note.kind = DocumentKind::credit_note;
  note.reference = "001/2025";
  note.number = "КО-001/2025";
  note.by_rate = {{"18", parse_decimal("-40.00"), parse_decimal("-7.20")}};
  note.subtotal = parse_decimal("-40.00");
  note.vat_total = parse_decimal("-7.20");
  note.grand_total = parse_decimal("-47.20");
  EXPECT_FALSE(shows_kinds(book.ledger)) << "a book of invoices alone keeps its columns";
  book.ledger.push_back(note);
  ASSERT_TRUE(shows_kinds(book.ledger));
  const std::string csv = ledger_csv(book);
  std::vector<std::string> lines;
  std::istringstream in(csv.substr(3));
  for (std::string line; std::getline(in, line);) lines.push_back(line.substr(0, line.size() - 1));
  ASSERT_EQ(lines.size(), 3u) << csv;
  EXPECT_EQ(lines[0],
            "Број,Вид,Кон фактура,Датум,Рок на плаќање,Купувач,ЕДБ,Основа 18%,ДДВ 18%,"
            "Вкупно без ДДВ,Вкупно ДДВ,Вкупно");
  // A number a spreadsheet would read as a date or a fraction is kept a text.
  EXPECT_EQ(lines[1].substr(0, lines[1].find(",2025-03-05")), "\"'001/2025\",Фактура,");
  EXPECT_EQ(lines[2].substr(0, lines[2].find(",2025-03-05")),
            "КО-001/2025,Книжно одобрение,\"'001/2025\"");
  EXPECT_NE(lines[2].find(",-40.00,-7.20,-40.00,-7.20,-47.20"), std::string::npos) << lines[2];
  const std::vector<LedgerColumn> columns = ledger_columns({"18"}, true, true);
  EXPECT_EQ(ledger_total(book.ledger, columns.back()), parse_decimal("70.80"));
}

// A correction is an invoice, yet a book holding one names the kinds: its
// row, of what it changes, reads as a correction of the invoice it replaces.
TEST(LedgerColumns, ABookWithACorrectionNamesItAndTheInvoiceItReplaces) {
  LedgerReport book = report();
  LedgerRow correction = book.ledger[0];
  correction.id = 2;
  correction.number = "002/2025";
  correction.reference = "001/2025";
  correction.correction = true;
  correction.by_rate = {{"18", parse_decimal("-20.00"), parse_decimal("-3.60")}};
  correction.subtotal = parse_decimal("-20.00");
  correction.vat_total = parse_decimal("-3.60");
  correction.grand_total = parse_decimal("-23.60");
  book.ledger.push_back(correction);
  ASSERT_TRUE(shows_kinds(book.ledger));
  const std::string csv = ledger_csv(book);
  EXPECT_NE(csv.find("\"'002/2025\",Корекција,\"'001/2025\",2025-03-05"), std::string::npos) << csv;
  EXPECT_NE(csv.find(",-20.00,-3.60,-20.00,-3.60,-23.60"), std::string::npos) << csv;
}

}  // namespace
}  // namespace fakturi
