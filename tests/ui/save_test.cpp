#include "core/dates.h"
#include "tests/support/app_test.h"
#include "ui/item_table.h"
#include "ui/new_invoice_tab.h"
#include "ui/string_conversions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeView>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace fakturi::testing {
namespace {

const std::string SAVED = "information|Зачувано|Фактура ";
const std::string SAVED_END = " е зачувана во локалната база.";
const std::string DUPLICATE = "error|Постоечки број|Веќе постои фактура со овој број.";

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Save : public AppTest {
 protected:
  void add(const QString& description, const QString& quantity, const QString& unit_price,
           const QString& rate = QStringLiteral("18")) {
    window->add_item(
        {.description = description, .quantity = quantity, .price = unit_price, .vat_rate = rate});
  }

  // A complete invoice with two items in the form.
  void fill(const QString& invoice_number, const QString& buyer = QStringLiteral("Маркет ДООЕЛ")) {
    window->fill_header({.number = invoice_number,
                         .issue_date = QStringLiteral("05.03.2025"),
                         .due_date = QStringLiteral("20.03.2025"),
                         .customer = buyer,
                         .customer_address = QStringLiteral("Партизанска 1, Битола"),
                         .customer_tax = QStringLiteral("4002025123456"),
                         .note = QStringLiteral("Плаќање на жиро сметка.")});
    add(QStringLiteral("Кафе"), QStringLiteral("3"), QStringLiteral("0,335"));
    add(QStringLiteral("Шеќер"), QStringLiteral("2"), QStringLiteral("50"), QStringLiteral("5"));
  }

  // Saves a complete invoice and returns its id.
  std::int64_t save_new(const QString& invoice_number,
                        const QString& buyer = QStringLiteral("Маркет ДООЕЛ")) {
    fill(invoice_number, buyer);
    window->press(QStringLiteral("Зачувај"));
    const auto listed = store().list_invoices();
    EXPECT_FALSE(listed.empty());
    boxes.shown.clear();
    for (const InvoiceRow& row : listed) {
      if (row.number == utf8(invoice_number.trimmed())) return row.id;
    }
    ADD_FAILURE() << "not stored: " << invoice_number.toStdString();
    return 0;
  }

  // Loads a stored invoice into a fresh form for correction, as "Корегирај
  // избрана" does.
  void load_for_correction(std::int64_t id) {
    window->new_invoice_tab().reset();
    ASSERT_TRUE(window->new_invoice_tab().begin_correction(id));
  }

  FormSnapshot form() const { return window->snapshot(); }
  void expect_form(const FormSnapshot& expected) const { EXPECT_EQ(form(), expected); }

  std::string total_text() const { return window->total(); }

  void expect_reset() const {
    const FormSnapshot now = form();
    EXPECT_FALSE(now.editing_id.has_value());
    EXPECT_EQ(now.fields.at("customer"), "");
    EXPECT_TRUE(now.rows.empty());
    EXPECT_EQ(now.title, "Tovel фактури");
  }
};

// Every check that fails shows its one box; nothing is stored and the form
// keeps what was typed.
TEST_F(Save, ChecksRunInOrderAndOnlyTheFirstFailureIsShown) {
  const std::string buyer = "error|Недостасува купувач|Внесете назив на купувач.";
  const std::string no_items = "error|Нема ставки|Додајте барем една ставка.";
  const std::string date = "error|Невалиден датум|Датумот внесете го во формат ДД.ММ.ГГГГ.";
  struct Case {
    const char* customer;
    bool with_items;
    const char* issue;
    const char* due;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"", false, "", "", buyer},
      {"   ", true, "05.03.2025", "05.03.2025", buyer},
      {"Купувач", false, "", "", no_items},
      {"Купувач", true, "", "05.03.2025", date},
      {"Купувач", true, "31.04.2025", "05.03.2025", date},
      {"Купувач", true, "05.03.25", "05.03.2025", date},
      {"Купувач", true, "05.03.2025", "", date},
      {"Купувач", true, "2025-03-05", "05/03/2025", date},
      {"Купувач", true, "лошо", "лошо", date},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("customer '") + c.customer + "' issue '" + c.issue + "' due '" +
                 c.due + "'");
    window->new_invoice_tab().reset();
    if (c.with_items) add(QStringLiteral("Ставка"), QStringLiteral("1"), QStringLiteral("10"));
    window->fill_header({.issue_date = QString::fromUtf8(c.issue),
                         .due_date = QString::fromUtf8(c.due),
                         .customer = QString::fromUtf8(c.customer)});
    const FormSnapshot before = form();
    boxes.shown.clear();
    window->press(QStringLiteral("Зачувај"));
    EXPECT_EQ(box_lines(), std::vector<std::string>{c.expected});
    expect_form(before);
    EXPECT_TRUE(store().list_invoices().empty());
  }
}

