/*
 * The tests drive the invoice form through the application window that the `AppTest` fixture
 * supplies: they type texts into named fields, press buttons by their caption and read back the
 * item rows, the total and the message boxes. The fixture's helpers wrap that path, `add()` on the
 * way in and `row()`, `row_count()` and `total_text()` on the way out. Refusals are judged by what
 * `boxes` recorded, and keyboard switches by what `keyboard` recorded. Tests that use widths or
 * mouse positions call `show()` first, because the layout is settled there.
 */
#include "ui/new_invoice_tab.h"
#include "core/dates.h"
#include "tests/support/app_test.h"
#include "ui/item_table.h"
#include "ui/list_tab.h"

#include <QApplication>
#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTreeView>

#include <string>
#include <vector>

namespace fakturi::testing {
namespace {

using Row = std::vector<std::string>;

// Keeps no state of its own: `window`, `app`, `boxes`, `keyboard` and `store()` come from
// `AppTest`, and each helper asks the window afresh, so a result is current after any step.
class NewInvoiceTab : public AppTest {
 protected:
  // Types an item into the add row and presses "+ Додај ставка".
  void add(const QString& description, const QString& quantity, const QString& unit_price,
           const QString& rate, const QString& unit_text = QStringLiteral("пар.")) {
    // The unit goes last here so that it can have a default, whereas the row texts and
    // `add_row_texts()` have it second.
    window->add_item({description, quantity, unit_price, rate, unit_text});
  }

  // An index past the end gives an empty row, which compares unequal to any expected row. The
  // index must not be negative, and a caller that reads a single cell needs the row to exist.
  Row row(int index) const {
    const auto rows = window->item_rows();
    return index < static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(index)] : Row{};
  }

  int row_count() const { return static_cast<int>(window->item_rows().size()); }

  // The order is fixed as description, unit, quantity, price, rate. Expected lists have to follow
  // it.
  std::vector<std::string> add_row_texts() const {
    std::vector<std::string> texts;
    for (const char* name : {"desc", "unit", "qty", "price", "vat"}) {
      texts.push_back(window->text(name).toStdString());
    }
    return texts;
  }

  std::string total_text() const { return window->total(); }

  QTreeView& items() const { return window->item_table(); }

  // Shows the window so that the item table has its geometry.
  void show() {
    // Showing the window only queues part of the layout work. Running the pending events finishes
    // it, and only then do `visualRect()` and the widths mean anything.
    app->show();
    QApplication::processEvents();
  }

