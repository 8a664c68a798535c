// A store that fails while the window runs, and PDF exports that cannot be
// written: each refused action shows an error box, changes nothing in the
// file, keeps the form as typed and leaves no temporary file behind.
#include "document/export.h"
#include "platform/fonts.h"
#include "tests/reliability/child_process.h"
#include "tests/reliability/store_report.h"
#include "tests/reliability/window_fixture.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace fakturi::testing {
namespace {

using namespace std::chrono_literals;

class WindowFaults : public WindowFixture {};

// The only test that waits out the busy timeout in the window.
TEST_F(WindowFaults, SavingWhileAnotherCopyHoldsTheLockShowsAnErrorAndKeepsTheForm) {
  fill_form();
  const FormSnapshot before = window->snapshot();
  ChildProcess holder(STORE_TOOL, {"hold-lock", db_path().string(), "20000"});
  const std::optional<ReportLine> locked = read_report(holder, 10s);
  ASSERT_TRUE(locked && locked->kind == Report::locked);
  const auto start = std::chrono::steady_clock::now();
  window->press("Зачувај");
  EXPECT_GE(std::chrono::steady_clock::now() - start, 4500ms)
      << "the save did not wait for the lock";
  const auto shown = box_lines();
  ASSERT_EQ(shown.size(), 1u) << ::testing::PrintToString(shown);
  EXPECT_TRUE(is_error_box(shown[0])) << shown[0];
  EXPECT_EQ(window->snapshot(), before);
  holder.kill();
  holder.wait();
  EXPECT_TRUE(read_snapshot(db_path()).invoices.empty()) << "the refused save stored an invoice";
}

using StoreReplaced = WindowFixture;

// The writes of the window, each on a file that is no longer a database.
TEST_F(StoreReplaced, EveryWriteOnAFileThatIsNoDatabaseShowsAnErrorAndLeavesTheFileAsItWas) {
  store_invoice();
  fill_form();
  window->type("company_name", "Товел ДООЕЛ");
  const FormSnapshot before = window->snapshot();
  const std::string garbage(8192, 'x');
  write_file(db_path(), garbage);

  const std::vector<Write> writes = {
      {"save", [&] { window->press("Зачувај"); }},
      {"save and open PDF", [&] { window->press("Зачувај и отвори PDF"); }},
      {"delete",
       [&] {
         window->select_invoices({0});
         window->answer(true);
         window->press("Избриши избрана");
       }},
      {"company details", [&] { window->press("Зачувај податоци"); }},
  };
  expect_every_write_refused(writes, [&] {
    EXPECT_EQ(read_file(db_path()), garbage) << "the store wrote into a file that is no database";
    EXPECT_EQ(window->snapshot(), before);
    EXPECT_EQ(window->text("company_name"), QStringLiteral("Товел ДООЕЛ"));
  });
  EXPECT_TRUE(desktop.opened.empty());
}

// PDF exports whose destination cannot be written.
class PdfFaults : public WindowFixture {
 protected:
  void SetUp() override {
    id = store_invoice("001/2025");
    destination = pdf_destination(id);
  }

  std::int64_t id = 0;
  std::filesystem::path destination;
};

TEST_F(PdfFaults, APdfFolderThatIsAFileIsReportedAndKept) {
  write_file(pdf_folder(), "no folder");
  const auto before = entries_below(dir.path());
  const std::string reason = export_fails(id);
  EXPECT_NE(reason.find(path_utf8(pdf_folder())), std::string::npos) << reason;
  EXPECT_EQ(read_file(pdf_folder()), "no folder");
  EXPECT_EQ(entries_below(dir.path()), before);
}

TEST_F(PdfFaults, AFolderStandingAtTheDestinationIsReportedAndNoTemporaryFileStays) {
  std::filesystem::create_directories(destination);
  const auto before = entries_below(dir.path());
  const std::string reason = export_fails(id);
  EXPECT_NE(reason.find(path_utf8(pdf_folder())), std::string::npos) << reason;
  EXPECT_TRUE(std::filesystem::is_directory(destination));
  EXPECT_EQ(entries_below(dir.path()), before);
}

TEST_F(PdfFaults, MissingFontsAreReportedAndAnExistingPdfKeepsItsContent) {
  std::filesystem::create_directories(destination.parent_path());
  write_file(destination, "%PDF earlier export");
  const auto no_fonts = dir / "empty windows";
  std::filesystem::create_directories(no_fonts / "Fonts");
  ::setenv("WINDIR", no_fonts.c_str(), 1);
  const auto before = entries_below(dir.path());
  EXPECT_EQ(export_fails(id), FONT_NOT_FOUND_MESSAGE);
  EXPECT_EQ(read_file(destination), "%PDF earlier export");
  EXPECT_EQ(entries_below(dir.path()), before);
}

// Writing stops part way, as on a disk that fills up: the half-written
// temporary file goes, the earlier PDF stays.
TEST_F(PdfFaults, AWriteCutShortKeepsTheEarlierPdfAndRemovesTheTemporaryFile) {
  std::filesystem::create_directories(destination.parent_path());
  write_file(destination, "%PDF earlier export");
  const auto before = entries_below(dir.path());
  ChildProcess writer(PDF_TOOL, {destination.string(), "4096"});
  const std::string output = writer.read_all();
  ASSERT_EQ(describe_status(writer.wait()), "exited with 0") << output;
  EXPECT_TRUE(output.starts_with("E ")) << output;
  EXPECT_NE(output.find(path_utf8(destination)), std::string::npos) << output;
  EXPECT_EQ(read_file(destination), "%PDF earlier export");
  EXPECT_EQ(entries_below(dir.path()), before);
  // With room enough the same export replaces it.
  ChildProcess again(PDF_TOOL, {destination.string(), std::to_string(64 << 20)});
  EXPECT_EQ(again.read_all(), "OK\n");
  EXPECT_TRUE(read_file(destination).starts_with("%PDF-"));
}

}  // namespace
}  // namespace fakturi::testing