// With e-Faktura on, the form shows what the document would fail in the
// checks before it leaves, and stores it only when the user says so; a
// document that passes, or any while e-Faktura is off, is stored unasked.
TEST_F(Save, WithEfakturaOnTheChecksBeforeSendingAreShownAndTheUserDecides) {
  store().save_settings({{"company_name", "Товел ДООЕЛ"},
                         {"company_address", "ул. Илинденска 45, 1200 Тетово"},
                         {"company_tax_no", "4030000000001"},
                         {"efaktura_enabled", "1"}});
  const std::string question = "question|Проверка за е-Фактура|Документот не би ја поминал проверката пред "
                               "испраќање во е-Фактура:\n";
  const std::string buttons = "\n\nДа се зачува сепак? Пред испраќањето ќе треба да се поправи. "
                              "[Зачувај сепак | Врати се на формуларот]";
  fill(QStringLiteral("001/2025"));  // the buyer's address has no postal code
  const FormSnapshot before = form();
  boxes.choices = {1};
  window->press(QStringLiteral("Зачувај"));
  ASSERT_EQ(box_lines().size(), 1u);
  const std::string shown = box_lines()[0];
  EXPECT_TRUE(shown.starts_with(question)) << shown;
  EXPECT_TRUE(shown.ends_with(buttons)) << shown;
  EXPECT_NE(shown.find("\n• "), std::string::npos) << shown;
  EXPECT_NE(shown.find("оштенски број"), std::string::npos) << "names the missing field: " << shown;
  EXPECT_TRUE(store().list_invoices().empty());
  expect_form(before);

  boxes.shown.clear();
  boxes.choices = {0};
  window->press(QStringLiteral("Зачувај"));
  ASSERT_EQ(box_lines().size(), 2u);
  EXPECT_TRUE(box_lines()[0].starts_with(question));
  EXPECT_EQ(box_lines()[1], SAVED + "001/2025" + SAVED_END);

  boxes.shown.clear();
  fill(QStringLiteral("002/2025"));
  window->fill_header({.customer_address = QStringLiteral("Партизанска 1, 7000 Битола")});
  window->press(QStringLiteral("Зачувај"));
  EXPECT_EQ(box_lines(), std::vector<std::string>{SAVED + "002/2025" + SAVED_END}) << "it passes";

  store().save_settings({{"efaktura_enabled", "0"}});
  boxes.shown.clear();
  fill(QStringLiteral("003/2025"));
  window->press(QStringLiteral("Зачувај"));
  EXPECT_EQ(box_lines(), std::vector<std::string>{SAVED + "003/2025" + SAVED_END}) << "off, nothing asked";
}

TEST_F(Save, StoresTheFormTrimmedWithExactSumsAndResets) {
  add(QStringLiteral("Кафе"), QStringLiteral("3"), QStringLiteral("0,335"));
  add(QStringLiteral("Шеќер"), QStringLiteral("2"), QStringLiteral("50"), QStringLiteral("5"));
  add(QStringLiteral("Чај"), QStringLiteral("1.50"), QStringLiteral("10"), QStringLiteral("18.0"));
  window->fill_header({.number = QStringLiteral("  007/2025 "),
                       .issue_date = QStringLiteral("2025-03-05"),
                       .due_date = QStringLiteral(" 5.4.2025 "),
                       .customer = QStringLiteral("  Маркет ДООЕЛ "),
                       .customer_address = QStringLiteral(" Партизанска 1 "),
                       .customer_tax = QStringLiteral(" 4002025123456 "),
                       .note = QStringLiteral("\n  Прв ред\n  Втор ред \n\n")});
  window->press(QStringLiteral("Зачувај"));

  EXPECT_EQ(box_lines(), std::vector<std::string>{SAVED + "007/2025" + SAVED_END});
  const auto listed = store().list_invoices();
  ASSERT_EQ(listed.size(), 1u);
  const auto [row, item_rows] = store().invoice(listed[0].id);
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->number, "007/2025");
  EXPECT_EQ(row->issue_date, "2025-03-05");
  EXPECT_EQ(row->due_date, "2025-04-05");
  EXPECT_EQ(row->customer_name, "Маркет ДООЕЛ");
  EXPECT_EQ(row->customer_address, "Партизанска 1");
  EXPECT_EQ(row->customer_tax_no, "4002025123456");
  EXPECT_EQ(row->note, "Прв ред\n  Втор ред");
  // 1.01 + 100.00 + 15.00, 0.18 + 5.00 + 2.70.
  EXPECT_EQ(row->subtotal, "116.01");
  EXPECT_EQ(row->vat_total, "7.88");
  EXPECT_EQ(row->grand_total, "123.89");
  ASSERT_EQ(item_rows.size(), 3u);
  const std::vector<std::vector<std::string>> expected_items = {
      {"Кафе", "пар.", "3", "0.34", "18", "1.01", "0.18", "1.19"},
      {"Шеќер", "пар.", "2", "50.00", "5", "100.00", "5.00", "105.00"},
      {"Чај", "пар.", "1.50", "10.00", "18", "15.00", "2.70", "17.70"},
  };
  for (std::size_t i = 0; i < item_rows.size(); ++i) {
    const ItemRow& item = item_rows[i];
    EXPECT_EQ(item.position, static_cast<std::int64_t>(i + 1));
    EXPECT_EQ((std::vector<std::string>{item.description, item.unit, item.quantity, item.price,
                                        item.vat_rate, item.base, item.vat_amount, item.total}),
              expected_items[i]);
  }
  expect_reset();
  EXPECT_EQ(window->text("number").toStdString(), "001/" + std::to_string(current_year()));
  EXPECT_TRUE(desktop.opened.empty());
}

