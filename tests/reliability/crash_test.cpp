// A copy of the program killed in the middle of saving must leave a file that
// a new start reads whole: every invoice with exactly its items and sums, no
// committed save lost, and ids that never come back.
#include "tests/reliability/child_process.h"
#include "tests/reliability/invoice_pattern.h"
#include "tests/reliability/store_report.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <csignal>

namespace fakturi::testing {
namespace {

using namespace std::chrono_literals;

// What the writers reported, over all rounds: the invoices that must be in the
// file, and those whose correction or deletion may or may not have happened.
struct Expected {
  std::map<std::int64_t, Pattern> committed;
  std::map<std::int64_t, Pattern> pending_update;
  std::set<std::int64_t> pending_delete;
  std::int64_t last_saved_id = 0;
};

TEST(CrashDuringSave, EveryKillLeavesAWholeFileWithEveryCommittedInvoice) {
  TempDir dir;
  const auto db = dir / "fakturi.db";
  std::mt19937 random(std::random_device{}());
  const unsigned seed = random();
  SCOPED_TRACE("seed " + std::to_string(seed));
  random.seed(seed);

  Expected expected;
  std::int64_t highest_id_seen = 0;  // over the file and the reports of earlier rounds
  int saves = 0;
  int kills_inside_a_transaction = 0;
  const int ROUNDS = 20;
  for (int round = 0; round < ROUNDS; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ChildProcess writer(STORE_TOOL, {"crash-writer", db.string(), "K" + std::to_string(round),
                                     std::to_string(random())});
    // Kill at a random moment: most rounds inside a save, a few before the
    // store has opened the file. A commit syncs the disk a few times, so on
    // a slow disk a round sees only a handful of saves.
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + random() % 900));
    writer.kill();
    const int status = writer.wait();
    const std::string output = writer.read_all();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the writer stopped by itself: " << describe_status(status) << "\n"
        << output;
    std::error_code ignored;
    if (std::filesystem::file_size(dir / "fakturi.db-journal", ignored) > 0 ||
        std::filesystem::file_size(dir / "fakturi.db-wal", ignored) > 0) {
      ++kills_inside_a_transaction;
    }

    std::int64_t previous_id = highest_id_seen;
    std::vector<std::string> unknown;
    for (const ReportLine& event : parse_reports(output, &unknown)) {
      switch (event.kind) {
        case Report::saved:
          ASSERT_GT(event.id, previous_id) << "an id was given out again: " << format_report(event);
          previous_id = event.id;
          expected.committed[event.id] = event.pattern;
          ++saves;
          break;
        case Report::updating:
          expected.pending_update[event.id] = event.pattern;
          break;
        case Report::updated:
          expected.committed[event.id] = event.pattern;
          expected.pending_update.erase(event.id);
          break;
        case Report::deleting:
          expected.pending_delete.insert(event.id);
          break;
        case Report::deleted:
          expected.committed.erase(event.id);
          expected.pending_delete.erase(event.id);
          break;
        case Report::ready:
          break;
        default:
          FAIL() << "unexpected report: " << format_report(event);
      }
    }
    ASSERT_TRUE(unknown.empty()) << "unexpected output: " << unknown.front();

    const Snapshot file = read_snapshot(db);
    if (!file.exists) continue;
    ASSERT_EQ(file.integrity, "ok");
    ASSERT_EQ(file.foreign_key_faults, 0) << "items without their invoice";
    for (const auto& [id, invoice] : file.invoices) {
      ASSERT_EQ(check_invoice(invoice), "");
      if (id > highest_id_seen) continue;  // saved in this round
      const auto pattern = pattern_of(invoice);
      const auto committed = expected.committed.find(id);
      const auto pending = expected.pending_update.find(id);
      const bool as_committed = committed != expected.committed.end() &&
                                committed->second.generation == pattern->generation;
      const bool as_pending = pending != expected.pending_update.end() &&
                              pending->second.generation == pattern->generation;
      EXPECT_TRUE(as_committed || as_pending || expected.pending_delete.count(id) > 0)
          << "invoice " << id << " " << invoice.number << " has generation " << pattern->generation
          << ", which no completed or interrupted correction wrote";
    }
    for (const auto& [id, pattern] : expected.committed) {
      EXPECT_TRUE(file.invoices.count(id) > 0 || expected.pending_delete.count(id) > 0)
          << "invoice " << id << " " << pattern.number << " was saved and is gone";
    }
    // An invoice whose correction was interrupted now has one of its two
    // contents; it is what the file says from here on.
    for (const auto& [id, pattern] : expected.pending_update) {
      if (auto found = file.invoices.find(id); found != file.invoices.end()) {
        expected.committed[id] = *pattern_of(found->second);
      }
    }
    expected.pending_update.clear();
    for (const std::int64_t id : expected.pending_delete) {
      if (file.invoices.count(id) == 0) expected.committed.erase(id);
    }
    expected.pending_delete.clear();
    // Invoices committed just before the kill, before their report: the file
    // now holds them, and the next round must not reuse their ids either.
    for (const auto& [id, invoice] : file.invoices) {
      if (id > highest_id_seen && expected.committed.count(id) == 0) {
        expected.committed[id] = *pattern_of(invoice);
      }
      highest_id_seen = std::max(highest_id_seen, id);
    }
    highest_id_seen = std::max(highest_id_seen, previous_id);
  }
  std::cout << saves << " saves reported over " << ROUNDS << " rounds; "
            << kills_inside_a_transaction << " kills left a journal behind\n";
  EXPECT_GE(saves, 5) << "the writer hardly saved anything before it was killed";
  EXPECT_GE(kills_inside_a_transaction, 1) << "no kill landed inside a write";
}

}  // namespace
}  // namespace fakturi::testing
