#include "core/dates.h"
#include "tests/support/fakes.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTreeWidget>

#include <string>
#include <vector>

namespace fakturi::testing {
namespace {

using Row = std::vector<std::string>;

class NewInvoiceTab : public AppTest {
 protected:
  // Types an item into the add row and clicks "+ Додај ставка".
  void add(const QString& description, const QString& quantity, const QString& unit_price,
           const QString& rate, const QString& unit_text = QStringLiteral("пар.")) {
    type(app->desc, description);
    type(app->unit, unit_text);
    type(app->qty, quantity);
    type(app->price, unit_price);
    type(app->vat, rate);
    click(QStringLiteral("+ Додај ставка"));
  }

  Row row(int index) const {
    Row texts;
    const QTreeWidgetItem* item = app->items->topLevelItem(index);
    if (item == nullptr) return texts;
    for (int column = 0; column < app->items->columnCount(); ++column) {
      texts.push_back(item->text(column).toStdString());
    }
    return texts;
  }

  std::vector<Row> rows() const {
    std::vector<Row> all;
    for (int i = 0; i < app->items->topLevelItemCount(); ++i) all.push_back(row(i));
    return all;
  }

  std::vector<std::string> add_row_texts() const {
    return {app->desc->text().toStdString(), app->unit->text().toStdString(),
            app->qty->text().toStdString(), app->price->text().toStdString(),
            app->vat->text().toStdString()};
  }

  std::string total_text() const { return app->total_label->text().toStdString(); }

  // Shows the window so that the item table has its geometry.
  void show() {
    app->show();
    QApplication::processEvents();
  }

