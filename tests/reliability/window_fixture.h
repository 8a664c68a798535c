// A window over a fresh folder, with what the fault tests need around it:
// a filled form, a stored invoice selected in the list, and snapshots of the
// form and of files to compare before and after a refused action.
#pragma once

#include "core/paths.h"
#include "tests/reliability/invoice_pattern.h"
#include "tests/support/fakes.h"

#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>
#include <QTreeView>
#include <QTreeWidget>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>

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

// What the user sees in the new-invoice form.
struct FormState {
  QString number, customer, address, note, title;
  int item_count = 0;
  std::optional<std::int64_t> editing_id;
  bool operator==(const FormState&) const = default;
};

inline void PrintTo(const FormState& form, std::ostream* out) {
  *out << "{" << form.number.toStdString() << ", " << form.customer.toStdString() << ", "
       << form.item_count << " items}";
}

class WindowFixture : public AppTest {
 protected:
  FormState form() const {
    return {app->number->text(),      app->customer->text(), app->customer_address->text(),
            app->note->toPlainText(), app->windowTitle(),    app->items->topLevelItemCount(),
            app->editing_id};
  }

  // Types a buyer, a note and one item, as the user would before saving.
  void fill_form() {
    type(app->number, "077/2025");
    type(app->customer, "Купувач ДООЕЛ");
    type(app->customer_address, "ул. Македонија 1");
    type(app->note, "Плаќање во рок.");
    type(app->desc, "Услуга");
    type(app->qty, "2");
    type(app->price, "1 000,50");
    type(app->vat, "18");
    click("+ Додај ставка");
    ASSERT_EQ(app->items->topLevelItemCount(), 1) << "the item was not added";
  }

  // Stores a pattern invoice through the window's store and shows it in the list.
  std::int64_t store_invoice(const std::string& number = "001/2025") {
    const Pattern pattern{number, 1, 3};
    const std::int64_t id = app->db.save_invoice(pattern_fields(pattern), pattern_items(pattern));
    app->refresh_list();
    return id;
  }

  void select_first_invoice() {
    app->invoices->selectionModel()->select(
        app->invoices->model()->index(0, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }

  // The boxes shown since `first`, as "kind|title|text".
  std::vector<std::string> boxes_since(std::size_t first) const {
    const std::vector<std::string> lines = box_lines();
    return {lines.begin() + static_cast<long>(std::min(first, lines.size())), lines.end()};
  }

  std::filesystem::path db_path() const { return dir / "fakturi.db"; }

  // An action of the window that writes to the store, by name.
  using Write = std::pair<const char*, std::function<void()>>;

  // Runs each write on a store that refuses it: the failure must be shown,
  // last as an error box, never with the confirmation "Зачувано"; then
  // `unchanged` checks what must have stayed as it was.
  void expect_every_write_refused(const std::vector<Write>& writes,
                                  const std::function<void()>& unchanged);
};

// True for an error box ("error|..."); the refusals of a failing store must be
// errors, never the confirmation "Зачувано".
inline bool is_error_box(const std::string& line) { return line.starts_with("error|"); }

inline void WindowFixture::expect_every_write_refused(const std::vector<Write>& writes,
                                                      const std::function<void()>& unchanged) {
  for (const auto& [name, write] : writes) {
    SCOPED_TRACE(name);
    const std::size_t first = boxes.shown.size();
    write();
    const auto shown = boxes_since(first);
    ASSERT_FALSE(shown.empty()) << "the failure was not shown";
    EXPECT_TRUE(is_error_box(shown.back())) << shown.back();
    for (const std::string& line : shown)
      EXPECT_EQ(line.find("Зачувано"), std::string::npos) << line;
    unchanged();
  }
}

}  // namespace fakturi::testing