TEST_F(Save, TheNoteLosesOnlyItsSurroundingWhitespace) {
  const std::vector<std::pair<QString, std::string>> cases = {
      {QStringLiteral("  \n \n\t "), ""},
      {QStringLiteral("Прв ред\nВтор ред"), "Прв ред\nВтор ред"},
      {QStringLiteral("\r\n\tПрв\n\n  Втор  \n"), "Прв\n\n  Втор"},
  };
  int n = 0;
  for (const auto& [typed, stored] : cases) {
    SCOPED_TRACE(stored);
    const QString invoice_number = QString::number(++n) + QStringLiteral("/2025");
    fill(invoice_number);
    window->type("note", typed);
    window->press(QStringLiteral("Зачувај"));
    const auto listed = store().list_invoices();
    ASSERT_EQ(listed.size(), static_cast<std::size_t>(n));
    EXPECT_EQ(listed[0].number, utf8(invoice_number));
    EXPECT_EQ(listed[0].note, stored);
  }
}

// Regression: a number another copy took meanwhile was refused and left in
// the field, so that every further save was refused the same way.
TEST_F(Save, ANumberAnotherInvoiceHasIsRefusedAndTheNextFreeOneOffered) {
  save_new(QStringLiteral("005/2025"));
  fill(QStringLiteral(" 005/2025"), QStringLiteral("Друг купувач"));
  FormSnapshot expected = form();
  expected.fields["number"] = "006/2025";
  window->press(QStringLiteral("Зачувај"));
  EXPECT_EQ(box_lines(), std::vector<std::string>{DUPLICATE});
  expect_form(expected);
  const auto listed = store().list_invoices();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].customer_name, "Маркет ДООЕЛ");

  boxes.shown.clear();
  window->press(QStringLiteral("Зачувај"));
  EXPECT_EQ(box_lines(), std::vector<std::string>{SAVED + "006/2025" + SAVED_END});
  EXPECT_EQ(store().list_invoices().size(), 2u);
}

TEST_F(Save, ACorrectionKeepsItsIdAndIsRefusedOnlyForAnotherInvoicesNumber) {
  const std::int64_t first = save_new(QStringLiteral("001/2025"));
  const std::int64_t second = save_new(QStringLiteral("002/2025"), QStringLiteral("Втор купувач"));

  // Renumbering to the other invoice's number: refused, both stay as they were.
  load_for_correction(first);
  window->fill_header(
      {.number = QStringLiteral("002/2025"), .customer = QStringLiteral("Изменет купувач")});
  const FormSnapshot before = form();
  window->press(QStringLiteral("Зачувај"));
  EXPECT_EQ(box_lines(), std::vector<std::string>{DUPLICATE});
  expect_form(before);
  EXPECT_EQ(store().invoice(first).first->customer_name, "Маркет ДООЕЛ");
  EXPECT_EQ(store().invoice(second).first->customer_name, "Втор купувач");

  // With its own number the correction goes through over the same id.
  boxes.shown.clear();
  window->type("number", QStringLiteral("001/2025"));
  window->select_item(0);
  window->press(QStringLiteral("Избриши избрана ставка"));
  window->press(QStringLiteral("Зачувај"));
  EXPECT_EQ(box_lines(), std::vector<std::string>{SAVED + "001/2025" + SAVED_END});
  EXPECT_EQ(store().list_invoices().size(), 2u);
  const auto [row, item_rows] = store().invoice(first);
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->customer_name, "Изменет купувач");
  EXPECT_EQ(row->grand_total, "105.00");
  ASSERT_EQ(item_rows.size(), 1u);
  EXPECT_EQ(item_rows[0].description, "Шеќер");
  EXPECT_EQ(item_rows[0].position, 1);
  expect_reset();
}

TEST_F(Save, AnEmptyNumberIsAcceptedOnce) {
  fill(QStringLiteral("   "));
  window->press(QStringLiteral("Зачувај"));
  EXPECT_EQ(box_lines(), std::vector<std::string>{SAVED + SAVED_END});
  ASSERT_EQ(store().list_invoices().size(), 1u);
  EXPECT_EQ(store().list_invoices()[0].number, "");

  boxes.shown.clear();
  fill(QString());
  FormSnapshot expected = form();
  expected.fields["number"] = "001/2025";
  window->press(QStringLiteral("Зачувај"));
  EXPECT_EQ(box_lines(), std::vector<std::string>{DUPLICATE});
  expect_form(expected);
  EXPECT_EQ(store().list_invoices().size(), 1u);
}

