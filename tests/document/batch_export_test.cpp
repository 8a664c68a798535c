// Every PDF of a list of invoices at once: names, content, progress, a
// cancelled batch and a batch in which some invoices fail.
#include "document/batch_export.h"

#include "core/company.h"
#include "core/paths.h"
#include "document/export.h"
#include "platform/fonts.h"
#include "tests/document/pdf_reader.h"
#include "tests/support/temp_dir.h"
#include "tests/support/windir.h"
#include "workflows/pdf_export.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fakturi {
namespace {

namespace fs = std::filesystem;

std::string bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void exec(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path_utf8(file).c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  sqlite3_close(db);
}

class BatchExportTest : public ::testing::Test {
 protected:
  BatchExportTest() {
    testing::make_windir(dir.path());
    db.save_settings({{"company_name", "Товел ДООЕЛ"}});
  }

  // Saves an invoice numbered `number` and lists it for the batch.
  void add(const std::string& number) {
    const InvoiceFields fields{number,  "2025-03-05", "2025-03-20", "Купувач " + number,
                               "",      "",           "",           "100.00",
                               "18.00", "118.00"};
    const ItemValues item{"Ставка", "пар.", "1", "100.00", "18", "100.00", "18.00", "118.00"};
    invoices.push_back({db.save_invoice(fields, {item}), number});
  }

  // The names in the PDF folder.
  std::set<std::string> files() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      names.insert(path_utf8(entry.path().filename()));
    }
    return names;
  }

  // The invoice number a written PDF shows in its title.
  static std::string title_of(const fs::path& pdf) {
    const testing::PdfReader reader(pdf);
    return reader.text_in(0, {14, 21, 196, 31});
  }

  testing::TempDir dir;
  std::unique_ptr<Store> store = open_store(path_utf8(dir / "fakturi.db"));
  Store& db = *store;
  fs::path folder = dir / utf8_path("PDF фактури");
  std::vector<BatchInvoice> invoices;
};