  // A double click of the primary button at `at` in the item table's viewport.
  void double_click(QPoint at) {
    // An item view takes its mouse events through the viewport, and `visualRect()` gives viewport
    // coordinates, so the event is sent there and not to the view itself.
    QWidget* viewport = items().viewport();
    // `held` is the state of the buttons after the event: the left one on a press or double click,
    // none on a release. The button that caused the event is the left one in all four.
    const auto send = [&](QEvent::Type kind, Qt::MouseButtons held) {
      QMouseEvent event(kind, QPointF(at), viewport->mapToGlobal(QPointF(at)), Qt::LeftButton, held,
                        Qt::NoModifier);
      QApplication::sendEvent(viewport, &event);
    };
    // This is the sequence Qt delivers for a real double click. The first press matters as well:
    // it moves or clears the selection before the double click arrives.
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    send(QEvent::MouseButtonDblClick, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
  }

  // Needs a laid out table and an existing row, as an invalid index has an empty rectangle. The
  // point is computed anew at each call, so it stays right after a removal moves rows up.
  QPoint row_point(int index) const {
    return items().visualRect(items().model()->index(index, 0)).center();
  }

  // A point of the table below its last row.
  QPoint empty_point() const { return {20, items().viewport()->height() - 5}; }

  bool item_selected() const { return items().selectionModel()->hasSelection(); }
};

TEST_F(NewInvoiceTab, ResetEmptiesTheFormAndSuggestsTheNextNumber) {
  const std::string today = today_display();
  // Run once on the untouched window and once after `reset()`, so a reset form has to equal a
  // newly started one in every field listed.
  const auto expect_fresh = [&] {
    const FormSnapshot form = window->snapshot();
    // The second run happens with invoice 009/2020 stored, and still expects 001 of the current
    // year: a number from another year does not move the suggestion.
    EXPECT_EQ(form.fields, (std::map<std::string, std::string>{
                               {"number", "001/" + std::to_string(current_year())},
                               {"issue_date", today},
                               {"due_date", today},
                               {"customer", ""},
                               {"customer_address", ""},
                               {"customer_tax", ""},
                               {"note", ""},
                               {"desc", ""},
                               {"unit", "пар."},
                               {"qty", "1"},
                               {"price", ""},
                               {"vat", "18"},
                           }));
    EXPECT_TRUE(form.rows.empty());
    EXPECT_EQ(form.total, "Вкупно: 0.00 ден.");
    EXPECT_EQ(form.title, "Tovel фактури");
    EXPECT_FALSE(form.editing_id.has_value());
  };
  expect_fresh();

  // A form in correction mode with everything filled in.
  store().save_invoice(
      {"009/2020", "2020-03-05", "2020-03-20", "Купувач", "", "", "", "1.00", "0.18", "1.18"},
      {{"Кафе", "пар.", "1", "1.00", "18", "1.00", "0.18", "1.18"}});
  // The invoice went straight into the store, so the list has to read it again before its row 0
  // can be selected.
  window->list_tab().refresh_list();
  window->select_invoices({0});
  window->press(QStringLiteral("Корегирај избрана"));
  // Proves that correction mode was really on. Otherwise the later check that no id is being
  // edited would hold without `reset()` doing anything.
  ASSERT_TRUE(window->new_invoice_tab().editing_id().has_value());
  add(QStringLiteral("Кафе"), QStringLiteral("2"), QStringLiteral("100"), QStringLiteral("5"),
      QStringLiteral("кг"));
  // Unit and rate are left out because the item just added leaves "кг" and "5" in them, so
  // `reset()` still has to bring back "пар." and "18".
  for (const char* field : {"number", "issue_date", "due_date", "customer", "customer_address",
                            "customer_tax", "desc", "qty", "price"}) {
    window->type(field, QStringLiteral("x"));
  }
  window->type("note", QStringLiteral("белешка"));

  window->new_invoice_tab().reset();
  expect_fresh();
  EXPECT_TRUE(boxes.shown.empty());
}

// The row texts of accepted items: the quantity and rate as typed (decimal
// text), the price rounded half up, the base from the unrounded price and the
// VAT amount from the rounded base; the e-invoice's tax indicator its rate
// gives (none for a rate of no VAT group).
TEST_F(NewInvoiceTab, AddedItemsShowTheirExactAmounts) {
  // `expected` holds the nine cells of the row: description, unit, quantity, price, rate, base,
  // VAT amount, total and tax indicator.
  struct Case {
    const char* desc;
    const char* unit;
    const char* qty;
    const char* price;
    const char* vat;
    Row expected;
  };
  // In the first case 3 × 0.335 = 1.005 gives the base 1.01, where the rounded price would give 3
  // × 0.34 = 1.02. The VAT is 18% of 1.01, 0.1818, shown as 0.18, and the total is 1.19. Comma and
  // point both work as the decimal mark and spaces may group digits. A quantity keeps its trailing
  // zero ("1.50") while the rate "18,0" is shown as "18".
  const std::vector<Case> cases = {
      {"Кафе",
       "пар.",
       "3",
       "0,335",
       "18",
       {"Кафе", "пар.", "3", "0.34", "18", "1.01", "0.18", "1.19", "DDV-A"}},
      {"А",
       "кг",
       "1,5",
       "10",
       "18",
       {"А", "кг", "1.5", "10.00", "18", "15.00", "2.70", "17.70", "DDV-A"}},
      {"А",
       "кг",
       "1.50",
       "10",
       "18",
       {"А", "кг", "1.50", "10.00", "18", "15.00", "2.70", "17.70", "DDV-A"}},
      {"А",
       "м",
       "1 000",
       "0,5",
       "5",
       {"А", "м", "1000", "0.50", "5", "500.00", "25.00", "525.00", "DDV-B"}},
      {"А",
       "м",
       "1e2",
       "1",
       "18",
       {"А", "м", "1E+2", "1.00", "18", "100.00", "18.00", "118.00", "DDV-A"}},
      {"Бесплатно",
       "пар.",
       "2",
       "0",
       "18",
       {"Бесплатно", "пар.", "2", "0.00", "18", "0.00", "0.00", "0.00", "DDV-A"}},
      {"Без ДДВ",
       "пар.",
       "2",
       "10",
       "0",
       {"Без ДДВ", "пар.", "2", "10.00", "0", "20.00", "0.00", "20.00", "DDV-G"}},
      {"Акциза",
       "пар.",
       "2",
       "10",
       "150",
       {"Акциза", "пар.", "2", "10.00", "150", "20.00", "30.00", "50.00", ""}},
      {"А",
       "пар.",
       "1",
       "100",
       "18,0",
       {"А", "пар.", "1", "100.00", "18", "100.00", "18.00", "118.00", "DDV-A"}},
      {"А",
       "пар.",
       "1",
       "2,345",
       "0",
       {"А", "пар.", "1", "2.35", "0", "2.35", "0.00", "2.35", "DDV-G"}},
      // A zero rate typed with a sign is the zero rate.
      {"А",
       "пар.",
       "2",
       "10",
       "-0",
       {"А", "пар.", "2", "10.00", "0", "20.00", "0.00", "20.00", "DDV-G"}},
      {"А",
       "пар.",
       "1",
       "1 234,50",
       "18",
       {"А", "пар.", "1", "1234.50", "18", "1234.50", "222.21", "1456.71", "DDV-A"}},
      {"  Услуга  ",
       "  ",
       "1",
       "5",
       "18",
       {"Услуга", "", "1", "5.00", "18", "5.00", "0.90", "5.90", "DDV-A"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.qty) + " × " + c.price + " at " + c.vat);
    // The rows pile up over the cases, so each case looks at the index that was the end of the
    // table before its own item was added.
    const int before = row_count();
    add(QString::fromUtf8(c.desc), QString::fromUtf8(c.qty), QString::fromUtf8(c.price),
        QString::fromUtf8(c.vat), QString::fromUtf8(c.unit));
    // Stops at the first refused item, since `before` would otherwise point past the last row and
    // the comparison would only show an empty one.
    ASSERT_EQ(row_count(), before + 1);
    EXPECT_EQ(row(before), c.expected);
  }
  EXPECT_TRUE(boxes.shown.empty());
}

// Unit and rate carry over to the next item, while the description and price are emptied and the
// quantity returns to 1.
TEST_F(NewInvoiceTab, AfterAnItemTheNextStartsWithTheSameUnitAndRate) {
  add(QStringLiteral("Монтажа"), QStringLiteral("1"), QStringLiteral("1000"), QStringLiteral("0"),
      QStringLiteral("час"));
  EXPECT_EQ(add_row_texts(), (std::vector<std::string>{"", "час", "1", "", "0"}));
  EXPECT_EQ(total_text(), "Вкупно: 1 000.00 ден.");
  add(QStringLiteral("Материјал"), QStringLiteral("1"), QStringLiteral("234,5"),
      QStringLiteral("0"), QStringLiteral("час"));
  // 1000 + 234.50 = 1234.50. The total groups its thousands with a space, whereas a price in a row
  // is written without one, as "1234.50".
  EXPECT_EQ(total_text(), "Вкупно: 1 234.50 ден.");
  EXPECT_EQ(row(0)[0], "Монтажа");
  EXPECT_EQ(row(1)[0], "Материјал");
}

TEST_F(NewInvoiceTab, InvalidItemsAreRefusedAndChangeNothing) {
  struct Case {
    const char* desc;
    const char* qty;
    const char* price;
    const char* vat;
  };
  // Zero is judged by field: a quantity of "-0" is refused, though a price of 0 and a rate of "-0"
  // are accepted elsewhere. The last four cases reach 10^26 in different ways: the price itself, a
  // price that rounds up to it from ,995, the product 10^13 × 10^13, and 9 × 10^25 plus 18% VAT,
  // which is 1.062 × 10^26.
  const std::vector<Case> cases = {
      {"А", "0", "10", "18"},
      {"А", "-1", "10", "18"},
      {"А", "-0", "10", "18"},
      {"А", "1", "-0,01", "18"},
      {"А", "1", "10", "-1"},
      {"А", "abc", "10", "18"},
      {"А", "1", "10 ден", "18"},
      {"А", "1", "1,000.50", "18"},
      {"А", "", "10", "18"},
      {"А", "1", "", "18"},
      {"А", "1", "10", ""},
      {"А", "inf", "10", "18"},
      {"А", "1", "Infinity", "18"},
      {"А", "1", "10", "-inf"},
      {"А", "nan", "10", "18"},
      {"А", "1", "NaN", "18"},
      {"А", "1", "10", "sNaN"},
      {"", "1", "10", "18"},
      {"   ", "1", "10", "18"},
      {"А", "1", "1e26", "18"},
      {"А", "1", "99999999999999999999999999,995", "0"},
      {"А", "1e13", "1e13", "0"},
      {"А", "1", "9e25", "18"},
  };
  // One good row gives a refusal something to disturb. Its total is 10.00 + 1.80 = 11.80, the
  // figure expected after every case.
  add(QStringLiteral("Постоечка"), QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("18"));
  const std::vector<Row> rows_before = window->item_rows();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("desc '") + c.desc + "' qty '" + c.qty + "' price '" + c.price +
                 "' vat '" + c.vat + "'");
    boxes.shown.clear();
    window->type("desc", QString::fromUtf8(c.desc));
    window->type("qty", QString::fromUtf8(c.qty));
    window->type("price", QString::fromUtf8(c.price));
    window->type("vat", QString::fromUtf8(c.vat));
    // Read between typing and pressing, which `add()` would not allow, so the comparison below
    // shows that a refused item stays in the entries to be corrected.
    const std::vector<std::string> typed = add_row_texts();
    window->press(QStringLiteral("+ Додај ставка"));
    // The whole list is compared, so a second box for the same item would fail as well.
    EXPECT_EQ(box_lines(),
              (std::vector<std::string>{"error|Невалиден внес|Внесете опис и правилни позитивни "
                                        "бројки за количина, цена и ДДВ."}));
    EXPECT_EQ(window->item_rows(), rows_before);
    EXPECT_EQ(add_row_texts(), typed);
    EXPECT_EQ(total_text(), "Вкупно: 11.80 ден.");
  }
}