// A store that fails for another reason than a refused number (a file that is
// no database, a folder where the file was) is reported as such, not as a
// success, and the form keeps everything, correction mode included.
TEST_F(Save, AFailingStoreIsReportedAndTheFormAndFileStayAsTheyWere) {
  const auto db_file = dir / "fakturi.db";
  struct Case {
    const char* what;
    bool correction;
    bool folder;
  };
  for (const Case& c : {Case{"new invoice, file is no database", false, false},
                        Case{"correction, file is no database", true, false},
                        Case{"new invoice, folder instead of file", false, true},
                        Case{"correction, folder instead of file", true, true}}) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(db_file);
    const std::int64_t id = Database(db_file).save_invoice(
        {"001/2025", "2025-03-05", "2025-03-20", "Маркет ДООЕЛ", "", "", "", "1.00", "0.18",
         "1.18"},
        {{"Кафе", "пар.", "1", "1.00", "18", "1.00", "0.18", "1.18"}});
    if (c.correction) {
      load_for_correction(id);
      window->type("customer", QStringLiteral("Изменет купувач"));
    } else {
      window->new_invoice_tab().reset();
      fill(QStringLiteral("002/2025"));
    }
    const FormSnapshot before = form();

    std::filesystem::remove(db_file);
    const std::string garbage(4096, 'x');
    if (c.folder) {
      std::filesystem::create_directory(db_file);
    } else {
      std::ofstream(db_file, std::ios::binary) << garbage;
    }
    boxes.shown.clear();
    window->press(QStringLiteral("Зачувај"));

    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].kind, FakeMessageBoxes::Kind::error);
    EXPECT_EQ(boxes.shown[0].title, QStringLiteral("Грешка при зачувување"));
    EXPECT_FALSE(boxes.shown[0].text.isEmpty());
    expect_form(before);
    if (c.folder) {
      EXPECT_TRUE(std::filesystem::is_directory(db_file));
      EXPECT_TRUE(std::filesystem::is_empty(db_file));
    } else {
      EXPECT_EQ(read_file(db_file), garbage);
    }
  }
  std::filesystem::remove_all(db_file);
}

// The store refuses the update of an invoice that another copy of the
// program deleted in the same way as a duplicate number; the user must learn
// that the invoice is gone, not that its number is taken, and can keep the
// correction as a new invoice under the next free number.
TEST_F(Save, ACorrectionOfAnInvoiceDeletedMeanwhileCanBeSavedAsANewInvoice) {
  const std::int64_t id = save_new(QStringLiteral("001/2025"));
  load_for_correction(id);
  window->type("customer", QStringLiteral("Изменет купувач"));
  Database(dir / "fakturi.db").delete_invoice(id);
  const std::string question =
      "question|Фактурата не постои|Фактурата што ја корегирате повеќе не постои во базата, "
      "можеби е избришана во друга копија на програмата. Да се зачува формуларот како нова "
      "фактура со бројот 001/2025?";
  const FormSnapshot before = form();
  window->answer(false);
  window->press(QStringLiteral("Зачувај"));
  EXPECT_EQ(box_lines(), std::vector<std::string>{question});
  expect_form(before);
  EXPECT_TRUE(store().list_invoices().empty());

  boxes.shown.clear();
  window->answer(true);
  window->press(QStringLiteral("Зачувај"));
  EXPECT_EQ(box_lines(), (std::vector<std::string>{question, SAVED + "001/2025" + SAVED_END}));
  const auto listed = store().list_invoices();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_GT(listed[0].id, id);
  EXPECT_EQ(listed[0].customer_name, "Изменет купувач");
  expect_reset();
}

// Regression: a correction saved over what another copy stored in the same
// invoice meanwhile replaced it without a word.
TEST_F(Save, ACorrectionOfAnInvoiceChangedMeanwhileAsksBeforeReplacingIt) {
  const std::int64_t id = save_new(QStringLiteral("001/2025"));
  load_for_correction(id);
  window->type("customer", QStringLiteral("Изменет купувач"));
  Database other(dir / "fakturi.db");
  auto [row, items] = other.invoice(id);
  InvoiceFields theirs{row->number,          row->issue_date,       row->due_date,
                       row->customer_name,   row->customer_address, row->customer_tax_no,
                       "Платено во готово.", row->subtotal,         row->vat_total,
                       row->grand_total};
  std::vector<ItemValues> their_items;
  for (const ItemRow& item : items) {
    their_items.push_back({item.description, item.unit, item.quantity, item.price, item.vat_rate,
                           item.base, item.vat_amount, item.total});
  }
  other.update_invoice(id, theirs, their_items);

  const FormSnapshot before = form();
  window->press(QStringLiteral("Зачувај"));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].kind, FakeMessageBoxes::Kind::question);
  EXPECT_EQ(boxes.shown[0].title, QStringLiteral("Фактурата е променета"));
  expect_form(before);
  EXPECT_EQ(store().invoice(id).first->note, "Платено во готово.");
  EXPECT_EQ(store().invoice(id).first->customer_name, "Маркет ДООЕЛ");

  boxes.shown.clear();
  window->answer(true);
  window->press(QStringLiteral("Зачувај"));
  EXPECT_EQ(store().invoice(id).first->customer_name, "Изменет купувач");
  expect_reset();
}