TEST_F(BatchExportTest, WritesEveryPdfOnSeveralThreadsUnderItsOwnName) {
  for (int i = 1; i <= 12; ++i) {
    char number[16];
    std::snprintf(number, sizeof number, "%03d/2025", i);
    add(number);
  }
  std::vector<std::size_t> progress;
  BatchOptions options;
  options.threads = 4;
  options.progress = [&](std::size_t done, std::size_t total) {
    EXPECT_EQ(total, 12u);
    progress.push_back(done);
  };
  const BatchResult result = export_pdfs(db, invoices, folder, options);

  EXPECT_EQ(result.total, 12u);
  EXPECT_EQ(result.written, 12u);
  EXPECT_TRUE(result.failures.empty());
  EXPECT_FALSE(result.cancelled);
  EXPECT_EQ(progress, (std::vector<std::size_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  std::set<std::string> expected;
  for (const BatchInvoice& invoice : invoices) {
    InvoiceRow row;
    row.id = invoice.id;
    row.number = invoice.number;
    const std::string name = invoice_file_name(row);
    expected.insert(name);
    // Each file holds its own invoice, whichever thread drew it.
    EXPECT_EQ(title_of(folder / utf8_path(name)), "ФАКТУРА бр. " + invoice.number);
  }
  EXPECT_EQ(files(), expected);
}

// Cancelled part way: every file in the folder is whole and counted, the
// invoices not reached keep their earlier files, and no temporary file stays.
TEST_F(BatchExportTest, ACancelledBatchKeepsTheFinishedFilesAndNothingElse) {
  for (int i = 1; i <= 16; ++i) add("Ф" + std::to_string(i));
  fs::create_directories(folder);
  std::ofstream(folder / utf8_path("Фактура Ф16.pdf")) << "earlier export";

  std::atomic<bool> cancel{false};
  BatchOptions options;
  options.threads = 2;
  options.cancel = &cancel;
  options.progress = [&](std::size_t done, std::size_t) {
    if (done == 3) {
      cancel = true;
      // The other thread is drawing meanwhile and finds the batch cancelled.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  };
  const BatchResult result = export_pdfs(db, invoices, folder, options);

  EXPECT_TRUE(result.cancelled);
  EXPECT_TRUE(result.failures.empty());
  EXPECT_GE(result.written, 3u);
  EXPECT_LE(result.written, 4u);
  const std::set<std::string> names = files();
  EXPECT_EQ(names.size(), result.written + 1);
  EXPECT_EQ(bytes_of(folder / utf8_path("Фактура Ф16.pdf")), "earlier export");
  for (const std::string& name : names) {
    if (name == "Фактура Ф16.pdf") continue;
    const std::string number = name.substr(std::string("Фактура ").size(), name.size() - 19);
    EXPECT_EQ(title_of(folder / utf8_path(name)), "ФАКТУРА бр. " + number) << name;
  }
}

TEST_F(BatchExportTest, AFailingBatchReportsEachFailureAndWritesTheRest) {
  add("001/2025");
  add("002/2025");  // a folder stands where its file would go
  add("003/2025");  // deleted after it was listed
  add("004/2025");  // a stored amount that is no number
  add("1/2");
  add("1:2");  // the same file name as 1/2
  add("007/2025");
  fs::create_directories(folder / utf8_path("Фактура 002-2025.pdf"));
  db.delete_invoice(invoices[2].id);
  exec(dir / "fakturi.db", "UPDATE invoice_items SET base = 'abc' WHERE invoice_id = " +
                               std::to_string(invoices[3].id));

  BatchOptions options;
  options.threads = 3;
  const BatchResult result = export_pdfs(db, invoices, folder, options);

  EXPECT_EQ(result.total, 7u);
  EXPECT_EQ(result.written, 3u);
  EXPECT_FALSE(result.cancelled);
  ASSERT_EQ(result.failures.size(), 4u);
  const fs::path blocked = folder / utf8_path("Фактура 002-2025.pdf");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"002/2025",
       "Не може да се запише во " + path_utf8(blocked) + " (патеката е папка, а не датотека)."},
      {"003/2025", "Фактурата повеќе не постои во базата."},
      {"004/2025", "Фактурата има износ или стапка што не е број."},
      {"1:2", "Истиот назив на датотека го има и фактурата 1/2."},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(result.failures[i].number, expected[i].first);
    EXPECT_EQ(result.failures[i].reason, expected[i].second);
  }
  EXPECT_EQ(files(), (std::set<std::string>{"Фактура 001-2025.pdf", "Фактура 002-2025.pdf",
                                            "Фактура 1-2.pdf", "Фактура 007-2025.pdf"}));
  EXPECT_TRUE(fs::is_directory(blocked));
  EXPECT_TRUE(fs::is_empty(blocked));
  EXPECT_EQ(title_of(folder / utf8_path("Фактура 1-2.pdf")), "ФАКТУРА бр. 1/2");
}

// Regression: numbers that differ only in letter case give one file on
// Windows, where the later PDF replaced the earlier and both counted as written.
TEST_F(BatchExportTest, NamesThatDifferOnlyInLetterCaseClash) {
  add("ФА-1/2025");
  add("фа-1/2025");
  add("Inv-2");
  add("INV-2");
  const BatchResult result = export_pdfs(db, invoices, folder);

  EXPECT_EQ(result.written, 2u);
  ASSERT_EQ(result.failures.size(), 2u);
  EXPECT_EQ(result.failures[0].number, "фа-1/2025");
  EXPECT_EQ(result.failures[0].reason, "Истиот назив на датотека го има и фактурата ФА-1/2025.");
  EXPECT_EQ(result.failures[1].number, "INV-2");
  EXPECT_EQ(result.failures[1].reason, "Истиот назив на датотека го има и фактурата Inv-2.");
  EXPECT_EQ(files(), (std::set<std::string>{"Фактура ФА-1-2025.pdf", "Фактура Inv-2.pdf"}));
}

// The PDF bytes without what two exports made in different seconds differ
// in: the creation date, and the file identifier made from the bytes with it.
std::string undated(const std::string& pdf) {
  static const std::regex DATES(R"(/CreationDate\([^)]*\)/ModDate\([^)]*\))");
  static const std::regex IDENTIFIER(R"(/ID\[<[0-9a-f]+><[0-9a-f]+>\])");
  return std::regex_replace(std::regex_replace(pdf, DATES, "/Dates"), IDENTIFIER, "/ID");
}

// The batch reads each page its own way (one connection per thread, the
// logos and the tax authority's answers once): every PDF it writes must be
// the single export's, for each way an invoice's page is put together.
TEST_F(BatchExportTest, EachPdfIsTheSingleExportByteForByte) {
  const fs::path images = FAKTURI_TEST_IMAGES;
  CompanyDetails today{"Товел ДООЕЛ", "ул. Илинденска 5, Скопје", "4030000000000", "02 000 000"};
  today.place = "Скопје";
  today.logo = db.save_logo(bytes_of(images / "logo.png"));
  db.save_settings(company_settings(today));

  // Saved without its seller: today's details and logo.
  add("001/2026");
  // With its issue details and a seller of its own with another logo.
  CompanyDetails seller = today;
  seller.name = "Товел Стар ДООЕЛ";
  seller.logo = db.save_logo(bytes_of(images / "logo.jpg"));
  const InvoiceFields fields{"002/2026", "2026-03-05", "2026-03-20", "Купувач",
                             "",         "",           "",           "200.00",
                             "36.00",    "236.00"};
  const ItemValues item{"Ставка", "пар.", "2", "100.00", "18", "200.00", "36.00", "236.00"};
  const std::int64_t issued = db.save_invoice(fields, {item}, {"2026-03-04", ""}, seller);
  invoices.push_back({issued, "002/2026"});
  // A credit note, whose page names the invoice it lowers.
  InvoiceFields note{"КО-001/2026", "2026-03-10", "", "Купувач", "", "", "", "-100.00",
                     "-18.00",      "-118.00"};
  note.kind = DocumentKind::credit_note;
  note.refers_to = issued;
  note.reason_code = "C03";
  note.reason = "Вратена стока";
  const ItemValues returned{"Ставка", "пар.", "-1", "100.00", "18", "-100.00", "-18.00", "-118.00"};
  invoices.push_back({db.save_invoice(note, {returned}, {"", ""}, seller), "КО-001/2026"});
  // Sent to the tax authority: its EUID and QR code at the foot.
  add("003/2026");
  db.save_efaktura_record({invoices.back().id, "MK-EUID-0001", "https://e-faktura.example/q/1",
                           "2026-03-06 10:00:00", "", "", ""});

  BatchOptions options;
  options.threads = 3;
  const BatchResult result = export_pdfs(db, invoices, folder, options);
  ASSERT_EQ(result.written, invoices.size());

  for (const BatchInvoice& invoice : invoices) {
    const std::optional<PdfSource> source = read_pdf_source(db, invoice.id);
    ASSERT_TRUE(source);
    const fs::path single = write_pdf(*source, dir / "single");
    const std::string batch = bytes_of(folder / single.filename());
    ASSERT_FALSE(batch.empty()) << invoice.number;
    EXPECT_EQ(undated(batch), undated(bytes_of(single))) << invoice.number;
  }
}

TEST_F(BatchExportTest, WithoutFontsNothingIsWrittenAndNoFolderMade) {
  add("001/2025");
  fs::remove_all(dir / "windows" / "Fonts");
  EXPECT_THROW(export_pdfs(db, invoices, folder), FontNotFound);
  EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
}  // namespace fakturi
