// Starting over a folder or file the store cannot use: the start-up fails with
// DatabaseError, whose start-up text names the file and the reason, and the
// file is left exactly as it was; or the start-up works as the store says.
#include "tests/reliability/window_fixture.h"
#include "ui/startup_error.h"

#include <sqlite3.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fakturi::testing {
namespace {

namespace fs = std::filesystem;

struct BadStart {
  const char* name;
  // Prepares the program folder and returns it; the database is fakturi.db in it.
  std::function<fs::path(const fs::path& parent)> make;
};

fs::path folder_with(const fs::path& parent,
                     const std::function<void(const fs::path& db)>& make_db) {
  const fs::path folder = parent / "програма";
  fs::create_directories(folder);
  make_db(folder / "fakturi.db");
  return folder;
}

const std::vector<BadStart> REFUSED = {
    {"missing folder", [](const fs::path& parent) { return parent / "нема"; }},
    {"file that is no database",
     [](const fs::path& parent) {
       return folder_with(parent,
                          [](const fs::path& db) { write_file(db, std::string(4096, 'x')); });
     }},
    {"short text file",
     [](const fs::path& parent) {
       return folder_with(parent, [](const fs::path& db) { write_file(db, "фактури\n"); });
     }},
    {"folder where the file should be",
     [](const fs::path& parent) {
       return folder_with(parent,
                          [](const fs::path& db) { fs::create_directories(db / "inside"); });
     }},
    {"tables with other columns",
     [](const fs::path& parent) {
       return folder_with(parent, [](const fs::path& db) {
         run_sql(db,
                 "CREATE TABLE settings (name TEXT, content TEXT);"
                 "CREATE TABLE invoices (id INTEGER PRIMARY KEY, title TEXT);"
                 "CREATE TABLE invoice_items (id INTEGER PRIMARY KEY, what TEXT);"
                 "INSERT INTO invoices (title) VALUES ('стара');");
       });
     }},
    {"database cut short",
     [](const fs::path& parent) {
       return folder_with(parent, [](const fs::path& db) {
         {
           Database store(db);
           for (int i = 0; i < 40; ++i) {
             const Pattern p{std::to_string(i) + "/2025", 1, 30};
             store.save_invoice(pattern_fields(p), pattern_items(p));
           }
         }
         fs::resize_file(db, 4096);  // the schema page alone
       });
     }},
};

// The file's bytes, or none when there is no regular file.
std::optional<std::string> content_of(const fs::path& path) {
  if (!fs::is_regular_file(path)) return std::nullopt;
  return read_file(path);
}

class StartupFaults : public ::testing::Test {
 protected:
  std::unique_ptr<App> start(const fs::path& folder) {
    return std::make_unique<App>(
        Services{folder, folder / "fakturi.db", &boxes, &desktop, &keyboard});
  }

  TempDir dir;
  FakeMessageBoxes boxes;
  FakeDesktop desktop;
  FakeKeyboard keyboard;
};

TEST_F(StartupFaults, AnUnusableFileFailsWithItsNameAndReasonAndIsLeftAsItWas) {
  for (const BadStart& bad : REFUSED) {
    SCOPED_TRACE(bad.name);
    TempDir parent;
    const fs::path folder = bad.make(parent.path());
    const fs::path db = folder / "fakturi.db";
    const auto content = content_of(db);
    const auto entries = entries_below(parent.path());
    try {
      start(folder);
      ADD_FAILURE() << "the window opened";
    } catch (const DatabaseError& e) {
      const std::string text = startup_error_text(folder, db, e).toStdString();
      EXPECT_STRNE(e.what(), "");
      EXPECT_NE(text.find(path_utf8(db)), std::string::npos) << text;
      EXPECT_NE(text.find(e.what()), std::string::npos) << text;
    } catch (const std::exception& e) {
      ADD_FAILURE() << "failed with something other than DatabaseError: " << e.what();
    }
    EXPECT_EQ(content_of(db), content) << "the file was changed";
    EXPECT_EQ(entries_below(parent.path()), entries) << "files were created or removed";
    EXPECT_TRUE(boxes.shown.empty());
  }
}

TEST_F(StartupFaults, AZeroLengthFileBecomesTheDatabase) {
  const fs::path db = dir / "fakturi.db";
  write_file(db, "");
  const auto app = start(dir.path());
  const Snapshot file = read_snapshot(db);
  EXPECT_EQ(file.integrity, "ok");
  EXPECT_TRUE(file.invoices.empty());
  EXPECT_TRUE(WindowDriver(*app, boxes).text("number").startsWith(QStringLiteral("001/")));
  EXPECT_TRUE(boxes.shown.empty());
  // The new database takes invoices.
  const Pattern p{"001/2025", 1, 2};
  Database(db).save_invoice(pattern_fields(p), pattern_items(p));
  EXPECT_EQ(read_snapshot(db).invoices.size(), 1u);
}

}  // namespace
}  // namespace fakturi::testing
