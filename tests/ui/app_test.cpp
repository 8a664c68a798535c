#include "tests/support/fakes.h"
#include "ui/startup_error.h"

#include <QTabWidget>

#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace fakturi::testing {
namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> table_names(const std::filesystem::path& db) {
  sqlite3* connection = nullptr;
  std::vector<std::string> names;
  if (sqlite3_open_v2(db.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(connection,
                       "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                       "'sqlite_%' ORDER BY rowid",
                       -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW) {
      names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(connection);
  return names;
}

TEST_F(AppTest, OpensWithTitleSizeAndTheThreeTabs) {
  EXPECT_EQ(app->windowTitle(), QStringLiteral("Tovel фактури"));
  EXPECT_EQ(app->size(), QSize(1180, 760));
  EXPECT_EQ(app->minimumSize(), QSize(980, 650));
  ASSERT_EQ(app->tabs->count(), 3);
  EXPECT_EQ(app->tabs->tabText(0), QStringLiteral("  Нова фактура  "));
  EXPECT_EQ(app->tabs->tabText(1), QStringLiteral("  Издадени фактури  "));
  EXPECT_EQ(app->tabs->tabText(2), QStringLiteral("  Моја фирма  "));
  EXPECT_EQ(app->tabs->currentWidget(), app->new_tab);
  EXPECT_FALSE(app->editing_id.has_value());
  EXPECT_FALSE(app->keyboard_before_mk.has_value());
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(AppTest, FirstStartCreatesTheDatabaseWithItsTables) {
  EXPECT_EQ(table_names(dir / "fakturi.db"),
            (std::vector<std::string>{"settings", "invoices", "invoice_items", "payments"}));
}

TEST_F(AppTest, AFailureAHandlerDoesNotCatchIsShownAndTheWindowGoesOn) {
  app->run_guarded([] { throw std::runtime_error("нешто не успеа"); });
  ASSERT_EQ(box_lines(), (std::vector<std::string>{"error|Грешка|нешто не успеа"}));
  // The window still works: the next handler runs normally.
  bool ran = false;
  app->run_guarded([&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_EQ(boxes.shown.size(), 1u);
}

// A start-up over a file that is no database must fail clearly and leave the
// file exactly as it was.
TEST(AppStartup, AFileThatIsNoDatabaseFailsAndIsLeftUntouched) {
  TempDir dir;
  const auto db = dir / "fakturi.db";
  const std::string content(4096, 'x');
  std::ofstream(db, std::ios::binary) << content;
  FakeMessageBoxes boxes;
  FakeDesktop desktop;
  FakeKeyboard keyboard;
  try {
    App app(Services{dir.path(), db, &boxes, &desktop, &keyboard});
    FAIL() << "the window opened over a file that is no database";
  } catch (const DatabaseError& e) {
    const QString text = startup_error_text(dir.path(), db, e);
    EXPECT_TRUE(text.contains(QString::fromStdString(db.string()))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8(e.what()))) << text.toStdString();
  }
  EXPECT_EQ(read_file(db), content);
}

TEST(AppStartup, AMissingFolderFailsWithoutCreatingIt) {
  TempDir dir;
  const auto folder = dir / "нема";
  FakeMessageBoxes boxes;
  FakeDesktop desktop;
  FakeKeyboard keyboard;
  EXPECT_THROW(App(Services{folder, folder / "fakturi.db", &boxes, &desktop, &keyboard}),
               DatabaseError);
  EXPECT_FALSE(std::filesystem::exists(folder));
}

}  // namespace
}  // namespace fakturi::testing
