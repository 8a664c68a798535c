// Which box each failure of a report's reading, export or PDFs gets, and
// which failures are left to the handler guard.
#include "ui/failure_boxes.h"

#include "core/amounts.h"
#include "core/paths.h"
#include "document/ledger_export.h"
#include "platform/desktop.h"
#include "platform/fonts.h"
#include "tests/support/fakes.h"
#include "ui/string_conversions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

namespace fakturi::testing {
namespace {

namespace fs = std::filesystem;

// These helpers wrap a failure in an exception_ptr without throwing it, so a table can hold it and
// the code under test sorts it by its type.
std::exception_ptr database_error() {
  return std::make_exception_ptr(DatabaseError("database is locked"));
}
std::exception_ptr invalid_input() { return std::make_exception_ptr(InvalidInput("not a number")); }
// Carries a path and an error code besides its English text. The tests below expect the reason to
// be worded from the code and use the path to see which one is named.
std::exception_ptr cannot_write() {
  return std::make_exception_ptr(fs::filesystem_error(
      "cannot write the file", fs::path("/a/b"), std::make_error_code(std::errc::permission_denied)));
}
std::exception_ptr export_error() {
  return std::make_exception_ptr(ExportError("Периодот има премногу стапки."));
}
std::exception_ptr no_font() { return std::make_exception_ptr(FontNotFound()); }
std::exception_ptr logic_error() { return std::make_exception_ptr(std::logic_error("bug")); }

// The same failure is judged by the work under way. Database errors and unreadable numbers get a
// box in all three, a file that cannot be written only when exporting or making PDFs, a missing
// font only for PDFs, and an export error only for an export. A programming error is left to the
// guard.
TEST(ReportFailure, EachWorkShowsTheFailuresItExpectsAndLeavesTheRestToTheGuard) {
  const std::string read_title = "error|Грешка при читање на базата|";
  const std::string unreadable =
      read_title +
      "Во базата е зачуван износ или стапка што не е број; можеби датотеката е менувана со "
      "друга програма.";
  const std::string locked =
      read_title + "Податоците не може да се прочитаат од базата.\n\nТехнички детали: database "
                   "is locked";
  const fs::path target = fs::path("out") / utf8_path("Книга.xlsx");
  // The box has to name the target passed in, not the "/a/b" inside the exception. It is converted
  // by qpath() here so that the expected text has the same form on each platform.
  const std::string where = qpath(target).toStdString();
  struct Case {
    ReportWork work;
    // A function rather than a ready failure, so the table lists helpers by name and makes the
    // exception when its case runs.
    std::function<std::exception_ptr()> failure;
    std::optional<std::string> box;  // none: left to the guard
  };
  const Case cases[] = {
      {ReportWork::reading, database_error, locked},
      {ReportWork::reading, invalid_input, unreadable},
      {ReportWork::reading, cannot_write, std::nullopt},
      {ReportWork::reading, export_error, std::nullopt},
      {ReportWork::exporting, database_error, locked},
      {ReportWork::exporting, invalid_input, unreadable},
      {ReportWork::exporting, cannot_write,
       "error|Неуспешен извоз|Датотеката не може да се запише во " + where +
           ".\n\nТехнички детали: нема дозвола за пристап"},
      {ReportWork::exporting, export_error, "error|Неуспешен извоз|Периодот има премногу стапки."},
      {ReportWork::exporting, no_font, std::nullopt},
      {ReportWork::writing_pdfs, database_error, locked},
      {ReportWork::writing_pdfs, no_font,
       "error|Неуспешно создавање PDF|Не е пронајден потребниот Arial фонт."},
      {ReportWork::writing_pdfs, cannot_write,
       "error|Неуспешно создавање PDF|Папката " + where +
           " не може да се создаде.\n\nТехнички детали: нема дозвола за пристап"},
      {ReportWork::writing_pdfs, invalid_input, unreadable},
      {ReportWork::writing_pdfs, export_error, std::nullopt},
      {ReportWork::exporting, logic_error, std::nullopt},
  };
  // Printed with a failed check, since the cases have no names of their own: 0 is the first row of
  // the table.
  int index = 0;
  for (const Case& c : cases) {
    // New for each case, so a box from an earlier one cannot be mistaken for this one's.
    FakeMessageBoxes boxes;
    const bool shown =
        show_report_failure(boxes, c.work, c.failure(), target);
    EXPECT_EQ(shown, c.box.has_value()) << index;
    // The whole list is compared, which also catches a second box, or one shown although the
    // failure was reported as left to the guard.
    EXPECT_EQ(boxes.lines(), c.box ? std::vector<std::string>{*c.box} : std::vector<std::string>{})
        << index;
    ++index;
  }
}

// A statement's and a reminder's PDF say what was not made as an invoice's
// does: the system's failure in Macedonian words, and "made" agreeing with
// the document's name.
TEST(PdfFailure, NamesTheDocumentAndTheReasonInMacedonian) {
  // Holds just the beginning of the text, because the technical details after it can come from the
  // system and differ between platforms.
  struct Case {
    std::exception_ptr failure;
    const char* expected;
  };
  // The second row is the one that uses the "made" phrase: the PDF exists and only opening it
  // failed. The phrase is passed whole because its ending follows the gender of the name,
  // "создадена" for Опомената but "создаден" for Изводот.
  const Case cases[] = {
      {cannot_write(),
       "Опомената не може да се создаде.\nНе може да се запише во /a/b.\n\nТехнички детали: "},
      {std::make_exception_ptr(OpenError("no viewer")),
       "Опомената е создадена, но не може да се отвори: нема програма што отвора PDF датотеки."
       "\n\nТехнички детали: no viewer"},
      {logic_error(),
       "Опомената не може да се создаде.\nНастана неочекувана грешка.\n\nТехнички детали: bug"},
  };
  for (const Case& c : cases) {
    const std::string text = utf8(
        pdf_error_text(QStringLiteral("Опомената"), QStringLiteral("Опомената е создадена"),
                       c.failure));
    // Unlike the report boxes above, this text names the path held in the exception, as no target
    // is passed to it.
    EXPECT_TRUE(text.starts_with(c.expected)) << text;
  }
  // The system's words for a denied access, not its English text.
  const std::string denied = utf8(pdf_error_text(QStringLiteral("Изводот"),
                                                 QStringLiteral("Изводот е создаден"),
                                                 cannot_write()));
  EXPECT_EQ(denied.find("Permission denied"), std::string::npos) << denied;
  // The invoice's own variant takes just the number and supplies the rest of the wording; an
  // unreadable value is blamed on the data of that invoice.
  const std::string not_a_number =
      utf8(export_error_text(QStringLiteral("001/2026"), invalid_input()));
  EXPECT_TRUE(not_a_number.starts_with(
      "PDF за фактурата 001/2026 не може да се создаде.\nВо базата кај оваа фактура"))
      << not_a_number;
}

}  // namespace
}  // namespace fakturi::testing