  // A double click of the primary button at `at` in the item table's viewport.
  void double_click(QPoint at) {
    QWidget* viewport = app->items->viewport();
    const auto send = [&](QEvent::Type kind, Qt::MouseButtons held) {
      QMouseEvent event(kind, QPointF(at), viewport->mapToGlobal(QPointF(at)), Qt::LeftButton, held,
                        Qt::NoModifier);
      QApplication::sendEvent(viewport, &event);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    send(QEvent::MouseButtonDblClick, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
  }

  QPoint row_point(int index) const {
    return app->items->visualItemRect(app->items->topLevelItem(index)).center();
  }

  // A point of the table below its last row.
  QPoint empty_point() const { return {20, app->items->viewport()->height() - 5}; }
};

TEST_F(NewInvoiceTab, ResetEmptiesTheFormAndSuggestsTheNextNumber) {
  const std::string today = today_display();
  const auto expect_fresh = [&] {
    EXPECT_EQ(app->number->text().toStdString(), "001/" + std::to_string(current_year()));
    EXPECT_EQ(app->issue_date->text().toStdString(), today);
    EXPECT_EQ(app->due_date->text().toStdString(), today);
    EXPECT_TRUE(app->customer->text().isEmpty());
    EXPECT_TRUE(app->customer_address->text().isEmpty());
    EXPECT_TRUE(app->customer_tax->text().isEmpty());
    EXPECT_TRUE(app->note->toPlainText().isEmpty());
    EXPECT_EQ(add_row_texts(), (std::vector<std::string>{"", "пар.", "1", "", "18"}));
    EXPECT_EQ(app->items->topLevelItemCount(), 0);
    EXPECT_EQ(total_text(), "Вкупно: 0.00 ден.");
    EXPECT_EQ(app->windowTitle(), QStringLiteral("Tovel фактури"));
    EXPECT_FALSE(app->editing_id.has_value());
  };
  expect_fresh();

  // A form in correction mode with everything filled in.
  add(QStringLiteral("Кафе"), QStringLiteral("2"), QStringLiteral("100"), QStringLiteral("5"),
      QStringLiteral("кг"));
  for (QLineEdit* field :
       {app->number, app->issue_date, app->due_date, app->customer, app->customer_address,
        app->customer_tax, app->desc, app->qty, app->price}) {
    type(field, QStringLiteral("x"));
  }
  type(app->note, QStringLiteral("белешка"));
  app->editing_id = 4;
  app->setWindowTitle(QStringLiteral("корекција"));

  app->reset();
  expect_fresh();
  EXPECT_TRUE(boxes.shown.empty());
}

// The row texts of accepted items: the quantity and rate as typed (decimal
// text), the price rounded half up, the base from the unrounded price and the
// VAT amount from the rounded base.
TEST_F(NewInvoiceTab, AddedItemsShowTheirExactAmounts) {
  struct Case {
    const char* desc;
    const char* unit;
    const char* qty;
    const char* price;
    const char* vat;
    Row expected;
  };
  const std::vector<Case> cases = {
      {"Кафе",
       "пар.",
       "3",
       "0,335",
       "18",
       {"Кафе", "пар.", "3", "0.34", "18", "1.01", "0.18", "1.19"}},
      {"А", "кг", "1,5", "10", "18", {"А", "кг", "1.5", "10.00", "18", "15.00", "2.70", "17.70"}},
      {"А", "кг", "1.50", "10", "18", {"А", "кг", "1.50", "10.00", "18", "15.00", "2.70", "17.70"}},
      {"А", "м", "1 000", "0,5", "5", {"А", "м", "1000", "0.50", "5", "500.00", "25.00", "525.00"}},
      {"А", "м", "1e2", "1", "18", {"А", "м", "1E+2", "1.00", "18", "100.00", "18.00", "118.00"}},
      {"Бесплатно",
       "пар.",
       "2",
       "0",
       "18",
       {"Бесплатно", "пар.", "2", "0.00", "18", "0.00", "0.00", "0.00"}},
      {"Без ДДВ",
       "пар.",
       "2",
       "10",
       "0",
       {"Без ДДВ", "пар.", "2", "10.00", "0", "20.00", "0.00", "20.00"}},
      {"Акциза",
       "пар.",
       "2",
       "10",
       "150",
       {"Акциза", "пар.", "2", "10.00", "150", "20.00", "30.00", "50.00"}},
      {"А",
       "пар.",
       "1",
       "100",
       "18.0",
       {"А", "пар.", "1", "100.00", "18.0", "100.00", "18.00", "118.00"}},
      {"А", "пар.", "1", "2,345", "0", {"А", "пар.", "1", "2.35", "0", "2.35", "0.00", "2.35"}},
      {"А",
       "пар.",
       "1",
       "1 234,50",
       "18",
       {"А", "пар.", "1", "1234.50", "18", "1234.50", "222.21", "1456.71"}},
      {"  Услуга  ",
       "  ",
       "1",
       "5",
       "18",
       {"Услуга", "", "1", "5.00", "18", "5.00", "0.90", "5.90"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.qty) + " × " + c.price + " at " + c.vat);
    const int before = app->items->topLevelItemCount();
    add(QString::fromUtf8(c.desc), QString::fromUtf8(c.qty), QString::fromUtf8(c.price),
        QString::fromUtf8(c.vat), QString::fromUtf8(c.unit));
    ASSERT_EQ(app->items->topLevelItemCount(), before + 1);
    EXPECT_EQ(row(before), c.expected);
  }
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(NewInvoiceTab, AfterAnItemTheNextStartsWithTheSameUnitAndRate) {
  add(QStringLiteral("Монтажа"), QStringLiteral("1"), QStringLiteral("1000"), QStringLiteral("0"),
      QStringLiteral("час"));
  EXPECT_EQ(add_row_texts(), (std::vector<std::string>{"", "час", "1", "", "0"}));
  EXPECT_EQ(total_text(), "Вкупно: 1 000.00 ден.");
  add(QStringLiteral("Материјал"), QStringLiteral("1"), QStringLiteral("234,5"),
      QStringLiteral("0"), QStringLiteral("час"));
  EXPECT_EQ(total_text(), "Вкупно: 1 234.50 ден.");
  EXPECT_EQ(app->items->topLevelItem(0)->text(0), QStringLiteral("Монтажа"));
  EXPECT_EQ(app->items->topLevelItem(1)->text(0), QStringLiteral("Материјал"));
}

TEST_F(NewInvoiceTab, InvalidItemsAreRefusedAndChangeNothing) {
  struct Case {
    const char* desc;
    const char* qty;
    const char* price;
    const char* vat;
  };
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
  add(QStringLiteral("Постоечка"), QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("18"));
  const std::vector<Row> rows_before = rows();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("desc '") + c.desc + "' qty '" + c.qty + "' price '" + c.price +
                 "' vat '" + c.vat + "'");
    boxes.shown.clear();
    type(app->desc, QString::fromUtf8(c.desc));
    type(app->qty, QString::fromUtf8(c.qty));
    type(app->price, QString::fromUtf8(c.price));
    type(app->vat, QString::fromUtf8(c.vat));
    const std::vector<std::string> typed = add_row_texts();
    click(QStringLiteral("+ Додај ставка"));
    EXPECT_EQ(box_lines(),
              (std::vector<std::string>{"error|Невалиден внес|Внесете опис и правилни позитивни "
                                        "бројки за количина, цена и ДДВ."}));
    EXPECT_EQ(rows(), rows_before);
    EXPECT_EQ(add_row_texts(), typed);
    EXPECT_EQ(total_text(), "Вкупно: 11.80 ден.");
  }
}

// Items that each pass can still add up to a total that could not be shown
// or stored; the item that would reach 10^26 is refused.
TEST_F(NewInvoiceTab, TheInvoiceTotalStaysBelowTenToThe26) {
  add(QStringLiteral("Голема"), QStringLiteral("1"),
      QStringLiteral("99999999999999999999999999,99"), QStringLiteral("0"));
  ASSERT_EQ(app->items->topLevelItemCount(), 1);
  EXPECT_EQ(total_text(), "Вкупно: 99 999 999 999 999 999 999 999 999.99 ден.");

  add(QStringLiteral("Уште малку"), QStringLiteral("1"), QStringLiteral("0,01"),
      QStringLiteral("0"));
  EXPECT_EQ(app->items->topLevelItemCount(), 1);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].title, QStringLiteral("Невалиден внес"));

