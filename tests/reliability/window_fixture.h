// A window over a fresh folder, with what the fault tests need around it:
// a filled form, a stored invoice selected in the list, snapshots of files to
// compare before and after a refused action, and the check that every write
// on a failing store is refused.
#pragma once

#include "core/paths.h"
#include "document/export.h"
#include "tests/reliability/invoice_pattern.h"
#include "tests/support/app_test.h"
#include "ui/list_tab.h"

#include <QString>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace fakturi::testing {

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::filesystem::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// Every file and folder below `folder`, relative to it.
inline std::set<std::string> entries_below(const std::filesystem::path& folder) {
  std::set<std::string> names;
  std::error_code ignored;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    names.insert(std::filesystem::relative(it->path(), folder).string());
  }
  return names;
}

// True for an error box ("error|..."); the refusals of a failing store must be
// errors, never the confirmation "Зачувано".
inline bool is_error_box(const std::string& line) { return line.starts_with("error|"); }

class WindowFixture : public AppTest {
 protected:
  // Types a buyer, a note and one item, as the user would before saving.
  void fill_form() {
    window->fill_header({.number = QStringLiteral("077/2025"),
                         .customer = QStringLiteral("Купувач ДООЕЛ"),
                         .customer_address = QStringLiteral("ул. Македонија 1"),
                         .note = QStringLiteral("Плаќање во рок.")});
    window->add_item({.description = QStringLiteral("Услуга"),
                      .quantity = QStringLiteral("2"),
                      .price = QStringLiteral("1 000,50")});
    ASSERT_EQ(window->item_rows().size(), 1u) << "the item was not added";
  }

  // Stores a pattern invoice in the window's file and shows it in the list.
  std::int64_t store_invoice(const std::string& number = "001/2025") {
    const Pattern pattern{number, 1, 3};
    const std::int64_t id = store().save_invoice(pattern_fields(pattern), pattern_items(pattern));
    window->list_tab().refresh_list();
    return id;
  }

  // Where the PDF of stored invoice `id` goes.
  std::filesystem::path pdf_destination(std::int64_t id) {
    return pdf_folder() / utf8_path(invoice_file_name(*store().invoice(id).first));
  }

  // Exports invoice `id` and expects exactly the error box of the export,
  // naming the invoice by `number`; returns the reason that follows.
  std::string export_fails(std::int64_t id, const std::string& number = "001/2025") {
    window->list_tab().open_invoice(id);
    const auto shown = box_lines();
    EXPECT_EQ(shown.size(), 1u) << ::testing::PrintToString(shown);
    EXPECT_TRUE(desktop.opened.empty()) << "a file was handed to the viewer";
    if (shown.empty()) return {};
    const std::string prefix =
        "error|Неуспешно создавање PDF|PDF за фактурата " + number + " не може да се создаде.\n";
    EXPECT_TRUE(shown[0].starts_with(prefix)) << shown[0];
    EXPECT_GT(shown[0].size(), prefix.size()) << "the box gives no reason";
    return shown[0].substr(std::min(prefix.size(), shown[0].size()));
  }

  // The boxes shown since `first`, as "kind|title|text".
  std::vector<std::string> boxes_since(std::size_t first) const {
    const std::vector<std::string> lines = box_lines();
    return {lines.begin() + static_cast<long>(std::min(first, lines.size())), lines.end()};
  }

  // An action of the window that writes to the store, by name.
  using Write = std::pair<const char*, std::function<void()>>;

  // Runs each write on a store that refuses it: the failure must be shown,
  // last as an error box, never with the confirmation "Зачувано"; then
  // `unchanged` checks what must have stayed as it was.
  void expect_every_write_refused(const std::vector<Write>& writes,
                                  const std::function<void()>& unchanged) {
    for (const auto& [name, write] : writes) {
      SCOPED_TRACE(name);
      const std::size_t first = boxes.shown.size();
      write();
      const auto shown = boxes_since(first);
      ASSERT_FALSE(shown.empty()) << "the failure was not shown";
      EXPECT_TRUE(is_error_box(shown.back())) << shown.back();
      for (const std::string& line : shown) {
        EXPECT_EQ(line.find("Зачувано"), std::string::npos) << line;
      }
      unchanged();
    }
  }
};

}  // namespace fakturi::testing
