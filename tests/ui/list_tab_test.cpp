/*
 * Drives the invoice list of the running application window and checks what it shows, what it
 * stores and what it tells the user. A test writes invoices straight into the store, refreshes the
 * list, selects rows by position, presses buttons by caption, and then reads the table, the
 * correction form and the store. Message boxes, opened files and composed mail are recorded in
 * boxes, desktop and mail, and boxes.answers supplies the replies to questions. Rows are ordered
 * by date and then by id, both descending, so with equal dates row 0 is the invoice added last.
 * Several tests change the database behind the window's back to show when the tab reads it again.
 */
#include "ui/list_tab.h"
#include "core/dates.h"
#include "core/paths.h"
#include "tests/support/app_test.h"
#include "ui/invoice_table_model.h"
#include "ui/new_invoice_tab.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeView>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace fakturi::testing {
namespace {

// One item of 1 × 100.00 with 18 % VAT, which gives 18.00 and 118.00. These are the sums fields()
// puts on the invoice, so an invoice saved with this item alone adds up.
const ItemValues SERVICE{"Услуга", "пар.", "1", "100.00", "18", "100.00", "18.00", "118.00"};

// The sums are fixed to match SERVICE. A test that passes other items and cares about the totals
// has to set them itself, since nothing here adds the items up.
InvoiceFields fields(const std::string& number, const std::string& customer,
                     const std::string& issue_date = "2025-03-05") {
  InvoiceFields invoice;
  invoice.number = number;
  invoice.issue_date = issue_date;
  invoice.due_date = "2025-04-04";
  invoice.customer_name = customer;
  invoice.customer_address = "Илинденска 5, Скопје";
  invoice.customer_tax_no = "4030000000000";
  invoice.subtotal = "100.00";
  invoice.vat_total = "18.00";
  invoice.grand_total = "118.00";
  return invoice;
}

// The form suggests numbers in the current year's series, so tests that compare a suggestion build
// their numbers with this instead of a fixed year, which would stop matching when the year
// changes.
std::string this_year(const std::string& serial) {
  return serial + "/" + std::to_string(current_year());
}

// Shortens the steps the tests share. Invoices are known by the id the store returns, but selected
// by row, so a test has to know the order of the list or look the id up in shown().
class ListTabTest : public AppTest {
 protected:
  // Saves through the store and not through the form, so the table does not show the invoice until
  // refresh() runs. Returns the new id, which shown() later reports for its row.
  std::int64_t add(const InvoiceFields& invoice, const std::vector<ItemValues>& items = {SERVICE}) {
    return store().save_invoice(invoice, items);
  }
  std::int64_t add(const std::string& number, const std::string& customer = "Купувач") {
    return add(fields(number, customer));
  }

  // Needed after add(), and it also rebuilds the rows, so select() has to come after it.
  void refresh() { window->list_tab().refresh_list(); }

  // The invoice ids the table shows, top to bottom.
  std::vector<std::int64_t> shown() const { return window->listed(); }
  std::vector<std::string> row_texts(int row) const { return window->listed_row(row); }
  void select(std::initializer_list<int> rows) { window->select_invoices(rows); }
  int selected_rows() const { return window->selected_invoice_count(); }

  QTreeView& invoices() const { return window->invoice_table(); }

  // Sends the release alone, with no press before it, so the text of the search field stays as it
  // was. sendEvent delivers at once, and the caller can check the table on its next line.
  void release_key(Qt::Key key, bool auto_repeat = false) {
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(), auto_repeat);
    QApplication::sendEvent(&window->line("search"), &release);
  }

  // The list is rebuilt when a key is released, so the text is set first and the release follows.
  // Which key is released does not matter here.
  void search_for(const QString& text) {
    window->type("search", text);
    release_key(Qt::Key_A);
  }

  // Press, release, double click and release of `button` at `point` in the
  // table's viewport, as the windowing system delivers a double click.
  void double_click(QPoint point, Qt::MouseButton button = Qt::LeftButton) {
    // An item view receives mouse events on its viewport, and the points passed in are relative to
    // it, not to the tree view with its heading.
    QWidget* viewport = invoices().viewport();
    const QPointF local(point);
    const QPointF global(viewport->mapToGlobal(point));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, button, button, Qt::NoModifier);
    // The last two arguments before the modifiers are the button that changed and the buttons
    // still down. On a release none is down any more, hence NoButton.
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, button, Qt::NoButton,
                        Qt::NoModifier);
    QMouseEvent twice(QEvent::MouseButtonDblClick, local, global, button, button, Qt::NoModifier);
    QMouseEvent release_again(QEvent::MouseButtonRelease, local, global, button, Qt::NoButton,
                              Qt::NoModifier);
    // The order matters: the single press reaches the view before the double click, so whatever
    // the press does to the selection has already happened when the double click is handled.
    QApplication::sendEvent(viewport, &press);
    QApplication::sendEvent(viewport, &release);
    QApplication::sendEvent(viewport, &twice);
    QApplication::sendEvent(viewport, &release_again);
  }

  // File names here hold Cyrillic letters, so they go through utf8_path instead of the platform's
  // narrow encoding. The slash of an invoice number is a hyphen in the name: 002/2025 becomes
  // 002-2025.
  std::filesystem::path pdf_of(const std::string& file_name) const {
    return pdf_folder() / utf8_path(file_name);
  }

  QString title() const { return app->windowTitle(); }
  // Empty while the form holds a new invoice; otherwise the id of the invoice being corrected.
  std::optional<std::int64_t> editing_id() const { return window->new_invoice_tab().editing_id(); }
};