  // A free item still fits.
  add(QStringLiteral("Бесплатна"), QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("18"));
  EXPECT_EQ(app->items->topLevelItemCount(), 2);
  EXPECT_EQ(boxes.shown.size(), 1u);
}

TEST_F(NewInvoiceTab, DoubleClickRemovesTheSelectedRow) {
  show();
  add(QStringLiteral("Прва"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("0"));
  add(QStringLiteral("Втора"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("0"));
  add(QStringLiteral("Трета"), QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("0"));
  ASSERT_EQ(total_text(), "Вкупно: 7.00 ден.");

  double_click(row_point(1));
  ASSERT_EQ(app->items->topLevelItemCount(), 2);
  EXPECT_EQ(row(0)[0], "Прва");
  EXPECT_EQ(row(1)[0], "Трета");
  EXPECT_EQ(total_text(), "Вкупно: 5.00 ден.");
  // The removal leaves no row selected, so a further double click removes
  // nothing; neither does one below the rows, whose first click clears the
  // selection.
  EXPECT_TRUE(app->items->selectedItems().isEmpty());
  double_click(empty_point());
  EXPECT_EQ(app->items->topLevelItemCount(), 2);
  app->items->topLevelItem(0)->setSelected(true);
  double_click(empty_point());
  EXPECT_EQ(app->items->topLevelItemCount(), 2);

  double_click(row_point(0));
  ASSERT_EQ(app->items->topLevelItemCount(), 1);
  EXPECT_EQ(row(0)[0], "Трета");
  EXPECT_EQ(total_text(), "Вкупно: 4.00 ден.");
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(NewInvoiceTab, TheRemoveButtonRemovesOnlyASelectedRow) {
  add(QStringLiteral("Прва"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("0"));
  add(QStringLiteral("Втора"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("0"));
  click(QStringLiteral("Избриши избрана ставка"));
  EXPECT_EQ(app->items->topLevelItemCount(), 2);

  app->items->topLevelItem(0)->setSelected(true);
  click(QStringLiteral("Избриши избрана ставка"));
  ASSERT_EQ(app->items->topLevelItemCount(), 1);
  EXPECT_EQ(row(0)[0], "Втора");
  EXPECT_EQ(total_text(), "Вкупно: 2.00 ден.");
  EXPECT_TRUE(boxes.shown.empty());
}

// Each label names its own entry, and exactly the Cyrillic text fields switch
// the keyboard to Macedonian.
TEST_F(NewInvoiceTab, LabelsNameTheirEntriesAndCyrillicFieldsSwitchTheKeyboard) {
  struct Case {
    const char* label;
    QWidget* field;
    bool macedonian;
  };
  const std::vector<Case> cases = {
      {"Број", app->number, false},
      {"Датум", app->issue_date, false},
      {"Рок", app->due_date, false},
      {"Купувач", app->customer, true},
      {"Адреса", app->customer_address, true},
      {"ЕДБ", app->customer_tax, false},
      {"Опис", app->desc, true},
      {"Ед. мера", app->unit, false},
      {"Количина", app->qty, false},
      {"Цена", app->price, false},
      {"ДДВ %", app->vat, false},
  };
  const auto switches = [&](QWidget* field) {
    keyboard.calls.clear();
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(field, &in);
    const bool switched = !keyboard.calls.empty();
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(field, &out);
    return switched;
  };
  const QList<QLabel*> labels = app->new_tab->findChildren<QLabel*>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    int found = 0;
    for (const QLabel* label : labels) {
      if (label->text() == QString::fromUtf8(c.label)) {
        ++found;
        EXPECT_EQ(label->buddy(), c.field);
      }
    }
    EXPECT_EQ(found, 1);
    EXPECT_EQ(switches(c.field), c.macedonian);
  }
  EXPECT_TRUE(switches(app->note));
  EXPECT_EQ(app->note->accessibleName(), QStringLiteral("Забелешка (ќе се прикаже на фактурата)"));
  EXPECT_EQ(app->items->accessibleName(), QStringLiteral("Артикли и услуги (цената е без ДДВ)"));
}

// The grid columns do not grow: entries share the width of the widest entry
// of their column, and the spare width stays empty at the right.
TEST_F(NewInvoiceTab, EntriesShareTheirColumnWidthAndSpareWidthStaysRight) {
  show();
  EXPECT_EQ(app->number->width(), app->customer->width());
  EXPECT_EQ(app->issue_date->width(), app->customer_address->width());
  EXPECT_EQ(app->due_date->width(), app->customer_tax->width());
  EXPECT_GT(app->customer->width(), app->customer_tax->width());
  EXPECT_GT(app->desc->width(), app->price->width());
  EXPECT_GT(app->price->width(), app->vat->width());

  const int header_right = app->customer_tax->geometry().right();
  const int before = app->customer_tax->width();
  app->resize(1400, 760);
  QApplication::processEvents();
  EXPECT_EQ(app->customer_tax->width(), before);
  EXPECT_EQ(app->customer_tax->geometry().right(), header_right);
}

// The table has no scroll bar, so its columns must always fit its width; at
// the smallest window the amount columns keep their full width and the
// description gives way.
TEST_F(NewInvoiceTab, TheItemColumnsFitTheTableAtEverySize) {
  show();
  const std::vector<int> nominal = {300, 65, 75, 110, 70, 110, 105, 115};
  for (const QSize size : {QSize(980, 650), QSize(1180, 760), QSize(1600, 900)}) {
    SCOPED_TRACE(size.width());
    app->resize(size);
    QApplication::processEvents();
    const int available = app->items->viewport()->width();
    int sum = 0;
    for (int i = 0; i < 8; ++i) {
      sum += app->items->columnWidth(i);
      if (i > 0) {
        EXPECT_GE(app->items->columnWidth(i), nominal[static_cast<std::size_t>(i)]);
      }
    }
    EXPECT_EQ(sum, available);
    EXPECT_GE(app->items->columnWidth(0), 150);
  }
}

TEST_F(NewInvoiceTab, TheListButtonBringsTheListTabToTheFront) {
  click(QStringLiteral("Преглед на издадени фактури"));
  EXPECT_EQ(app->tabs->currentWidget(), app->list_tab);
}

}  // namespace
}  // namespace fakturi::testing
