// A disk that fills up in the middle of a save: the save fails with
// DatabaseError, the file stays whole with every invoice saved before, and
// once there is room again the same file takes new invoices.
#include "core/database.h"
#include "tests/reliability/child_process.h"
#include "tests/reliability/invoice_pattern.h"
#include "tests/reliability/store_report.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace fakturi::testing {
namespace {

TEST(FullDisk, ASaveThatDoesNotFitFailsAndLeavesTheFileWhole) {
  TempDir dir;
  const auto db = dir / "fakturi.db";
  const Pattern first{"001/2025", 1, 5};
  Database(db).save_invoice(pattern_fields(first), pattern_items(first));
  const auto room = std::filesystem::file_size(db) + 256 * 1024;

  ChildProcess filler(STORE_TOOL, {"fill-disk", db.string(), std::to_string(room)});
  const std::string output = filler.read_all();
  ASSERT_EQ(describe_status(filler.wait()), "exited with 0") << output;
  std::set<std::string> saved{first.number};
  std::string failure;
  for (const ReportLine& report : parse_reports(output)) {
    if (report.kind == Report::saved) saved.insert(report.pattern.number);
    if (report.kind == Report::failed) failure = report.text;
  }
  EXPECT_NE(failure, "") << "the store never reported the full disk:\n" << output;
  EXPECT_GE(saved.size(), 2u) << "not even one invoice fitted before the disk was full";

  const Snapshot file = read_snapshot(db);
  ASSERT_EQ(file.integrity, "ok");
  EXPECT_EQ(file.foreign_key_faults, 0);
  std::set<std::string> stored;
  for (const auto& [id, invoice] : file.invoices) {
    EXPECT_EQ(check_invoice(invoice), "");
    stored.insert(invoice.number);
  }
  EXPECT_EQ(stored, saved) << "the failed save left something behind, or a saved invoice is gone";

  const Pattern later{"999/2025", 1, 5};
  EXPECT_NO_THROW(Database(db).save_invoice(pattern_fields(later), pattern_items(later)));
}

}  // namespace
}  // namespace fakturi::testing