// Items that each pass can still add up to a total that could not be shown
// or stored; the item that would reach 10^26 is refused.
TEST_F(NewInvoiceTab, TheInvoiceTotalStaysBelowTenToThe26) {
  // 26 nines before the comma and two after it make the largest two-decimal amount below 10^26, so
  // this item has to pass.
  add(QStringLiteral("Голема"), QStringLiteral("1"),
      QStringLiteral("99999999999999999999999999,99"), QStringLiteral("0"));
  ASSERT_EQ(row_count(), 1);
  EXPECT_EQ(total_text(), "Вкупно: 99 999 999 999 999 999 999 999 999.99 ден.");

  // One hundredth more makes the sum exactly 10^26. The item is fine by itself and is refused only
  // because of the row already there.
  add(QStringLiteral("Уште малку"), QStringLiteral("1"), QStringLiteral("0,01"),
      QStringLiteral("0"));
  EXPECT_EQ(row_count(), 1);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].title, QStringLiteral("Невалиден внес"));

  // A free item still fits.
  add(QStringLiteral("Бесплатна"), QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("18"));
  EXPECT_EQ(row_count(), 2);
  // Still the one box from the refused item: the free item raised none.
  EXPECT_EQ(boxes.shown.size(), 1u);
}

// The prices 1, 2 and 4 give a different sum for each choice of rows, so the total alone tells
// which rows are left: 7 − 2 = 5, then 5 − 1 = 4.
TEST_F(NewInvoiceTab, DoubleClickRemovesTheSelectedRow) {
  show();
  add(QStringLiteral("Прва"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("0"));
  add(QStringLiteral("Втора"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("0"));
  add(QStringLiteral("Трета"), QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("0"));
  ASSERT_EQ(total_text(), "Вкупно: 7.00 ден.");

  double_click(row_point(1));
  // An assertion that ends the test, because the next lines read cells of row 1.
  ASSERT_EQ(row_count(), 2);
  EXPECT_EQ(row(0)[0], "Прва");
  EXPECT_EQ(row(1)[0], "Трета");
  EXPECT_EQ(total_text(), "Вкупно: 5.00 ден.");
  // The removal leaves no row selected, so a further double click removes
  // nothing; neither does one below the rows, whose first click clears the
  // selection.
  EXPECT_FALSE(item_selected());
  double_click(empty_point());
  EXPECT_EQ(row_count(), 2);
  // Gives the click below the rows a selection to clear. With none selected the next check would
  // repeat the one before it.
  window->select_item(0);
  double_click(empty_point());
  EXPECT_EQ(row_count(), 2);

  double_click(row_point(0));
  ASSERT_EQ(row_count(), 1);
  EXPECT_EQ(row(0)[0], "Трета");
  EXPECT_EQ(total_text(), "Вкупно: 4.00 ден.");
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(NewInvoiceTab, TheRemoveButtonRemovesOnlyASelectedRow) {
  add(QStringLiteral("Прва"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("0"));
  add(QStringLiteral("Втора"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("0"));
  // No row is selected yet, so the press must do nothing, and do it silently: the list of boxes is
  // checked at the end.
  window->press(QStringLiteral("Избриши избрана ставка"));
  EXPECT_EQ(row_count(), 2);

  window->select_item(0);
  window->press(QStringLiteral("Избриши избрана ставка"));
  ASSERT_EQ(row_count(), 1);
  EXPECT_EQ(row(0)[0], "Втора");
  EXPECT_EQ(total_text(), "Вкупно: 2.00 ден.");
  EXPECT_TRUE(boxes.shown.empty());
}

// Each label names its own entry, and exactly the Cyrillic text fields switch
// the keyboard to Macedonian.
TEST_F(NewInvoiceTab, LabelsNameTheirEntriesAndCyrillicFieldsSwitchTheKeyboard) {
  struct Case {
    const char* label;
    const char* field;
    bool macedonian;
  };
  const std::vector<Case> cases = {
      {"Број", "number", false},
      {"Датум", "issue_date", false},
      {"Рок", "due_date", false},
      {"Купувач", "customer", true},
      {"Адреса", "customer_address", true},
      {"ЕДБ", "customer_tax", false},
      {"Опис", "desc", true},
      {"Ед. мера", "unit", false},
      {"Количина", "qty", false},
      {"Цена", "price", false},
      {"ДДВ %", "vat", false},
  };
  // Reports whether gaining focus made the field call the keyboard. The answer is taken before the
  // focus-out event, whose own calls must not count, and that event is sent so that the next field
  // starts from the unfocused state.
  const auto switches = [&](QWidget& field) {
    keyboard.calls.clear();
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(&field, &in);
    const bool switched = !keyboard.calls.empty();
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(&field, &out);
    return switched;
  };
  // Searches below the tab and not the whole window, so labels elsewhere cannot upset the count of
  // exactly one.
  const QList<QLabel*> labels = window->widget("new_tab").findChildren<QLabel*>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    int found = 0;
    for (const QLabel* label : labels) {
      if (label->text() == QString::fromUtf8(c.label)) {
        ++found;
        EXPECT_EQ(label->buddy(), &window->line(c.field));
      }
    }
    // Without this count a missing or renamed label would pass unnoticed, as the buddy check above
    // would simply not run.
    EXPECT_EQ(found, 1);
    EXPECT_EQ(switches(window->line(c.field)), c.macedonian);
  }
  // The note is no single-line entry, so it is checked apart from the table of cases. It and the
  // item table are identified by accessible name instead of by a label's buddy.
  EXPECT_TRUE(switches(window->note()));
  EXPECT_EQ(window->note().accessibleName(),
            QStringLiteral("Забелешка (ќе се прикаже на фактурата)"));
  EXPECT_EQ(items().accessibleName(), QStringLiteral("Артикли и услуги (цената е без ДДВ)"));
}

// The grid columns do not grow: entries share the width of the widest entry
// of their column, and the spare width stays empty at the right.
TEST_F(NewInvoiceTab, EntriesShareTheirColumnWidthAndSpareWidthStaysRight) {
  show();
  const auto width = [&](const char* name) { return window->line(name).width(); };
  // Each of these pairs stands in one grid column, so equal widths show that the shorter entry is
  // stretched to its column. The comparisons after them show that the columns differ among
  // themselves.
  EXPECT_EQ(width("number"), width("customer"));
  EXPECT_EQ(width("issue_date"), width("customer_address"));
  EXPECT_EQ(width("due_date"), width("customer_tax"));
  EXPECT_GT(width("customer"), width("customer_tax"));
  EXPECT_GT(width("desc"), width("price"));
  EXPECT_GT(width("price"), width("vat"));

  // Both the width and the right edge are kept: a column growing further left would leave this
  // entry's width alone but push its edge to the right.
  const int header_right = window->line("customer_tax").geometry().right();
  const int before = width("customer_tax");
  app->resize(1400, 760);
  QApplication::processEvents();
  EXPECT_EQ(width("customer_tax"), before);
  EXPECT_EQ(window->line("customer_tax").geometry().right(), header_right);
}

// The table has no scroll bar, so its columns must always fit its width; at
// the smallest window the amount columns keep their full width and the
// description gives way.
TEST_F(NewInvoiceTab, TheItemColumnsFitTheTableAtEverySize) {
  show();
  // In column order. The widths add up to 1040, more than a window 980 wide can hold, so there the
  // description has to shrink. The other eight need 740, and the loop leaves out the 300 of column
  // 0, which has its own minimum below.
  const std::vector<int> nominal = {300, 65, 75, 110, 70, 110, 105, 115, 90};
  for (const QSize size : {QSize(980, 650), QSize(1180, 760), QSize(1600, 900)}) {
    SCOPED_TRACE(size.width());
    app->resize(size);
    QApplication::processEvents();
    // The viewport and not the table is measured, since the table's frame takes no columns.
    const int available = items().viewport()->width();
    int sum = 0;
    for (int i = 0; i < ItemTableModel::COLUMN_COUNT; ++i) {
      sum += items().columnWidth(i);
      if (i > 0) {
        EXPECT_GE(items().columnWidth(i), nominal[static_cast<std::size_t>(i)]);
      }
    }
    // Equality rules out both a cut last column and an empty strip beside it.
    EXPECT_EQ(sum, available);
    EXPECT_GE(items().columnWidth(0), 150);
  }
}

// The table's headings, the alignment of its texts and its single selection.
TEST_F(NewInvoiceTab, TheItemTableShowsItsNineColumnsAlignedAsAmounts) {
  // The alignment is read from the cells of row 0, so the model needs at least one row.
  add(QStringLiteral("Кафе"), QStringLiteral("3"), QStringLiteral("0,335"), QStringLiteral("18"));
  const QAbstractItemModel& model = *items().model();
  std::vector<std::string> headings;
  for (int column = 0; column < model.columnCount(); ++column) {
    headings.push_back(model.headerData(column, Qt::Horizontal).toString().toStdString());
    const auto alignment =
        Qt::Alignment(model.index(0, column).data(Qt::TextAlignmentRole).toInt());
    // The mask drops the vertical part of the alignment, which is of no interest here and would
    // spoil the comparison.
    EXPECT_EQ(alignment & Qt::AlignHorizontal_Mask, column == 0 ? Qt::AlignLeft : Qt::AlignRight)
        << "column " << column;
  }
  EXPECT_EQ(headings,
            (std::vector<std::string>{"Артикл / услуга", "Ед.", "Кол.", "Цена без ДДВ", "ДДВ %",
                                      "Основа", "ДДВ износ", "Вкупно", "Индикатор"}));
  EXPECT_EQ(items().selectionMode(), QAbstractItemView::SingleSelection);
  EXPECT_EQ(items().verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(items().horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST_F(NewInvoiceTab, TheListButtonBringsTheListTabToTheFront) {
  window->press(QStringLiteral("Преглед на издадени фактури"));
  EXPECT_EQ(window->current_tab(), QStringLiteral("list_tab"));
}

}  // namespace
}  // namespace fakturi::testing