TEST_F(Save, SaveAndOpenConfirmsFirstThenExportsThenResets) {
  fill(QStringLiteral("007/2025"));
  bool checked = false;
  boxes.on_show = [&](const FakeMessageBoxes::Box& box) {
    if (box.kind != FakeMessageBoxes::Kind::information) return;
    checked = true;
    EXPECT_TRUE(desktop.opened.empty());
    EXPECT_EQ(window->text("customer"), QStringLiteral("Маркет ДООЕЛ"));
  };
  window->press(QStringLiteral("Зачувај и отвори PDF"));
  EXPECT_TRUE(checked);
  EXPECT_EQ(box_lines(), std::vector<std::string>{SAVED + "007/2025" + SAVED_END});
  const auto pdf = dir / "PDF фактури" / "Фактура 007-2025.pdf";
  EXPECT_EQ(desktop.opened, std::vector<std::filesystem::path>{pdf});
  EXPECT_TRUE(std::filesystem::is_regular_file(pdf));
  expect_reset();
}

// Whatever ends the export, the desktop, a stored amount that does not read
// (a file edited by another tool) or a file that cannot be written, the box
// says in Macedonian which invoice's PDF failed and why; the invoice stays
// stored and the form moves on to the next.
TEST_F(Save, AFailedExportIsShownForItsInvoiceAndDoesNotUndoTheSave) {
  enum class Fault { desktop, stored_value, folder_in_the_way };
  struct Case {
    const char* what;
    Fault fault;
    std::string expected_start;  // after the number
    std::string expected_end;
  };
  const std::vector<Case> cases = {
      {"desktop", Fault::desktop, " е создаден, но не може да се отвори", ""},
      {"stored value", Fault::stored_value, " не може да се создаде.\nВо базата", ""},
      // Regression: the reason was the system's English "Is a directory".
      {"folder in the way", Fault::folder_in_the_way,
       " не може да се создаде.\nНе може да се запише во ",
       "\n\nТехнички детали: патеката е папка, а не датотека"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.shown.clear();
    if (c.fault == Fault::desktop) desktop.failure = "Нема програма за PDF.";
    boxes.on_show = [&](const FakeMessageBoxes::Box& box) {
      if (c.fault == Fault::stored_value && box.kind == FakeMessageBoxes::Kind::information) {
        run_sql(dir / "fakturi.db", "UPDATE invoice_items SET base = 'abc'");
      }
    };
    const QString invoice_number = QString::number(++n) + QStringLiteral("/2025");
    if (c.fault == Fault::folder_in_the_way) {
      std::filesystem::create_directories(dir / "PDF фактури" /
                                          utf8_path("Фактура " + std::to_string(n) + "-2025.pdf"));
    }
    fill(invoice_number);
    window->press(QStringLiteral("Зачувај и отвори PDF"));
    const std::vector<std::string> lines = box_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], SAVED + utf8(invoice_number) + SAVED_END);
    const std::string expected =
        "error|Неуспешно создавање PDF|PDF за фактурата " + utf8(invoice_number) + c.expected_start;
    EXPECT_EQ(lines[1].substr(0, expected.size()), expected);
    EXPECT_TRUE(lines[1].ends_with(c.expected_end)) << lines[1];
    EXPECT_EQ(lines[1].find("decimal"), std::string::npos) << lines[1];
    EXPECT_TRUE(desktop.opened.empty());
    EXPECT_EQ(store().list_invoices().size(), static_cast<std::size_t>(n));
    expect_reset();
    desktop.failure.reset();
  }
}

// Regression: a reset that could not suggest the next number after a saved
// correction left the corrected invoice in the form, still titled as a
// correction but no longer one, and the next save stored it a second time.
TEST_F(Save, AResetThatCannotSuggestANumberStillEndsTheCorrectionAndEmptiesTheForm) {
  const std::int64_t id = save_new(QStringLiteral("001/2025"));
  load_for_correction(id);
  window->type("customer", QStringLiteral("Изменет купувач"));
  const auto db_file = dir / "fakturi.db";
  std::string saved_file;
  boxes.on_show = [&](const FakeMessageBoxes::Box& box) {
    if (box.kind != FakeMessageBoxes::Kind::information) return;
    // The correction is stored by now; then the file becomes unreadable.
    saved_file = read_file(db_file);
    std::ofstream(db_file, std::ios::binary | std::ios::trunc) << std::string(4096, 'x');
  };
  window->press(QStringLiteral("Зачувај"));
  boxes.on_show = nullptr;

  const std::vector<std::string> lines = box_lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], SAVED + "001/2025" + SAVED_END);
  const std::string no_number =
      "error|Грешка при читање на базата|Бројот на следната фактура не може да се предложи";
  EXPECT_EQ(lines[1].substr(0, no_number.size()), no_number);
  expect_reset();
  EXPECT_TRUE(window->text("number").isEmpty());
  EXPECT_TRUE(window->note().toPlainText().isEmpty());
  EXPECT_EQ(total_text(), "Вкупно: 0.00 ден.");

  // With the file readable again, nothing of the corrected invoice is left to save twice.
  std::ofstream(db_file, std::ios::binary | std::ios::trunc) << saved_file;
  boxes.shown.clear();
  window->press(QStringLiteral("Зачувај"));
  EXPECT_EQ(box_lines(),
            std::vector<std::string>{"error|Недостасува купувач|Внесете назив на купувач."});
  const auto listed = store().list_invoices();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].customer_name, "Изменет купувач");
}