TEST_F(ListTabTest, ShowsEveryInvoiceInItsColumnsNewestFirst) {
  const std::int64_t first = add(fields("001/2025", "ACME Ltd", "2025-01-10"));
  // SQLite keeps the last AUTOINCREMENT id in this table, so the next invoice gets 1233 + 1 =
  // 1234. The row exists only after a first insert, which is why one invoice is added before this.
  run_sql(dir / "fakturi.db", "UPDATE sqlite_sequence SET seq = 1233 WHERE name = 'invoices'");
  InvoiceFields large = fields("012/2025", "Марко Петров");
  large.subtotal = "1046.19";
  large.vat_total = "188.31";
  large.grand_total = "1234.50";
  const std::int64_t big_id = add(large);
  // A date that is no date is shown as stored.
  const std::int64_t odd = add(fields("013/2025", "Стар запис", "5/3/2025"));
  const std::int64_t same_day = add(fields("014/2025", "Ана", "2025-03-05"));
  refresh();

  ASSERT_EQ(big_id, 1234);
  // The dates decide first. The odd date \"5/3/2025\" comes out on top, as it does when dates are
  // compared as text, because 5 is greater than the 2 of 2025. The two invoices of 5 March follow
  // with the higher id first, and January is last.
  EXPECT_EQ(shown(), (std::vector<std::int64_t>{odd, same_day, big_id, first}));
  // The serial is the id, with no thousands gap even at four digits, while the sums do get one.
  // The amount 1234.50 is owed as 1 235.00, so a half goes up; rounding halves to the even number
  // would give 1 234.00.
  EXPECT_EQ(row_texts(2),
            // What is owed is the total to pay, rounded to the denar.
            (std::vector<std::string>{"1234", "012/2025", "Фактура", "05.03.2025", "Марко Петров",
                                      "1 046.19", "188.31", "1 234.50", "0.00", "Неплатена",
                                      "1 235.00", ""}));
  // Id 1 is padded to three digits, and the stored 2025-01-10 is turned into day, month, year.
  EXPECT_EQ(row_texts(3),
            (std::vector<std::string>{"001", "001/2025", "Фактура", "10.01.2025", "ACME Ltd",
                                      "100.00", "18.00", "118.00", "0.00", "Неплатена", "118.00",
                                      ""}));
  EXPECT_EQ(row_texts(0)[InvoiceTableModel::date], "5/3/2025");

  const QAbstractItemModel* model = invoices().model();
  std::vector<std::string> shown_headings;
  for (int column = 0; column < model->columnCount(); ++column) {
    shown_headings.push_back(model->headerData(column, Qt::Horizontal).toString().toStdString());
    // The model hands out alignment as a plain integer, which is turned back into flags. The mask
    // below drops any vertical part, so only left or right is compared.
    const auto alignment =
        Qt::Alignment(model->index(0, column).data(Qt::TextAlignmentRole).toInt());
    // Text columns are aligned left. The rest, which are the serial, the number, the date and the
    // sums, are aligned right.
    const bool text_column =
        column == InvoiceTableModel::customer || column == InvoiceTableModel::status ||
        column == InvoiceTableModel::kind || column == InvoiceTableModel::efaktura_status;
    EXPECT_EQ(alignment & Qt::AlignHorizontal_Mask, text_column ? Qt::AlignLeft : Qt::AlignRight)
        << "column " << column;
  }
  EXPECT_EQ(shown_headings,
            (std::vector<std::string>{"Сериски бр.", "Број", "Вид", "Датум", "Купувач", "Без ДДВ",
                                      "ДДВ", "Вкупно", "Платено", "Статус", "Останува",
                                      "Статус е-Фактура"}));
  EXPECT_EQ(invoices().accessibleName(), QStringLiteral("Издадени фактури"));
  EXPECT_EQ(invoices().selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_FALSE(invoices().rootIsDecorated());
  // With both scroll bars off, a column that did not fit could not be scrolled to.
  // EveryColumnAndItsHeadingFitsTheSmallestWindow checks the widths this depends on.
  EXPECT_EQ(invoices().verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(invoices().horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

// Regression: a stored sum that fmt refuses (too large, or no number at all)
// threw out of the table's painting and ended the program.
TEST_F(ListTabTest, ShowsASumThatCannotBeFormattedAsStored) {
  InvoiceFields invoice = fields("001/2025", "Купувач");
  // One value is a valid number far too large for a sum of money, the other is no number at all.
  // The total keeps its normal 118.00, to show that one bad cell does not spoil its neighbours.
  invoice.subtotal = "1E+30";
  invoice.vat_total = "непознато";
  add(invoice);
  refresh();
  // The texts alone could be read from a hidden window. Showing the tab and running the event loop
  // makes the table paint itself, which is where the failure showed.
  app->show();
  window->show_tab("list_tab");
  QApplication::processEvents();

  const std::vector<std::string> texts = row_texts(0);
  EXPECT_EQ(texts[InvoiceTableModel::base], "1E+30");
  EXPECT_EQ(texts[InvoiceTableModel::vat], "непознато");
  EXPECT_EQ(texts[InvoiceTableModel::total], "118.00");
  // grab() renders the table once more, directly from the test and not from the event loop.
  EXPECT_FALSE(invoices().grab().isNull());
}

TEST_F(ListTabTest, SearchMatchesNumberOrBuyerExactlyAsTyped) {
  const std::int64_t acme = add("001/2025", "ACME Ltd");
  const std::int64_t marko = add("002/2025", "Марко Петров");
  const std::int64_t sons = add("003/2025", "Петров и син");
  const std::int64_t lower = add("X-4", "acme");
  // With neither number nor buyer, this row tells the two wildcards apart: % also matches empty
  // text, while _ needs one character.
  const std::int64_t blank = add("", "");
  // The five share an issue date, so the order is simply the last added first. The expected lists
  // below keep to the same order.
  const std::vector<std::int64_t> all{blank, lower, sons, marko, acme};

  struct Case {
    const char* search;
    std::vector<std::int64_t> expected;
  };
  // The text is used as a pattern looked for anywhere in the number or the buyer. For example
  // \"/2025\" finds the three numbers of that year and leaves out X-4 and the blank invoice, and %
  // and _ keep their wildcard meaning.
  const Case cases[] = {
      {"", all},
      {"%", all},
      {"_", {lower, sons, marko, acme}},  // any one character: every non-empty field
      {"acme", {lower, acme}},            // Latin letters match in either case
      {"ACME", {lower, acme}},
      {"Петров", {sons, marko}},
      {"петров", {}},       // Cyrillic letters match only in the same case
      {"Петров ", {sons}},  // not trimmed: the trailing space must be there
      {"/2025", {sons, marko, acme}},
  };
  for (const Case& c : cases) {
    search_for(QString::fromUtf8(c.search));
    EXPECT_EQ(shown(), c.expected) << "search \"" << c.search << "\"";
  }
}

TEST_F(ListTabTest, EveryKeyReleaseAndRefreshReadTheDatabaseAgain) {
  add("001/2025");
  refresh();
  // A second connection to the same file. What it saves is not announced to the window, so a new
  // row in the table proves that the tab has read the file again.
  Database other_copy(dir / "fakturi.db");

  // A key that leaves the text as it was still rebuilds, and so clears the selection.
  for (Qt::Key key : {Qt::Key_Shift, Qt::Key_Left}) {
    // Selected anew in each round, so that the count of 0 below shows a rebuild and not a
    // selection that was empty all along.
    select({0});
    other_copy.save_invoice(fields("key " + std::to_string(key), "Купувач"), {SERVICE});
    // Counted through the second connection, independently of the window under test.
    const std::size_t stored = other_copy.list_invoices().size();
    release_key(key);
    EXPECT_EQ(shown().size(), stored);
    EXPECT_EQ(selected_rows(), 0);
  }

  // While a key is held down, only its final release rebuilds.
  other_copy.save_invoice(fields("held", "Купувач"), {SERVICE});
  // The table holds the first invoice and the two added in the loop, so it stays at 3 while
  // \"held\" is already stored as the fourth. The release that is not a repeat then brings it in.
  release_key(Qt::Key_Backspace, true);
  EXPECT_EQ(shown().size(), 3u);
  release_key(Qt::Key_Backspace);
  EXPECT_EQ(shown().size(), 4u);

  other_copy.save_invoice(fields("button", "Купувач"), {SERVICE});
  // The refresh button takes the same path without any key: the fifth invoice appears, and no
  // message is shown.
  window->press(QStringLiteral("Освежи"));
  EXPECT_EQ(shown().size(), 5u);
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(ListTabTest, ActionsWithNothingSelectedOnlyTellTheUser) {
  add("001/2025");
  refresh();
  const QString before = title();
  // A pair of button caption and the box it must bring up. box_lines() writes a box as
  // kind|title|text, so one string checks all three.
  const std::pair<const char*, const char*> cases[] = {
      {"Корегирај избрана", "information|Изберете фактура|Изберете фактура за корекција."},
      {"Избриши избрана", "information|Изберете фактура|Изберете фактура за бришење."},
      {"Отвори PDF", "information|Изберете фактура|Изберете фактура од списокот."},
      {"Испрати по е-пошта…", "information|Изберете фактура|Изберете фактура од списокот."},
  };
  for (const auto& [button_text, box] : cases) {
    // Without clearing, the boxes of earlier buttons would still be in the list and the comparison
    // with a single line would fail.
    boxes.shown.clear();
    window->press(QString::fromUtf8(button_text));
    EXPECT_EQ(box_lines(), std::vector<std::string>{box});
  }
  // None of the four buttons may have had an effect: no correction begun, no invoice gone, no file
  // opened, no mail composed.
  EXPECT_FALSE(editing_id());
  EXPECT_EQ(title(), before);
  EXPECT_EQ(shown().size(), 1u);
  EXPECT_TRUE(desktop.opened.empty());
  EXPECT_TRUE(mail.composed.empty());
}

TEST_F(ListTabTest, TheSelectedInvoiceGoesByMailToItsBuyersKeptAddress) {
  add("001/2025");
  const std::int64_t id = add("002/2025");
  // The address is kept under the buyer's name and tax number together, so both must equal what
  // add() stored on the invoice.
  store().save_buyer_email("Купувач", fields("002/2025", "Купувач").customer_tax_no,
                           "kupuvac@primer.mk");
  refresh();
  // Both invoices have the same date, so row 0 is 002/2025, the one added second.
  select({0});
  window->press(QStringLiteral("Испрати по е-пошта…"));
  ASSERT_EQ(mail.composed.size(), 1u);
  EXPECT_EQ(mail.composed[0].to, "kupuvac@primer.mk");
  EXPECT_EQ(mail.composed[0].subject, "Фактура бр. 002/2025");
  EXPECT_EQ(mail.composed[0].attachment, pdf_of("Фактура 002-2025.pdf"));
  // The test did not create a PDF beforehand, so its presence shows that sending makes the file
  // first. It is attached and not opened.
  EXPECT_TRUE(std::filesystem::is_regular_file(mail.composed[0].attachment));
  EXPECT_TRUE(desktop.opened.empty());

  // One another copy deleted meanwhile is told, and nothing is sent.
  store().delete_invoice(id);
  window->press(QStringLiteral("Испрати по е-пошта…"));
  EXPECT_EQ(mail.composed.size(), 1u);
  ASSERT_FALSE(boxes.shown.empty());
  EXPECT_EQ(boxes.shown.back().title, QStringLiteral("Фактурата не постои"));
}

TEST_F(ListTabTest, ActionsTakeTheTopmostSelectedRowOnly) {
  const std::int64_t oldest = add("001/2025");
  const std::int64_t middle = add("002/2025");
  const std::int64_t newest = add("003/2025");
  refresh();
  ASSERT_EQ(shown(), (std::vector<std::int64_t>{newest, middle, oldest}));

  // The lower row is named first, so picking the first one selected instead of the topmost would
  // give the oldest invoice and fail.
  select({2, 0});
  window->press(QStringLiteral("Корегирај избрана"));
  EXPECT_EQ(editing_id(), newest);

  // Start from an empty selection, so that row 0 is out of it and row 1 becomes the topmost.
  invoices().clearSelection();
  select({2, 1});
  window->press(QStringLiteral("Отвори PDF"));
  EXPECT_EQ(desktop.opened, std::vector<std::filesystem::path>{pdf_of("Фактура 002-2025.pdf")});
  EXPECT_TRUE(std::filesystem::is_regular_file(pdf_of("Фактура 002-2025.pdf")));

  invoices().clearSelection();
  select({1, 2});
  boxes.answers = {true};
  window->press(QStringLiteral("Избриши избрана"));
  ASSERT_FALSE(boxes.shown.empty());
  EXPECT_EQ(boxes.shown.back().text,
            QStringLiteral("Сигурно сакате да ја избришете фактурата 002/2025?\n\n"
                           "Ова не може да се врати."));
  // Row 2 was selected as well, yet 001/2025 is still there: one press deletes one invoice.
  EXPECT_EQ(shown(), (std::vector<std::int64_t>{newest, oldest}));
}

// The box that asks before typed work is replaced, in the kind|title|text form of box_lines(). The
// number is that of the invoice about to be loaded, not of the one in the form.
std::string REPLACE_QUESTION(const std::string& number) {
  return "question|Незачувана фактура|Фактурата во формуларот не е зачувана. Да се отвори "
         "фактурата " +
         number + " за корекција? Внесеното во формуларот ќе се изгуби.";
}

// Loading an invoice for correction threw a typed invoice away unasked.
TEST_F(ListTabTest, CorrectionAsksOnlyWhenItWouldReplaceTypedWork) {
  const std::int64_t first = add("001/2025");
  const std::int64_t second = add("002/2025");
  refresh();
  // Starts a correction by id. It goes back to the list first, because a loaded correction
  // switches to the form, and finds the row by searching the ids shown. The id must be in the
  // list: otherwise the search ends one past the last row. Clearing the boxes leaves just those of
  // this press to check.
  const auto correct = [&](std::int64_t id) {
    window->show_tab("list_tab");
    const std::vector<std::int64_t> ids = shown();
    select({static_cast<int>(std::find(ids.begin(), ids.end(), id) - ids.begin())});
    boxes.shown.clear();
    window->press(QStringLiteral("Корегирај избрана"));
  };
  struct Case {
    const char* what;
    // Puts the form into the state under test. It runs after reset(), so no case depends on the
    // one before it.
    std::function<void()> before;  // from a fresh form
    bool asks;
  };
  const std::vector<Case> cases = {
      {"a fresh form", [] {}, false},
      {"only the add row typed, which loading keeps",
       [&] { window->type("desc", QStringLiteral("Услуга")); }, false},
      {"a buyer typed", [&] { window->type("customer", QStringLiteral("Маркет")); }, true},
      {"an item added",
       [&] {
         window->add_item({.description = QStringLiteral("Услуга"), .price = QStringLiteral("1")});
       },
       true},
      {"another correction left as loaded",
       [&] {
         boxes.answers = {true};
         correct(first);
         ASSERT_EQ(editing_id(), first);
       },
       false},
      {"another correction changed",
       [&] {
         // No answer is set for this first load, as the form was just reset and there is nothing
         // to ask about.
         correct(first);
         ASSERT_EQ(editing_id(), first);
         window->type("note", QStringLiteral("Нова забелешка"));
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    window->new_invoice_tab().reset();
    c.before();
    // Taken after the form was prepared, so that a refused question can be shown to leave the
    // fields, the items and the invoice under correction as they were.
    const FormSnapshot before = window->snapshot();
    const auto editing_before = editing_id();

    // The first try is answered with no. In the cases that must not ask, an unexpected question
    // would therefore also keep the second invoice from loading.
    boxes.answers = {false};
    correct(second);
    if (c.asks) {
      EXPECT_EQ(box_lines(), std::vector<std::string>{REPLACE_QUESTION("002/2025")});
      EXPECT_EQ(window->snapshot(), before);
      EXPECT_EQ(editing_id(), editing_before);
      // The same press again, now answered with yes. Both branches then end with the second
      // invoice in the form, which the two checks below share.
      boxes.answers = {true};
      correct(second);
    } else {
      EXPECT_TRUE(boxes.shown.empty()) << ::testing::PrintToString(box_lines());
    }
    EXPECT_EQ(editing_id(), second);
    EXPECT_EQ(window->text("number"), QStringLiteral("002/2025"));
  }
}

TEST_F(ListTabTest, CorrectionLoadsTheStoredInvoiceAndLeavesTheAddRowAlone) {
  InvoiceFields invoice = fields("005/2025", "Марко Петров");
  invoice.due_date = "по договор";  // shown as stored, as in the table
  invoice.note = "Прв ред\nВтор ред";
  invoice.subtotal = "1046.19";
  invoice.vat_total = "188.31";
  invoice.grand_total = "1234.50";
  // The stored amounts differ on purpose from quantity × price: 1.50 × 0.34 is 0.51, not 100.00,
  // and 1E+2 × 9.4600 is 946.00, not 946.19. Loading that recomputed or reformatted a value would
  // show up below. The item amounts do add up to the invoice: 100.00 + 946.19 = 1046.19, 18.00 +
  // 170.31 = 188.31 and 118.00 + 1116.50 = 1234.50.
  const std::vector<ItemValues> stored_items{
      {"Превод", "стр.", "1.50", "0.34", "18", "100.00", "18.00", "118.00"},
      {"Лектура", "", "1E+2", "9.4600", "18.0", "946.19", "170.31", "1116.50"},
  };
  const std::int64_t id = add(invoice, stored_items);
  refresh();
  // The buyer is typed work that will be lost, and so brings up the question. The five fields
  // after it belong to the add row and must survive the loading.
  window->type("customer", QStringLiteral("непотребно"));
  window->type("desc", QStringLiteral("остави"));
  window->type("unit", QStringLiteral("кг"));
  window->type("qty", QStringLiteral("3"));
  window->type("price", QStringLiteral("9"));
  window->type("vat", QStringLiteral("5"));
  window->show_tab("list_tab");

  select({0});
  boxes.answers = {true};  // the typed buyer is asked about, and given up
  window->press(QStringLiteral("Корегирај избрана"));

  EXPECT_EQ(box_lines(), std::vector<std::string>{REPLACE_QUESTION("005/2025")});
  EXPECT_EQ(editing_id(), id);
  const FormSnapshot form = window->snapshot();
  // The issue date is turned from 2025-03-05 into the form's notation, while a due date that is no
  // date is passed on unchanged. The line break in the note has to survive too.
  EXPECT_EQ(form.fields, (std::map<std::string, std::string>{
                             {"number", "005/2025"},
                             {"issue_date", "05.03.2025"},
                             {"due_date", "по договор"},
                             {"customer", "Марко Петров"},
                             {"customer_address", "Илинденска 5, Скопје"},
                             {"customer_tax", "4030000000000"},
                             {"note", "Прв ред\nВтор ред"},
                             // The add row keeps what it held.
                             {"desc", "остави"},
                             {"unit", "кг"},
                             {"qty", "3"},
                             {"price", "9"},
                             {"vat", "5"},
                         }));
  ASSERT_EQ(form.rows.size(), 2u);
  for (std::size_t row = 0; row < 2; ++row) {
    const ItemValues& v = stored_items[row];
    // Compared as text, so 1E+2 and 18.0 must appear in the form exactly as stored.
    EXPECT_EQ(form.rows[row], (std::vector<std::string>{v.description, v.unit, v.quantity, v.price,
                                                        v.vat_rate, v.base, v.vat_amount, v.total}))
        << "row " << row;
  }
  EXPECT_EQ(form.total, "Вкупно: 1 234.50 ден.");
  EXPECT_EQ(title(), QStringLiteral("Tovel фактури — корекција на 005/2025"));
  EXPECT_EQ(window->current_tab(), QStringLiteral("new_tab"));
}

TEST_F(ListTabTest, SavedCorrectionKeepsIdAndSerialAndRenumbersTheItems) {
  const std::int64_t other = add("001/2025");
  const std::vector<ItemValues> three{
      {"Прва", "пар.", "1", "10.00", "18", "10.00", "1.80", "11.80"},
      {"Втора", "пар.", "2", "10.00", "18", "20.00", "3.60", "23.60"},
      {"Трета", "пар.", "3", "10.00", "18", "30.00", "5.40", "35.40"},
  };
  // The invoice keeps the 118.00 of fields(), although these items come to 11.80 + 23.60 + 35.40 =
  // 70.80. The total checked after saving can therefore come only from a new calculation.
  const std::int64_t id = add(fields("002/2025", "Стар купувач"), three);
  refresh();
  select({0});
  window->press(QStringLiteral("Корегирај избрана"));
  ASSERT_EQ(editing_id(), id);

  // Removes the first item, so the other two have to move up.
  window->select_item(0);
  window->press(QStringLiteral("Избриши избрана ставка"));
  window->type("customer", QStringLiteral("Нов купувач"));
  window->press(QStringLiteral("Зачувај"));

  EXPECT_EQ(box_lines(),
            std::vector<std::string>{
                "information|Зачувано|Фактура 002/2025 е зачувана во локалната база."});
  const auto [row, stored_items] = store().invoice(id);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->customer_name, "Нов купувач");
  // The two items left give 23.60 + 35.40 = 59.00.
  EXPECT_EQ(row->grand_total, "59.00");
  ASSERT_EQ(stored_items.size(), 2u);
  EXPECT_EQ(stored_items[0].description, "Втора");
  // Positions count from 1 without gaps: the former second item is now 1 and the third is 2.
  EXPECT_EQ(stored_items[0].position, 1);
  EXPECT_EQ(stored_items[1].description, "Трета");
  EXPECT_EQ(stored_items[1].position, 2);
  // The test does not call refresh() after saving, so the save itself has updated the list. The
  // invoice keeps its id, and with it its row and its serial.
  EXPECT_EQ(shown(), (std::vector<std::int64_t>{id, other}));
  EXPECT_EQ(row_texts(0)[InvoiceTableModel::serial], "002");
  EXPECT_EQ(row_texts(0)[InvoiceTableModel::customer], "Нов купувач");
  // Saving ends the correction: the form no longer points at an invoice, and the title loses the
  // number.
  EXPECT_FALSE(editing_id());
  EXPECT_EQ(title(), QStringLiteral("Tovel фактури"));
}

TEST_F(ListTabTest, DeletionAsksFirstAndNoChangesNothing) {
  const std::int64_t id = add("012/2025");
  refresh();
  select({0});
  const std::string question =
      "question|Потврда за бришење|Сигурно сакате да ја избришете фактурата 012/2025?\n\n"
      "Ова не може да се врати.";

  boxes.answers = {false};
  window->press(QStringLiteral("Избриши избрана"));
  EXPECT_EQ(box_lines(), std::vector<std::string>{question});
  EXPECT_TRUE(store().invoice(id).first);
  EXPECT_EQ(shown(), std::vector<std::int64_t>{id});
  // A refusal leaves the selection in place, which is why the second press needs no new select().
  EXPECT_EQ(selected_rows(), 1);

  boxes.answers = {true};
  window->press(QStringLiteral("Избриши избрана"));
  // The boxes were not cleared in between, so both questions are listed, and the second is worded
  // like the first.
  EXPECT_EQ(box_lines(), (std::vector<std::string>{question, question}));
  const auto [row, stored_items] = store().invoice(id);
  EXPECT_FALSE(row);
  EXPECT_TRUE(stored_items.empty());
  EXPECT_TRUE(shown().empty());
}

// Deleting an invoice took its recorded payments with it unsaid.
TEST_F(ListTabTest, DeletionNamesThePaymentsThatGoWithTheInvoice) {
  const std::int64_t id = add("012/2025");
  // The question names the sum of the payments, 1000.50 + 234.00 = 1234.50, and not each of them.
  store().add_payment(id, "2025-03-10", "1000.50", "");
  store().add_payment(id, "2025-03-12", "234.00", "");
  refresh();
  select({0});
  boxes.answers = {true};
  window->press(QStringLiteral("Избриши избрана"));
  EXPECT_EQ(box_lines(),
            std::vector<std::string>{
                "question|Потврда за бришење|Сигурно сакате да ја избришете фактурата "
                "012/2025?\n\nСо фактурата ќе се избришат и евидентираните плаќања на вкупен "
                "износ од 1 234.50 ден.\n\nОва не може да се врати."});
  EXPECT_FALSE(store().invoice(id).first);
  EXPECT_TRUE(store().payments(id).empty());
}

// Regression: a payment another copy recorded while the question was open
// went with the invoice, though the question had named none.
TEST_F(ListTabTest, APaymentRecordedWhileTheDeletionIsAskedIsNamedBeforeItGoes) {
  const std::int64_t id = add("012/2025");
  refresh();
  select({0});
  bool recorded = false;
  // Runs when a box comes up, that is, while the question is open. std::exchange returns the old
  // value and sets the flag, so the payment is stored at the first box and not again at the
  // second.
  boxes.on_show = [&](const FakeMessageBoxes::Box&) {
    if (!std::exchange(recorded, true)) store().add_payment(id, "2025-03-10", "500.00", "");
  };
  // Yes to the question without payments, no to the one that follows. The first yes must not
  // delete anything, because what it agreed to has changed in the meantime.
  boxes.answers = {true, false};
  window->press(QStringLiteral("Избриши избрана"));
  EXPECT_EQ(box_lines(),
            (std::vector<std::string>{
                "question|Потврда за бришење|Сигурно сакате да ја избришете фактурата "
                "012/2025?\n\nОва не може да се врати.",
                "question|Потврда за бришење|Сигурно сакате да ја избришете фактурата "
                "012/2025?\n\nСо фактурата ќе се избришат и евидентираните плаќања на вкупен "
                "износ од 500.00 ден.\n\nОва не може да се врати."}));
  // The no to the second question counts: the invoice and its new payment of 500.00 are both kept.
  EXPECT_TRUE(store().invoice(id).first);
  EXPECT_EQ(store().payments(id).size(), 1u);
}

TEST_F(ListTabTest, DeletingTheInvoiceUnderCorrectionResetsTheForm) {
  add(this_year("001"));
  const std::int64_t highest = add(this_year("002"));
  refresh();
  select({0});
  window->press(QStringLiteral("Корегирај избрана"));
  ASSERT_EQ(editing_id(), highest);
  ASSERT_EQ(window->text("number").toStdString(), this_year("002"));

  // The correction is still open in the form while its own invoice is deleted from the list.
  select({0});
  boxes.answers = {true};
  window->press(QStringLiteral("Избриши избрана"));

  EXPECT_FALSE(editing_id());
  EXPECT_EQ(title(), QStringLiteral("Tovel фактури"));
  // The next number is suggested after the deletion, so the deleted one comes back.
  EXPECT_EQ(window->text("number").toStdString(), this_year("002"));
  EXPECT_TRUE(window->text("customer").isEmpty());
  EXPECT_TRUE(window->item_rows().empty());
  EXPECT_EQ(shown().size(), 1u);
}

TEST_F(ListTabTest, DeletingAnotherInvoiceLeavesTheCorrectionAlone) {
  const std::int64_t other = add("001/2025");
  const std::int64_t corrected = add("002/2025");
  refresh();
  select({0});
  window->press(QStringLiteral("Корегирај избрана"));
  // A change that is not saved. Were the form reset or loaded again by the deletion, this text
  // would be gone.
  window->type("customer", QStringLiteral("Изменет купувач"));
  const QString correction_title = title();

  // Row 1 is 001/2025, the invoice that is not in the form.
  invoices().clearSelection();
  select({1});
  boxes.answers = {true};
  window->press(QStringLiteral("Избриши избрана"));

  EXPECT_FALSE(store().invoice(other).first);
  EXPECT_EQ(editing_id(), corrected);
  EXPECT_EQ(title(), correction_title);
  EXPECT_EQ(window->text("customer"), QStringLiteral("Изменет купувач"));
  EXPECT_EQ(window->text("number"), QStringLiteral("002/2025"));
  EXPECT_EQ(window->item_rows().size(), 1u);
  EXPECT_EQ(shown(), std::vector<std::int64_t>{corrected});
}

// Regression: deleting the newest invoice left the form suggesting the number
// after it, so the next invoice saved skipped a number.
TEST_F(ListTabTest, DeletingAnInvoiceSuggestsTheNextNumberAgainUnlessTheUserTypedOne) {
  add(this_year("001"));
  const std::int64_t newest = add(this_year("002"));
  // The two invoices were saved without the form, so it is reset to make it suggest a number
  // again: after 001 and 002 that is 003.
  window->new_invoice_tab().reset();
  ASSERT_EQ(window->text("number").toStdString(), this_year("003"));
  window->type("customer", QStringLiteral("Започнат купувач"));
  refresh();

  // Row 0 is 002, so once it is deleted the highest number left is 001 and the suggestion falls
  // from 003 back to 002.
  select({0});
  boxes.answers = {true};
  window->press(QStringLiteral("Избриши избрана"));

  ASSERT_FALSE(store().invoice(newest).first);
  EXPECT_EQ(window->text("number").toStdString(), this_year("002"));
  // What the user typed stays, and the form still counts as typed into.
  EXPECT_EQ(window->text("customer"), QStringLiteral("Започнат купувач"));
  EXPECT_TRUE(window->new_invoice_tab().has_unsaved_input());

  // A number the user typed is theirs.
  window->type("number", QStringLiteral("050/2025"));
  // Row 0 is now 001, the last invoice left. Its deletion would change a suggested number again,
  // but the typed 050/2025 has to stay.
  select({0});
  boxes.answers = {true};
  window->press(QStringLiteral("Избриши избрана"));
  EXPECT_TRUE(shown().empty());
  EXPECT_EQ(window->text("number"), QStringLiteral("050/2025"));
}

TEST_F(ListTabTest, AnInvoiceAnotherCopyDeletedIsReportedAndNothingBegins) {
  const std::int64_t vanished = add("001/2025");
  const std::int64_t corrected = add("002/2025");
  refresh();
  select({0});
  window->press(QStringLiteral("Корегирај избрана"));
  ASSERT_EQ(editing_id(), corrected);
  const QString correction_title = title();

  // Deleted through a connection of its own and without a refresh, so row 1 still shows an invoice
  // that no longer exists.
  Database(dir / "fakturi.db").delete_invoice(vanished);
  const std::string missing =
      "information|Фактурата не постои|Фактурата повеќе не постои во базата.";
  // Each action has to find out from the database that the row is stale. Deletion reports it as
  // well instead of asking for confirmation, since exactly one box is expected.
  for (const char* button_text : {"Корегирај избрана", "Избриши избрана", "Отвори PDF"}) {
    boxes.shown.clear();
    invoices().clearSelection();
    select({1});
    window->press(QString::fromUtf8(button_text));
    EXPECT_EQ(box_lines(), std::vector<std::string>{missing}) << button_text;
  }
  EXPECT_EQ(editing_id(), corrected);
  EXPECT_EQ(title(), correction_title);
  EXPECT_EQ(window->text("number"), QStringLiteral("002/2025"));
  EXPECT_TRUE(desktop.opened.empty());
  // The stale row is still listed: these messages do not rebuild the table, and it goes with the
  // next refresh.
  EXPECT_EQ(shown(), (std::vector<std::int64_t>{corrected, vanished}));
}

TEST_F(ListTabTest, FailingDatabaseCallsAreShownAndAFailedRebuildLeavesTheTableEmpty) {
  add("001/2025");
  refresh();
  {
    // Overwrites the whole file with bytes that are no SQLite database. The inner block closes the
    // stream, so the bytes are on disk before the first button is pressed.
    std::ofstream junk(dir / "fakturi.db", std::ios::binary | std::ios::trunc);
    junk << std::string(4096, 'x');
  }
  // The order matters: the first three buttons need row 0, and the refresh comes last because its
  // failed rebuild empties the table.
  for (const char* button_text : {"Корегирај избрана", "Избриши избрана", "Отвори PDF", "Освежи"}) {
    boxes.shown.clear();
    invoices().clearSelection();
    select({0});
    window->press(QString::fromUtf8(button_text));
    ASSERT_EQ(boxes.shown.size(), 1u) << button_text;
    EXPECT_EQ(boxes.shown[0].kind, FakeMessageBoxes::Kind::error) << button_text;
    EXPECT_EQ(boxes.shown[0].title, QStringLiteral("Грешка при читање на базата")) << button_text;
    EXPECT_FALSE(boxes.shown[0].text.isEmpty()) << button_text;
  }
  EXPECT_TRUE(shown().empty());
  EXPECT_FALSE(editing_id());
  EXPECT_EQ(title(), QStringLiteral("Tovel фактури"));
  EXPECT_TRUE(desktop.opened.empty());
}

// Regression: a deletion the store refused was titled as a reading error.
TEST_F(ListTabTest, ADeletionTheStoreRefusesIsTitledAsSuch) {
  const std::int64_t id = add("001/2025");
  refresh();
  // The trigger makes SQLite abort any deletion from the invoices table with this message. Reading
  // still works, so the question comes up as usual and the failure happens only after the yes.
  run_sql(dir / "fakturi.db",
          "CREATE TRIGGER keep BEFORE DELETE ON invoices BEGIN SELECT RAISE(ABORT, 'заклучено'); "
          "END;");
  select({0});
  boxes.answers = {true};
  window->press(QStringLiteral("Избриши избрана"));
  // Box 0 is the question, box 1 the error.
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[1].kind, FakeMessageBoxes::Kind::error);
  EXPECT_EQ(boxes.shown[1].title, QStringLiteral("Грешка при бришење"));
  EXPECT_TRUE(boxes.shown[1].text.startsWith(QStringLiteral("Фактурата не е избришана")))
      << boxes.shown[1].text.toStdString();
  // The database's own message closes the text, so the user also sees the reason.
  EXPECT_TRUE(boxes.shown[1].text.endsWith(QStringLiteral("заклучено")))
      << boxes.shown[1].text.toStdString();
  // Opening a file refuses triggers, which stand in for the failure here.
  run_sql(dir / "fakturi.db", "DROP TRIGGER keep;");
  EXPECT_TRUE(store().invoice(id).first);
  EXPECT_EQ(shown(), std::vector<std::int64_t>{id});
}

// Regression: a stored amount that is no number (a file edited by another
// tool) showed the parser's English "not a decimal number"; and a correction
// of such an invoice began half way.
TEST_F(ListTabTest, AStoredAmountThatIsNoNumberIsReportedInMacedonianForItsInvoice) {
  add("004/2025");
  refresh();
  // The third character is the letter O and not a zero. There is one invoice with one item, so the
  // update without a condition touches just that row.
  run_sql(dir / "fakturi.db", "UPDATE invoice_items SET total = '11O.00'");
  // Typed work would normally bring up the question about replacing it. Two boxes in all, both
  // errors, show that the stored amounts are checked before that question is asked.
  window->type("customer", QStringLiteral("Нова фактура"));
  const QString before_title = title();

  select({0});
  window->press(QStringLiteral("Отвори PDF"));
  select({0});
  window->press(QStringLiteral("Корегирај избрана"));

  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[0].title, QStringLiteral("Неуспешно создавање PDF"));
  EXPECT_TRUE(boxes.shown[0].text.startsWith(
      QStringLiteral("PDF за фактурата 004/2025 не може да се создаде.")))
      << boxes.shown[0].text.toStdString();
  EXPECT_EQ(boxes.shown[1].title, QStringLiteral("Фактурата не може да се корегира"));
  EXPECT_TRUE(boxes.shown[1].text.contains(QStringLiteral("004/2025")))
      << boxes.shown[1].text.toStdString();
  // The message must not pass on the parser's own English wording.
  for (const auto& box : boxes.shown) {
    EXPECT_EQ(box.kind, FakeMessageBoxes::Kind::error);
    EXPECT_FALSE(box.text.contains(QStringLiteral("decimal"))) << box.text.toStdString();
  }
  EXPECT_TRUE(desktop.opened.empty());
  EXPECT_FALSE(editing_id());
  EXPECT_EQ(title(), before_title);
  // The form is as it was before the failed correction: the typed buyer is there, and no item of
  // the broken invoice has been added.
  EXPECT_EQ(window->text("customer"), QStringLiteral("Нова фактура"));
  EXPECT_TRUE(window->item_rows().empty());
}

TEST_F(ListTabTest, DoubleClickOpensTheRowUnderItOrActsOnTheSelectionAsItWas) {
  add("001/2025");
  add("002/2025");
  refresh();
  app->show();
  window->show_tab("list_tab");
  // Row rectangles depend on the layout, so the window has to be shown and its events handled
  // before visualRect is asked.
  QApplication::processEvents();
  const QRect second_row = invoices().visualRect(invoices().model()->index(1, 1));
  ASSERT_TRUE(second_row.isValid());
  // A point in the empty area: three row heights under the last of the two rows, at the same
  // horizontal position.
  const QPoint below_rows(second_row.center().x(), second_row.bottom() + 3 * second_row.height());

  // Row 1 is the older invoice, 001/2025. Nothing was selected before, so the single selected row
  // afterwards comes from the click itself.
  double_click(second_row.center());
  EXPECT_EQ(desktop.opened, std::vector<std::filesystem::path>{pdf_of("Фактура 001-2025.pdf")});
  EXPECT_EQ(selected_rows(), 1);

  // No row lies under this point, so the row selected before is opened a second time and stays
  // selected.
  double_click(below_rows);
  EXPECT_EQ(desktop.opened.size(), 2u);
  EXPECT_EQ(desktop.opened.back(), pdf_of("Фактура 001-2025.pdf"));
  EXPECT_EQ(selected_rows(), 1);

  // The count stays at 2: a double click with the right button opens nothing.
  double_click(second_row.center(), Qt::RightButton);
  EXPECT_EQ(desktop.opened.size(), 2u);

  // The heading row is part of the table too.
  QWidget* headings = invoices().header()->viewport();
  const QPointF on_heading(headings->rect().center());
  QMouseEvent heading_click(QEvent::MouseButtonDblClick, on_heading,
                            headings->mapToGlobal(on_heading), Qt::LeftButton, Qt::LeftButton,
                            Qt::NoModifier);
  // Acts on the selected row, as a double click below the rows does, which makes three files
  // opened.
  QApplication::sendEvent(headings, &heading_click);
  EXPECT_EQ(desktop.opened.size(), 3u);
  EXPECT_EQ(selected_rows(), 1);

  invoices().clearSelection();
  // With neither a row under the pointer nor a selection, the user gets the same message as from
  // the button, and the count of opened files stays at 3.
  double_click(below_rows);
  EXPECT_EQ(box_lines(),
            std::vector<std::string>{"information|Изберете фактура|Изберете фактура од списокот."});
  EXPECT_EQ(desktop.opened.size(), 3u);
}

// With e-Faktura off its column is hidden; on, it is shown and fits too.
TEST_F(ListTabTest, EveryColumnAndItsHeadingFitsTheSmallestWindow) {
  app->show();
  window->show_tab("list_tab");
  for (const bool efaktura : {false, true}) {
    // The setting is stored first and takes effect in the table with the refresh that follows.
    store().save_settings({{"efaktura_enabled", efaktura ? "1" : "0"}});
    refresh();
    ASSERT_EQ(invoices().isColumnHidden(InvoiceTableModel::efaktura_status), !efaktura);
    for (const QSize size : {QSize(980, 650), QSize(1180, 760), QSize(1600, 900)}) {
      app->resize(size);
      // The columns are laid out anew when the resize is handled, so the widths are read after the
      // event loop has run.
      QApplication::processEvents();
      int total = 0;
      for (int column = 0; column < InvoiceTableModel::COLUMN_COUNT; ++column) {
        // Columns may be hidden to save room. They take no width and are not held to the minimum.
        if (invoices().isColumnHidden(column)) continue;
        EXPECT_GE(invoices().columnWidth(column), invoices().header()->sectionSizeHint(column))
            << "column " << column << " at width " << size.width() << " e-Faktura " << efaktura;
        total += invoices().columnWidth(column);
      }
      // The columns shown fill the table exactly. A larger sum would push a column out of reach,
      // as there is no scroll bar, and a smaller one would leave a gap.
      EXPECT_EQ(total, invoices().viewport()->width()) << "at width " << size.width();
    }
    // The widest window shows every column; the narrowest still the total
    // and what is owed.
    for (const int column : {InvoiceTableModel::base, InvoiceTableModel::vat,
                             InvoiceTableModel::paid}) {
      EXPECT_FALSE(invoices().isColumnHidden(column)) << "column " << column << " at 1600";
    }
    // Back to the smallest size, where other columns may give way but these two may not.
    app->resize(980, 650);
    QApplication::processEvents();
    EXPECT_FALSE(invoices().isColumnHidden(InvoiceTableModel::total));
    EXPECT_FALSE(invoices().isColumnHidden(InvoiceTableModel::owed));
  }
}

TEST_F(ListTabTest, SearchFieldAndTopRowButtons) {
  // Finds the caption by its text among the labels of the tab, and gives null if there is none.
  // The assertion after it then ends the test before the pointer is used.
  const auto* caption = [&]() -> const QLabel* {
    for (const QLabel* label : window->widget("list_tab").findChildren<QLabel*>()) {
      if (label->text() == QStringLiteral("Пребарај")) return label;
    }
    return nullptr;
  }();
  ASSERT_NE(caption, nullptr);
  // A label's buddy is the field that gets the focus from the label's shortcut, so the caption has
  // to be tied to the search field itself.
  EXPECT_EQ(caption->buddy(), &window->line("search"));
  // Of the four buttons checked, the one that opens the PDF is marked as the main action, and the
  // other three must not carry the mark.
  EXPECT_EQ(window->button(QStringLiteral("Отвори PDF")).property("accent").toBool(), true);
  for (const char* plain : {"Освежи", "Избриши избрана", "Корегирај избрана"}) {
    EXPECT_FALSE(window->button(QString::fromUtf8(plain)).property("accent").toBool()) << plain;
  }
}

}  // namespace
}  // namespace fakturi::testing
