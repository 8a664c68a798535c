// The move of a book of a real size: the benchmarks' sample of 100 000
// invoices with their items and payments, made in a file as the program
// writes it, moved onto the test server and compared with the file there,
// by the server's own counting and row for row through both stores.
#include "bench/sample_data.h"
#include "core/amounts.h"
#include "core/server.h"
#include "core/store.h"

#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace fakturi {
namespace {

using testing::TempDir;
using testing::TestDatabase;

constexpr int SAMPLE_INVOICES = 100000;

// A temporary folder on a memory file system where there is one: the file
// store syncs every one of the sample's hundred thousand commits.
class SampleFolder {
 public:
  SampleFolder() {
    if (!std::filesystem::is_directory("/dev/shm")) return;
    std::string name = "/dev/shm/fakturi-move-XXXXXX";
    if (mkdtemp(name.data()) != nullptr) path_ = name;
  }
  ~SampleFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  std::filesystem::path file() const {
    return (path_.empty() ? fallback_.path() : path_) / "fakturi.db";
  }

 private:
  std::filesystem::path path_;
  TempDir fallback_;
};

// `text`, a sum the server gave, as an exact sum of the store's is written.
std::string exact_sum(const std::string& text) {
  const std::optional<Decimal> value = stored_amount(text);
  return value ? value->to_string() : "not a number: " + text;
}

// A line per listed invoice with what the list shows of it, paid sums included.
std::vector<std::string> listed(Store& store) {
  std::vector<std::string> lines;
  const InvoiceList list = store.list_invoices_with_payments("", false, "2026-12-21");
  for (const InvoiceListRow& r : list.rows) {
    std::string line = std::to_string(r.id) + "|";
    for (const std::string_view text : {r.number, r.issue_date, r.due_date, r.customer_name,
                                        r.subtotal, r.vat_total, r.grand_total, r.last_paid_on}) {
      line.append(text).append("|");
    }
    line += (r.paid ? r.paid->to_string() : "?") + "|" + r.expected.to_string();
    lines.push_back(std::move(line));
  }
  return lines;
}

TEST(ServerMoveSample, TheHundredThousandInvoiceSampleArrivesWithEqualCountsAndSums) {
  SampleFolder folder;
  std::int64_t items = 0, payments = 0;
  {
    std::unique_ptr<Store> file = open_store(folder.file().string());
    items = bench::fill(*file, SAMPLE_INVOICES);
    payments = bench::record_payments(*file);
  }
  ASSERT_GT(payments, 0);

  TestDatabase db;
  const BookCounts moved = move_book_to_server(folder.file(), db.uri(), db.password());
  EXPECT_EQ(moved, count_file_book(folder.file()));
  EXPECT_EQ(moved.rows.at("invoices"), SAMPLE_INVOICES);
  EXPECT_EQ(moved.rows.at("invoice_items"), items);
  EXPECT_EQ(moved.rows.at("payments"), payments);

  // The server's own count and numeric sums of what it now holds.
  struct Column {
    const char* table;
    const char* column;
  };
  for (const Column c : {Column{"invoices", "subtotal"}, Column{"invoices", "vat_total"},
                         Column{"invoices", "grand_total"}, Column{"invoice_items", "quantity"},
                         Column{"invoice_items", "base"}, Column{"invoice_items", "vat_amount"},
                         Column{"invoice_items", "total"}, Column{"payments", "amount"}}) {
    const std::string name = std::string(c.table) + "." + c.column;
    SCOPED_TRACE(name);
    const std::vector<std::string> row = db.run(std::string("SELECT count(*), sum(") + c.column +
                                                "::numeric) FROM " + c.table);
    ASSERT_EQ(row.size(), 1u);
    const std::string count = row[0].substr(0, row[0].find('|'));
    EXPECT_EQ(count, std::to_string(moved.rows.at(c.table)));
    EXPECT_EQ(exact_sum(row[0].substr(row[0].find('|') + 1)), moved.sums.at(name));
  }

  // Row for row, as the list shows them, and the numbering goes on alike.
  std::unique_ptr<Store> file = open_store(folder.file().string());
  std::unique_ptr<Store> server = open_store(db.uri(), db.password());
  const std::vector<std::string> on_file = listed(*file);
  ASSERT_EQ(on_file.size(), static_cast<std::size_t>(SAMPLE_INVOICES));
  const std::vector<std::string> on_server = listed(*server);
  ASSERT_EQ(on_server.size(), on_file.size());
  for (std::size_t i = 0; i < on_file.size(); ++i) {
    ASSERT_EQ(on_server[i], on_file[i]) << "row " << i << " of the list";
  }
  EXPECT_EQ(server->next_number(2025), file->next_number(2025));
}

}  // namespace
}  // namespace fakturi