// The date of supply and the ground for charging no VAT are stored with
// the invoice, with a copy of the company's details, and a correction loads
// them back and keeps them; the ground is offered only once an item is at 0 %.
TEST_F(Save, KeepsTheSupplyDateTheGroundAndTheSellerAsAtIssue) {
  store().save_settings({{"company_name", "Товел ДООЕЛ"}, {"company_address", "Стара 1"}});
  window->fill_header({.number = QStringLiteral("001/2025"),
                       .issue_date = QStringLiteral("05.03.2025"),
                       .due_date = QStringLiteral("20.03.2025"),
                       .customer = QStringLiteral("Buyer GmbH")});
  EXPECT_TRUE(window->widget("exemption").isHidden());
  add(QStringLiteral("Извоз"), QStringLiteral("1"), QStringLiteral("100"), QStringLiteral("0"));
  QComboBox& ground = dynamic_cast<QComboBox&>(window->widget("exemption"));
  EXPECT_FALSE(ground.isHidden());
  ground.setCurrentIndex(ground.findData(QStringLiteral("DDV-7-I")));
  window->type("supply_date", QStringLiteral("1.3.2025"));
  window->press(QStringLiteral("Зачувај"));
  const std::int64_t id = store().list_invoices().at(0).id;
  IssueRecord record = store().issue_record(id);
  EXPECT_EQ(record.details, (IssueDetails{"2025-03-01", "DDV-7-I"}));
  ASSERT_TRUE(record.seller.has_value());
  EXPECT_EQ(record.seller->address, "Стара 1");

  // The company moves; the correction keeps the copy of the issue, its date
  // of supply and its ground, unless today's details are asked for.
  store().save_settings({{"company_address", "Нова 2"}});
  load_for_correction(id);
  EXPECT_EQ(dynamic_cast<QLineEdit&>(window->widget("supply_date")).text(),
            QStringLiteral("01.03.2025"));
  EXPECT_EQ(ground.currentData().toString(), QStringLiteral("DDV-7-I"));
  QCheckBox& today = dynamic_cast<QCheckBox&>(window->widget("current_company"));
  EXPECT_FALSE(today.isHidden());
  window->press(QStringLiteral("Зачувај"));
  record = store().issue_record(id);
  EXPECT_EQ(record.details, (IssueDetails{"2025-03-01", "DDV-7-I"}));
  EXPECT_EQ(record.seller->address, "Стара 1");

  // Ticking the box asks; "Не" leaves it unticked and the copy as it was.
  load_for_correction(id);
  boxes.shown.clear();
  boxes.answers = {false};
  today.setChecked(true);
  EXPECT_FALSE(today.isChecked());
  boxes.answers = {true};
  today.setChecked(true);
  EXPECT_TRUE(today.isChecked());
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[0].title, QStringLiteral("Податоци за фирмата"));
  window->press(QStringLiteral("Зачувај"));
  EXPECT_EQ(store().issue_record(id).seller->address, "Нова 2");
}

TEST_F(Save, RefusesASupplyDateThatIsNoDate) {
  fill(QStringLiteral("001/2025"));
  window->type("supply_date", QStringLiteral("31.02.2025"));
  window->press(QStringLiteral("Зачувај"));
  EXPECT_EQ(
      box_lines(),
      (std::vector<std::string>{"error|Невалиден датум|Датумот внесете го во формат ДД.ММ.ГГГГ."}));
  EXPECT_TRUE(store().list_invoices().empty());
}

// A company not registered for VAT: the rate is 0 and cannot be typed, the
// stored sums carry no VAT, and the invoice keeps the ground of such a seller.
TEST_F(Save, ASellerNotRegisteredForVatIssuesWithoutVat) {
  store().save_settings({{"company_vat_payer", "0"}});
  window->new_invoice_tab().company_changed();
  EXPECT_EQ(form().fields.at("vat"), "0");
  EXPECT_FALSE(window->widget("vat").isEnabled());
  EXPECT_FALSE(window->widget("exemption").isHidden());
  fill(QStringLiteral("001/2025"));
  window->press(QStringLiteral("Зачувај"));
  const InvoiceRow stored = store().list_invoices().at(0);
  EXPECT_EQ(stored.vat_total, "0.00");
  EXPECT_EQ(stored.subtotal, stored.grand_total);
  EXPECT_EQ(store().issue_record(stored.id).details.exemption_code, "DDV-G");
  EXPECT_FALSE(store().issue_record(stored.id).seller->vat_payer);
  // The form after the save is still without VAT.
  EXPECT_EQ(form().fields.at("vat"), "0");

  store().save_settings({{"company_vat_payer", "1"}});
  window->new_invoice_tab().company_changed();
  EXPECT_EQ(form().fields.at("vat"), "18");
  EXPECT_TRUE(window->widget("vat").isEnabled());
}

}  // namespace
}  // namespace fakturi::testing

namespace fakturi::testing {
namespace {

// Two PCs saving the number both were suggested: the one that loses is told
// the number exists and gets the next free one in its place.
TEST_F(Save, ASuggestedNumberTakenMeanwhileIsReplacedByTheNextFreeOne) {
  const QString suggested = window->text("number");
  store().save_invoice({suggested.toStdString(), "2025-03-05", "", "Друга копија", "", "", "",
                        "1.00", "0.00", "1.00"},
                       {});
  window->type("customer", QStringLiteral("Маркет ДООЕЛ"));
  add(QStringLiteral("Хартија"), QStringLiteral("1"), QStringLiteral("10"));
  window->press(QStringLiteral("Зачувај"));
  EXPECT_EQ(box_lines(), std::vector<std::string>{DUPLICATE});
  EXPECT_EQ(window->text("number").toStdString(), store().next_number());
  EXPECT_EQ(window->text("customer"), QStringLiteral("Маркет ДООЕЛ"));
  boxes.shown.clear();
  window->press(QStringLiteral("Зачувај"));
  ASSERT_EQ(box_lines().size(), 1u);
  EXPECT_EQ(box_lines()[0].rfind(SAVED, 0), 0u);
  EXPECT_EQ(store().list_invoices().size(), 2u);
}

TEST_F(Save, TheBuyersAddressIsCheckedKeptWithTheBuyerAndComesBackWithIt) {
  fill(QStringLiteral("001/2025"));
  window->type(QStringLiteral("customer_email"), QStringLiteral("market.mk"));
  window->press(QStringLiteral("Зачувај"));
  ASSERT_FALSE(boxes.shown.empty());
  EXPECT_EQ(boxes.shown.back().title, QStringLiteral("Невалидна е-пошта"));
  EXPECT_TRUE(store().list_invoices().empty());

  window->type(QStringLiteral("customer_email"), QStringLiteral(" prodazba@market.mk "));
  window->press(QStringLiteral("Зачувај"));
  ASSERT_EQ(store().list_invoices().size(), 1u);
  const std::int64_t id = store().list_invoices()[0].id;
  EXPECT_EQ(store().buyer_email("Маркет ДООЕЛ", "4002025123456"), "prodazba@market.mk");
  EXPECT_EQ(window->text(QStringLiteral("customer_email")), QString());

  // A buyer typed into the fresh form brings its address; a typed one stays.
  window->type(QStringLiteral("customer_tax"), QStringLiteral("4002025123456"));
  emit window->line(QStringLiteral("customer_tax")).editingFinished();
  EXPECT_EQ(window->text(QStringLiteral("customer_email")), QStringLiteral("prodazba@market.mk"));
  window->type(QStringLiteral("customer_email"), QStringLiteral("drug@market.mk"));
  emit window->line(QStringLiteral("customer_tax")).editingFinished();
  EXPECT_EQ(window->text(QStringLiteral("customer_email")), QStringLiteral("drug@market.mk"));

  // The correction shows the kept address; saved with the field empty, it stays kept.
  load_for_correction(id);
  EXPECT_EQ(window->text(QStringLiteral("customer_email")), QStringLiteral("prodazba@market.mk"));
  window->type(QStringLiteral("customer_email"), QString());
  window->press(QStringLiteral("Зачувај"));
  EXPECT_EQ(store().buyer_email("Маркет", "4002025123456"), "prodazba@market.mk");
}

// With e-Faktura on, the form holds the buyer's address in four parts, its
// country and VAT number: checked for the lengths the e-invoice takes, kept
// with the buyer, offered again for it, shown in its correction.
TEST_F(Save, WithEfakturaOnTheBuyersDetailsAreCheckedKeptAndOfferedAgain) {
  QWidget& tab = window->new_invoice_tab();
  const QWidget* parts = tab.findChild<QWidget*>(QStringLiteral("buyer_parts"));
  ASSERT_NE(parts, nullptr);
  EXPECT_FALSE(parts->isVisibleTo(&tab)) << "e-Faktura is off";
  store().save_settings({{"efaktura_enabled", "1"}});
  window->new_invoice_tab().reset();
  EXPECT_TRUE(parts->isVisibleTo(&tab));

  fill(QStringLiteral("001/2025"));
  window->type(QStringLiteral("customer_street"), QStringLiteral(" Партизанска "));
  window->type(QStringLiteral("customer_street_number"), QStringLiteral("1"));
  window->type(QStringLiteral("customer_postal_code"), QStringLiteral("70000000000"));
  window->type(QStringLiteral("customer_city"), QStringLiteral("Битола"));
  window->type(QStringLiteral("customer_vat_number"), QStringLiteral("МК4002025123456"));
  window->press(QStringLiteral("Зачувај"));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown.back().title, QStringLiteral("Податоци за купувачот"));
  EXPECT_EQ(boxes.shown.back().text,
            QStringLiteral("„Купувач — Поштенски број“ може да има најмногу 10 знаци, а има 11."));
  EXPECT_TRUE(store().list_invoices().empty());

  boxes.shown.clear();
  window->type(QStringLiteral("customer_postal_code"), QStringLiteral("7000"));
  boxes.choices = {0};  // the seller's details are not complete: saved all the same
  window->press(QStringLiteral("Зачувај"));
  ASSERT_EQ(store().list_invoices().size(), 1u);
  const std::int64_t id = store().list_invoices()[0].id;
  const BuyerAddress kept{"Партизанска", "1", "7000", "Битола", "", "МК4002025123456"};
  EXPECT_EQ(store().buyer_address("Маркет ДООЕЛ", "4002025123456"), kept);
  EXPECT_EQ(window->text(QStringLiteral("customer_city")), QString());

  // A buyer typed into the fresh form brings its details; typed ones stay.
  window->type(QStringLiteral("customer_tax"), QStringLiteral("4002025123456"));
  emit window->line(QStringLiteral("customer_tax")).editingFinished();
  EXPECT_EQ(window->text(QStringLiteral("customer_street")), QStringLiteral("Партизанска"));
  EXPECT_EQ(window->text(QStringLiteral("customer_vat_number")), QStringLiteral("МК4002025123456"));
  window->type(QStringLiteral("customer_city"), QStringLiteral("Охрид"));
  emit window->line(QStringLiteral("customer_tax")).editingFinished();
  EXPECT_EQ(window->text(QStringLiteral("customer_city")), QStringLiteral("Охрид"));

  load_for_correction(id);
  EXPECT_EQ(window->text(QStringLiteral("customer_postal_code")), QStringLiteral("7000"));
  EXPECT_EQ(window->text(QStringLiteral("customer_address")),
            QStringLiteral("Партизанска 1, Битола"))
      << "the one-line address the page prints stays as typed";
}

// An item's tax indicator shows what its rate and the ground give until one
// is chosen in the table; the chosen one is kept with the item.
TEST_F(Save, AnItemsTaxIndicatorIsDerivedOrChosenInTheTableAndKeptWithIt) {
  fill(QStringLiteral("001/2025"));
  add(QStringLiteral("Извоз"), QStringLiteral("1"), QStringLiteral("100"), QStringLiteral("0"));
  const auto indicators = [&] {
    std::vector<std::string> shown;
    for (const auto& row : window->item_rows())
      shown.push_back(row.at(ItemTableModel::tax_indicator));
    return shown;
  };
  EXPECT_EQ(indicators(), (std::vector<std::string>{"DDV-A", "DDV-B", "DDV-G"}));
  auto* ground = window->new_invoice_tab().findChild<QComboBox*>(QStringLiteral("exemption"));
  ground->setCurrentIndex(ground->findData(QStringLiteral("DDV-7-I")));
  EXPECT_EQ(indicators(), (std::vector<std::string>{"DDV-A", "DDV-B", "DDV-7-I"}));

  QAbstractItemModel* model =
      window->new_invoice_tab().findChild<QTreeView*>(QStringLiteral("items"))->model();
  const auto at = [&](int row) { return model->index(row, ItemTableModel::tax_indicator); };
  EXPECT_TRUE(model->flags(at(0)) & Qt::ItemIsEditable);
  EXPECT_FALSE(model->flags(model->index(0, ItemTableModel::total)) & Qt::ItemIsEditable);
  EXPECT_FALSE(model->setData(at(0), QStringLiteral("НЕМА-ТАКОВ"))) << "only codes of the list";
  EXPECT_TRUE(model->setData(at(1), QStringLiteral("ZDSJD-5")));
  EXPECT_TRUE(model->setData(at(2), QStringLiteral("DDV-7-I")));  // what it has anyway
  EXPECT_EQ(indicators(), (std::vector<std::string>{"DDV-A", "ZDSJD-5", "DDV-7-I"}));
  window->press(QStringLiteral("Зачувај"));
  ASSERT_EQ(store().list_invoices().size(), 1u);
  const std::int64_t id = store().list_invoices()[0].id;
  std::vector<std::string> stored;
  for (const ItemRow& item : store().invoice(id).second) stored.push_back(item.tax_indicator);
  EXPECT_EQ(stored, (std::vector<std::string>{"", "ZDSJD-5", ""}))
      << "a derived indicator follows its ground";

  load_for_correction(id);
  EXPECT_EQ(indicators(), (std::vector<std::string>{"DDV-A", "ZDSJD-5", "DDV-7-I"}));
}

}  // namespace
}  // namespace fakturi::testing
