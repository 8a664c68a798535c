// The issued-invoices list with payments: what was paid, the status and what
// is still owed, overdue rows in red also when selected, "Само неплатени" and
// "Само задоцнети" with the search, the totals owed and late under the table,
// sorting by a heading, the status at e-Faktura, and "Плаќање…".
#include "tests/support/app_test.h"
#include "ui/invoice_table_model.h"
#include "ui/list_tab.h"
#include "ui/payment_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QTreeView>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace fakturi::testing {
namespace {

// One piece at 100.00 with 18 % VAT: 18.00 of VAT, 118.00 in all. The invoices here carry this
// line whatever their own totals say.
const ItemValues SERVICE{"Услуга", "пар.", "1", "100.00", "18", "100.00", "18.00", "118.00"};
// One date long past and one far ahead, so that whether an invoice is overdue does not hang on the
// day the tests run.
constexpr const char* PAST = "2025-03-20";
constexpr const char* FUTURE = "2099-12-31";

// The WCAG contrast ratio of two colours: (lighter + 0.05) / (darker + 0.05)
// of their relative luminances.
double contrast(const QColor& a, const QColor& b) {
  // Each sRGB channel, from 0 to 1, is made linear before weighting. The weights add up to 1, so
  // black gives 0 and white gives 1.
  const auto luminance = [](const QColor& c) {
    const auto linear = [](double v) {
      return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
  };
  const double x = luminance(a);
  const double y = luminance(b);
  // Taking the larger luminance as the numerator makes the order of the arguments irrelevant.
  // Equal colours give 1, black and white give 1.05 / 0.05 = 21.
  return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// Tests write invoices and payments straight to the store, so they call refresh() before reading
// the table. Rows are looked up by invoice id, because filters, sorting and later invoices move
// them.
class ListPaymentsTest : public AppTest {
 protected:
  // The subtotal and VAT stay at 100.00 and 18.00 whatever the grand total is: what is owed is
  // worked out from the grand total alone.
  std::int64_t add(const std::string& number, const std::string& customer,
                   const std::string& grand_total, const std::string& due_date) {
    InvoiceFields invoice;
    invoice.number = number;
    invoice.issue_date = "2025-03-05";
    invoice.due_date = due_date;
    invoice.customer_name = customer;
    invoice.subtotal = "100.00";
    invoice.vat_total = "18.00";
    invoice.grand_total = grand_total;
    return store().save_invoice(invoice, {SERVICE});
  }

  void refresh() { window->list_tab().refresh_list(); }
  const InvoiceTableModel& model() const {
    // The view must hold the InvoiceTableModel itself. With a proxy model between them the cast
    // would give null.
    return *qobject_cast<const InvoiceTableModel*>(window->invoice_table().model());
  }
  // Status and what is owed of the row of invoice `id`.
  std::vector<std::string> payment_columns(std::int64_t id) const {
    // The position of an id in listed() is its row in the table. The invoice must pass the current
    // filters: for an id not found the position is one past the last row.
    const std::vector<std::int64_t> ids = window->listed();
    const auto at = static_cast<int>(std::find(ids.begin(), ids.end(), id) - ids.begin());
    const std::vector<std::string> texts = window->listed_row(at);
    return {texts[InvoiceTableModel::status], texts[InvoiceTableModel::owed]};
  }
  // Read from the label on screen, so the wording and the grouping of thousands are tested along
  // with the sum.
  std::string owed_total() const {
    return static_cast<QLabel&>(window->widget(QStringLiteral("owed_total"))).text().toStdString();
  }
  std::string late_total() const {
    return static_cast<QLabel&>(window->widget(QStringLiteral("late_total"))).text().toStdString();
  }
  QCheckBox& only_unpaid() const {
    return static_cast<QCheckBox&>(window->widget(QStringLiteral("only_unpaid")));
  }
  QCheckBox& only_late() const {
    return static_cast<QCheckBox&>(window->widget(QStringLiteral("only_late")));
  }
  // The text of `column` in the row of invoice `id`.
  std::string cell(std::int64_t id, int column) const {
    // The invoice must be among the rows shown, as the result of row_of() is used without a check.
    return window->listed_row(*model().row_of(id))[static_cast<std::size_t>(column)];
  }
  // A press and release of the primary button on the heading of `column`.
  void click_heading(int column) {
    QHeaderView& heading = *window->invoice_table().header();
    // The middle of the section keeps clear of its edges, where a press would start a resize
    // instead of a click. The viewport position takes horizontal scrolling into account; the
    // column must be visible to have a place to click.
    const QPoint point(heading.sectionViewportPosition(column) + heading.sectionSize(column) / 2,
                       heading.height() / 2);
    const QPointF global(heading.viewport()->mapToGlobal(point));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(point), global, Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // On release the button that caused the event is still named, but the set of buttons held is
    // empty, as Qt reports it for a real mouse.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(point), global, Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    // The viewport, not the header itself, is the widget that receives mouse events in a Qt item
    // view.
    QApplication::sendEvent(heading.viewport(), &press);
    QApplication::sendEvent(heading.viewport(), &release);
  }
  void search_for(const QString& text) {
    window->type(QStringLiteral("search"), text);
    // A key release follows the text as after real typing. The event carries no text of its own,
    // so the search stays as given.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier);
    QApplication::sendEvent(&window->line(QStringLiteral("search")), &release);
  }
};

TEST_F(ListPaymentsTest, ShowsTheStatusWhatIsOwedAndTheTotalOwedOfTheRowsShown) {
  const std::int64_t unpaid = add("001/2025", "Алфа", "118.00", FUTURE);
  const std::int64_t partly = add("002/2025", "Бета", "1180.00", FUTURE);
  const std::int64_t paid = add("003/2025", "Гама", "118.00", PAST);
  const std::int64_t over = add("004/2025", "Делта", "100.00", FUTURE);
  Database db = store();
  db.add_payment(partly, "2025-03-10", "1000.00", "");
  // The two payments add up to 118.00, and the status takes its date from the second, which
  // completed the sum.
  db.add_payment(paid, "2025-03-12", "18.00", "");
  db.add_payment(paid, "2025-03-30", "100.00", "");
  // 18.00 too much was paid. The row shows 0.00 owed, not a negative amount, and the surplus does
  // not lower the total of the other rows.
  db.add_payment(over, "2025-03-11", "118.00", "");
  refresh();

  EXPECT_EQ(payment_columns(unpaid), (std::vector<std::string>{"Неплатена", "118.00"}));
  EXPECT_EQ(payment_columns(partly), (std::vector<std::string>{"Делумно платена", "180.00"}));
  EXPECT_EQ(payment_columns(paid), (std::vector<std::string>{"Платена 30.03.2025", "0.00"}));
  EXPECT_EQ(payment_columns(over), (std::vector<std::string>{"Преплатена 11.03.2025", "0.00"}));
  // 118.00 + 180.00 + 0.00 + 0.00 = 298.00.
  EXPECT_EQ(owed_total(), "Вкупно останува: 298.00 ден.");
  // Paid in full before its due date passed: not overdue, though the date is past.
  for (int row = 0; row < model().rowCount(); ++row) EXPECT_FALSE(model().overdue(row)) << row;

  // The total follows the rows the search leaves: only the 1180.00 less 1000.00 of this invoice.
  search_for(QStringLiteral("Бета"));
  EXPECT_EQ(window->listed(), (std::vector<std::int64_t>{partly}));
  EXPECT_EQ(owed_total(), "Вкупно останува: 180.00 ден.");
}

// The status with its date was cut short at the smallest window width; and
// at the size the window starts with, "Преплатена 20.12.20…" lacked the one
// pixel more that the style's item margins take than the text and a guess.
TEST_F(ListPaymentsTest, EveryTextButTheBuyerFitsItsColumnAtEveryWindowWidth) {
  // Four-digit numbers, amounts in the millions and statuses with a date make the cells wide. The
  // shorter texts of the other tests would fit even in columns that are too narrow.
  const std::int64_t over = add("1234/2025", "Алфа", "1234567.89", FUTURE);
  add("1235/2025", "Бета", "1234567.89", FUTURE);
  store().add_payment(over, "2025-12-30", "2345678.90", "");
  const std::int64_t expected = add("1236/2025", "Гама", "1234567.89", PAST);
  store().add_payment(expected, "2099-12-30", "1000.00", "");
  app->show();
  window->show_tab(QStringLiteral("list_tab"));
  refresh();
  QTreeView& table = window->invoice_table();
  // An empty size: as the window starts, before any resize.
  for (const QSize size : {QSize(), QSize(980, 650), QSize(1180, 760), QSize(1600, 900)}) {
    // A default QSize is not valid, so the first pass measures the starting size. Its width is -1,
    // which means the kind column is left out on that pass as well.
    if (size.isValid()) app->resize(size);
    // The resize and the layout must be carried out before column widths are read.
    QApplication::processEvents();
    for (int row = 0; row < model().rowCount(); ++row) {
      const std::vector<std::string> texts = window->listed_row(row);
      for (int column = 0; column < InvoiceTableModel::COLUMN_COUNT; ++column) {
        if (column == InvoiceTableModel::customer) continue;  // elided by design
        // A hidden column has width 0 and would fail the comparison below.
        if (table.isColumnHidden(column)) continue;           // e-Faktura is off
        // The kind gives way after the buyer in the narrowest window.
        if (column == InvoiceTableModel::kind && size.width() < 1180) continue;
        // The text only names the cell in a failure message; the width compared is the one the
        // view asks of its delegate.
        const QString text = QString::fromStdString(texts[static_cast<std::size_t>(column)]);
        // The width the style needs to draw the cell unelided, its margins included.
        EXPECT_LE(table.sizeHintForIndex(model().index(row, column)).width(),
                  table.columnWidth(column))
            << text.toStdString() << " at width " << size.width();
      }
    }
  }
}

// Regression: a payment dated after today made its invoice "Платена" at once,
// not red, hidden by "Само неплатени" and out of what is owed.
TEST_F(ListPaymentsTest, APaymentDatedLaterLeavesTheInvoiceOwedAndSaysItIsExpected) {
  const std::int64_t id = add("010/2025", "Алфа", "1390.00", PAST);
  // The payment covers the whole 1390.00, but its day has not come. It takes nothing off what is
  // owed, and only the status and the tooltip mention it.
  store().add_payment(id, "2099-01-05", "1390.00", "");
  // With the filter on, the row is listed only if the invoice still counts as unpaid.
  only_unpaid().setChecked(true);
  refresh();

  // Row 0 is read below, so the test stops here if the list is empty or holds another invoice.
  ASSERT_EQ(window->listed(), std::vector<std::int64_t>{id});
  EXPECT_EQ(payment_columns(id), (std::vector<std::string>{"Се очекува 05.01.2099", "1 390.00"}));
  EXPECT_TRUE(model().overdue(0));
  EXPECT_EQ(owed_total(), "Вкупно останува: 1 390.00 ден.");
  // The tooltip has two parts: the due date that passed, and why a recorded payment does not count
  // yet.
  const QString tip =
      model().data(model().index(0, InvoiceTableModel::status), Qt::ToolTipRole).toString();
  EXPECT_EQ(tip, QStringLiteral("Рокот за плаќање истече на 20.03.2025.\nНеплатена. Уплатата од "
                                "1 390.00 ден. е со датум 05.01.2099 и се смета дури од тој ден."));
}

TEST_F(ListPaymentsTest, OnlyUnpaidFiltersTogetherWithTheSearch) {
  const std::int64_t alfa_open = add("001/2025", "Алфа", "118.00", FUTURE);
  const std::int64_t alfa_paid = add("002/2025", "Алфа", "118.00", FUTURE);
  const std::int64_t beta_open = add("003/2025", "Бета", "118.00", PAST);
  // Only the second invoice is paid in full, so exactly one row has to go when the filter is on.
  store().add_payment(alfa_paid, "2025-03-10", "118.00", "");
  refresh();
  ASSERT_EQ(window->listed().size(), 3u);

  only_unpaid().click();  // the filter applies at once
  // All three have the same issue date, and among equal dates the invoice added later comes first:
  // 003 before 001.
  EXPECT_EQ(window->listed(), (std::vector<std::int64_t>{beta_open, alfa_open}));
  // Two open invoices of 118.00 each.
  EXPECT_EQ(owed_total(), "Вкупно останува: 236.00 ден.");
  search_for(QStringLiteral("Алфа"));
  EXPECT_EQ(window->listed(), (std::vector<std::int64_t>{alfa_open}));
  // Unticking the box leaves the search in force: the paid invoice of the same buyer returns, the
  // other buyer's does not. The paid one adds 0.00, so the total stays at 118.00.
  only_unpaid().click();
  EXPECT_EQ(window->listed(), (std::vector<std::int64_t>{alfa_paid, alfa_open}));
  EXPECT_EQ(owed_total(), "Вкупно останува: 118.00 ден.");
}

TEST_F(ListPaymentsTest, OverdueRowsAreRedWithEnoughContrastSelectedOrNot) {
  const std::int64_t overdue = add("001/2025", "Алфа", "118.00", PAST);
  const std::int64_t in_time = add("002/2025", "Бета", "118.00", FUTURE);
  // The window has to be shown and laid out, because the end of this test reads painted pixels.
  app->show();
  window->show_tab(QStringLiteral("list_tab"));
  refresh();
  QApplication::processEvents();

  QTreeView& table = window->invoice_table();
  // Rows are asked for by id, since the newer invoice stands above the older one.
  const int overdue_row = *model().row_of(overdue);
  const int in_time_row = *model().row_of(in_time);
  ASSERT_TRUE(model().overdue(overdue_row));
  ASSERT_FALSE(model().overdue(in_time_row));
  const QModelIndex red_cell = model().index(overdue_row, InvoiceTableModel::customer);
  EXPECT_EQ(red_cell.data(Qt::ForegroundRole).value<QBrush>().color(),
            InvoiceTableModel::overdue_colour());
  EXPECT_EQ(red_cell.data(Qt::ToolTipRole).toString(),
            QStringLiteral("Рокот за плаќање истече на 20.03.2025."));
  // A row in time gives no colour of its own, so the view paints it with the palette's text
  // colour.
  EXPECT_FALSE(model().index(in_time_row, 0).data(Qt::ForegroundRole).isValid());

  const QPalette& palette = table.palette();
  const QColor red = InvoiceTableModel::overdue_colour();
  // 4.5 is the least contrast that WCAG level AA asks for text of normal size.
  EXPECT_GE(contrast(red, palette.color(QPalette::Active, QPalette::Base)), 4.5);
  // A selection is drawn with the inactive colours once the window loses focus, so the red must be
  // readable on both highlights.
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    EXPECT_GE(contrast(red, palette.color(group, QPalette::Highlight)), 4.5);
    // The other selected rows use the palette's own pair of colours, held to the same limit.
    EXPECT_GE(contrast(palette.color(group, QPalette::HighlightedText),
                       palette.color(group, QPalette::Highlight)),
              4.5);
  }

  // What is painted: the selected overdue row keeps its red, the selected
  // row in time has none.
  window->select_invoices({overdue_row, in_time_row});
  // Lets the view take in the new selection before its picture is taken.
  QApplication::processEvents();
  // The picture is of the viewport, so the rectangles from visualRect() apply to it without an
  // offset for the heading.
  const QImage image = table.viewport()->grab().toImage();
  const auto red_pixels = [&](int row) {
    const QRect rect = table.visualRect(model().index(row, InvoiceTableModel::customer));
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
      for (int x = rect.left(); x <= rect.right(); ++x) {
        // On a screen with a scale factor the picture has more pixels than the viewport has units.
        // At a factor of 2, x = 100 is read at 200. Multiplying first keeps the integer division
        // from rounding the factor down.
        const QColor pixel = image.pixelColor(x * image.width() / table.viewport()->width(),
                                              y * image.height() / table.viewport()->height());
        // Each channel may differ by up to 23, because smoothed edges of letters blend the red
        // with the background.
        if (std::abs(pixel.red() - red.red()) < 24 && std::abs(pixel.green() - red.green()) < 24 &&
            std::abs(pixel.blue() - red.blue()) < 24) {
          ++count;
        }
      }
    }
    return count;
  };
  // A handful of pixels is enough: the exact number depends on the font and how it is drawn.
  EXPECT_GT(red_pixels(overdue_row), 5);
  EXPECT_EQ(red_pixels(in_time_row), 0);
}

TEST_F(ListPaymentsTest, PaymentOpensTheDialogAndTheListFollowsWithTheInvoiceSelected) {
  const std::int64_t other = add("001/2025", "Алфа", "118.00", FUTURE);
  const std::int64_t id = add("002/2025", "Бета", "1180.00", FUTURE);
  app->show();
  window->show_tab(QStringLiteral("list_tab"));
  refresh();

  // With no row selected the button shows a message and creates no dialog.
  window->press(QStringLiteral("Плаќање…"));
  EXPECT_EQ(
      box_lines(),
      (std::vector<std::string>{"information|Изберете фактура|Изберете фактура за плаќање."}));
  EXPECT_EQ(app->findChild<PaymentDialog*>(), nullptr);

  // The newer invoice is chosen by id; its title below proves that the button used the selection
  // and not some fixed row.
  window->select_invoices({*model().row_of(id)});
  window->press(QStringLiteral("Плаќање…"));
  auto* dialog = app->findChild<PaymentDialog*>();
  ASSERT_NE(dialog, nullptr);
  // The press has returned while the dialog is still open, so the dialog does not block, and the
  // list behind it can be checked as payments are recorded.
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Плаќања — фактура 002/2025"));

  // The amount is found by its accessible name among the dialog's line edits. Clearing comes first
  // because insert() adds to the text that is already there.
  for (QLineEdit* field : dialog->findChildren<QLineEdit*>()) {
    if (field->accessibleName() == QStringLiteral("Износ")) {
      field->clear();
      field->insert(QStringLiteral("180"));
    }
  }
  // No refresh() follows: recording the payment must itself bring the list up to date. 1180.00 -
  // 180.00 leaves 1 000.00.
  dialog->record_payment();
  EXPECT_EQ(payment_columns(id), (std::vector<std::string>{"Делумно платена", "1 000.00"}));
  EXPECT_EQ(payment_columns(other), (std::vector<std::string>{"Неплатена", "118.00"}));
  // Reading the list again must not drop the selection. Both the selected rows and the current row
  // are checked, as Qt keeps them separately.
  EXPECT_EQ(window->selected_invoice_count(), 1);
  EXPECT_EQ(window->list_tab().findChild<QTreeView*>()->currentIndex().row(), *model().row_of(id));
  // 1000.00 of this invoice and 118.00 of the other.
  EXPECT_EQ(owed_total(), "Вкупно останува: 1 118.00 ден.");

  dialog->close();
  QApplication::processEvents();
  // The one message is still that of the press without a selection: neither recording nor closing
  // added another.
  EXPECT_EQ(box_lines().size(), 1u);
}

TEST_F(ListPaymentsTest, ShowsWhatWasPaidAndOnlyLateKeepsTheInvoicesPastTheirDueDate) {
  const std::int64_t unpaid_late = add("001/2025", "Алфа", "118.00", PAST);
  const std::int64_t partly_late = add("002/2025", "Бета", "1180.00", PAST);
  const std::int64_t paid_late = add("003/2025", "Алфа", "118.00", PAST);
  const std::int64_t in_time = add("004/2025", "Гама", "118.00", FUTURE);
  // A credit note that takes the rest away: its invoice is owed nothing more.
  const std::int64_t settled = add("005/2025", "Делта", "118.00", PAST);
  Database db = store();
  db.add_payment(partly_late, "2025-03-10", "1000.00", "");
  db.add_payment(paid_late, "2025-03-10", "118.00", "");
  // Half of 118.00 is paid, and the credit note below takes off the other 59.00.
  db.add_payment(settled, "2025-03-10", "59.00", "");
  InvoiceFields note;
  note.number = "КО-001/2025";
  note.issue_date = "2025-03-06";
  note.customer_name = "Делта";
  // A credit note holds negative amounts, which count towards the invoice named in refers_to.
  note.subtotal = "-50.00";
  note.vat_total = "-9.00";
  note.grand_total = "-59.00";
  note.kind = DocumentKind::credit_note;
  note.refers_to = settled;
  note.reason_code = "C01";
  // Minus half a piece at 100.00 is -50.00; 18 % of it is -9.00, together -59.00, the same as the
  // note's totals.
  const std::int64_t note_id = db.save_invoice(
      note, {{"Услуга", "пар.", "-0.5", "100.00", "18", "-50.00", "-9.00", "-59.00"}});
  refresh();

  EXPECT_EQ(cell(unpaid_late, InvoiceTableModel::paid), "0.00");
  EXPECT_EQ(cell(partly_late, InvoiceTableModel::paid), "1 000.00");
  EXPECT_EQ(cell(settled, InvoiceTableModel::paid), "59.00");
  EXPECT_EQ(cell(note_id, InvoiceTableModel::paid),
            "");  // the note's amount counts with its invoice
  // 118.00 + 180.00 + 118.00 = 416.00. The paid invoice and the settled one add nothing.
  EXPECT_EQ(owed_total(), "Вкупно останува: 416.00 ден.");
  // Without the invoice that is not due yet, 416.00 - 118.00 = 298.00.
  EXPECT_EQ(late_total(), "Вкупно задоцнето: 298.00 ден.");

  only_late().click();  // the filter applies at once
  // A past due date is not enough to be late: the paid and the settled invoice share it and are
  // left out, since nothing is owed on them.
  EXPECT_EQ(window->listed(), (std::vector<std::int64_t>{partly_late, unpaid_late}));
  EXPECT_EQ(owed_total(), "Вкупно останува: 298.00 ден.");
  EXPECT_EQ(late_total(), "Вкупно задоцнето: 298.00 ден.");
  search_for(QStringLiteral("Алфа"));
  EXPECT_EQ(window->listed(), (std::vector<std::int64_t>{unpaid_late}));
  // Both totals cover only the rows left by the box and the search together.
  EXPECT_EQ(late_total(), "Вкупно задоцнето: 118.00 ден.");
  only_unpaid().click();  // late is a part of unpaid: both checked keep the late ones
  EXPECT_EQ(window->listed(), (std::vector<std::int64_t>{unpaid_late}));
  // Only the unpaid box is left on. The paid invoice of this buyer stays out until that one is
  // cleared as well.
  only_late().click();
  EXPECT_EQ(window->listed(), (std::vector<std::int64_t>{unpaid_late}));
  only_unpaid().click();
  EXPECT_EQ(window->listed(), (std::vector<std::int64_t>{paid_late, unpaid_late}));
  search_for(QString());
  // Five invoices and the credit note, which has a row of its own when no filter is on.
  EXPECT_EQ(window->listed().size(), 6u);
  (void)in_time;
}

// Each click on a heading sorts by its column, the second the other way and
// the third back to the list's order; rows equal in a column keep the list's
// order, and rows with nothing to sort by there come last both ways.
TEST_F(ListPaymentsTest, AClickOnAHeadingSortsByItsColumn) {
  // Unlike add(), this sets the issue date, all three totals and the kind, so that each column has
  // its own order. The due date is the same for all.
  const auto invoice = [&](const char* number, const char* date, const char* buyer,
                           const char* subtotal, const char* vat, const char* total,
                           DocumentKind kind = DocumentKind::invoice) {
    InvoiceFields f;
    f.number = number;
    f.issue_date = date;
    f.due_date = PAST;
    f.customer_name = buyer;
    f.subtotal = subtotal;
    f.vat_total = vat;
    f.grand_total = total;
    f.kind = kind;
    return store().save_invoice(f, {SERVICE});
  };
  const std::int64_t a = invoice("003/2025", "2025-03-03", "Бета", "100.00", "18.00", "118.00");
  const std::int64_t b = invoice("001/2025", "2025-03-01", "Алфа", "1000.00", "180.00", "1180.00");
  const std::int64_t c = invoice("002/2025", "2025-03-04", "Гама", "200.00", "36.00", "236.00");
  const std::int64_t e = invoice("ПФ-001/2025", "2025-03-02", "Делта", "50.00", "9.00", "59.00",
                                 DocumentKind::proforma);
  // After the payments b owes 180.00, c nothing and a its full 118.00. The proforma e has no
  // payment state to sort by.
  store().add_payment(b, "2025-03-10", "1000.00", "");
  store().add_payment(c, "2025-03-10", "236.00", "");
  app->show();
  // A hidden column has no heading to click, so the window is made wide enough for all those
  // below.
  app->resize(1600, 900);  // every column shown
  window->show_tab(QStringLiteral("list_tab"));
  refresh();
  QApplication::processEvents();
  using Ids = std::vector<std::int64_t>;
  // By issue date: 4, 3, 2 and 1 March. This is the order that ties fall back on.
  const Ids newest_first{c, a, e, b};
  ASSERT_EQ(window->listed(), newest_first);

  struct Case {
    int column;
    Ids ascending, descending;
  };
  // Amounts sort as numbers: as text, the base 1000.00 would come before 200.00. Status goes from
  // unpaid through partly paid to paid, where the alphabet would put the partly paid b first. In
  // the kind column the invoices c, a, b keep their order both ways and only e changes ends. In
  // paid, status and owed, e stays last both ways.
  const Case cases[] = {
      {InvoiceTableModel::serial, {a, b, c, e}, {e, c, b, a}},
      {InvoiceTableModel::number, {b, c, a, e}, {e, a, c, b}},
      {InvoiceTableModel::kind, {c, a, b, e}, {e, c, a, b}},
      {InvoiceTableModel::date, {b, e, a, c}, {c, a, e, b}},
      {InvoiceTableModel::customer, {b, a, c, e}, {e, c, a, b}},
      {InvoiceTableModel::base, {e, a, c, b}, {b, c, a, e}},
      {InvoiceTableModel::vat, {e, a, c, b}, {b, c, a, e}},
      {InvoiceTableModel::total, {e, a, c, b}, {b, c, a, e}},
      {InvoiceTableModel::paid, {a, c, b, e}, {b, c, a, e}},
      {InvoiceTableModel::status, {a, b, c, e}, {c, b, a, e}},
      {InvoiceTableModel::owed, {c, a, b, e}, {b, a, c, e}},
  };
  // Three clicks bring each column back to the unsorted list, so the next case starts from the
  // same state.
  for (const Case& k : cases) {
    SCOPED_TRACE("column " + std::to_string(k.column));
    click_heading(k.column);
    EXPECT_EQ(window->listed(), k.ascending);
    // The order stays through a new reading of the list.
    refresh();
    EXPECT_EQ(window->listed(), k.ascending);
    click_heading(k.column);
    EXPECT_EQ(window->listed(), k.descending);
    click_heading(k.column);
    EXPECT_EQ(window->listed(), newest_first);
  }

  // The selection follows its invoice.
  window->select_invoices({*model().row_of(b)});
  // The last case cleared the sorting, so this one click sorts by total in ascending order.
  click_heading(InvoiceTableModel::total);
  window->press(QStringLiteral("Плаќање…"));
  auto* dialog = app->findChild<PaymentDialog*>();
  ASSERT_NE(dialog, nullptr);
  // The title names the invoice the button acted on, which must still be the one selected before
  // the sort.
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Плаќања — фактура 001/2025"));
  dialog->close();
}

TEST_F(ListPaymentsTest, TheEfakturaStatusColumnShowsTheStoredAnswerInMacedonian) {
  const std::int64_t sent = add("001/2025", "Алфа", "118.00", FUTURE);
  const std::int64_t unknown_code = add("002/2025", "Бета", "118.00", FUTURE);
  const std::int64_t never_sent = add("003/2025", "Гама", "118.00", FUTURE);
  refresh();
  EXPECT_TRUE(window->invoice_table().isColumnHidden(InvoiceTableModel::efaktura_status))
      << "no column while e-Faktura is off and nothing was sent";
  // The setting is written to the store alone; the column appears when the list is read again.
  store().save_settings({{"efaktura_enabled", "1"}});
  refresh();
  EXPECT_FALSE(window->invoice_table().isColumnHidden(InvoiceTableModel::efaktura_status));
  EXPECT_EQ(model()
                .headerData(InvoiceTableModel::efaktura_status, Qt::Horizontal, Qt::DisplayRole)
                .toString(),
            QStringLiteral("Статус е-Фактура"));

  // The record holds both a status code and the gateway's name for it. Code 01 has a Macedonian
  // text, so the stored name "Sent" is not shown.
  store().save_efaktura_record({sent, "019b8d43-7840-7433-b358-08891b53605c", "https://x/1",
                                "2025-03-05T10:00:00", "01", "Sent", "2025-03-05T10:00:00"});
  // For code 99 there is no such text, and the stored name is shown instead of an empty cell.
  store().save_efaktura_record({unknown_code, "019b8d43-7840-7433-b358-08891b53605d", "https://x/2",
                                "2025-03-05T10:00:00", "99", "Непознат", ""});
  refresh();
  // The authority's list names the code; a code not in it keeps the gateway's name.
  EXPECT_EQ(cell(sent, InvoiceTableModel::efaktura_status), "Испратена (Нова)");
  EXPECT_EQ(cell(unknown_code, InvoiceTableModel::efaktura_status), "Непознат");
  // An invoice without a record has an empty cell, not a status of its own.
  EXPECT_EQ(cell(never_sent, InvoiceTableModel::efaktura_status), "");

  // Changes the status of the record saved above; the cell follows the new code after the next
  // reading.
  store().update_efaktura_status(sent, "03", "Accepted", "2025-03-06T09:00:00");
  refresh();
  EXPECT_EQ(cell(sent, InvoiceTableModel::efaktura_status), "Прифатена");

  // A sent invoice keeps the column in view with e-Faktura turned off again.
  store().save_settings({{"efaktura_enabled", "0"}});
  // The column is hidden only when both hold: e-Faktura is off and nothing was sent. At the start
  // of the test both did; now the saved records keep it in view.
  refresh();
  EXPECT_FALSE(window->invoice_table().isColumnHidden(InvoiceTableModel::efaktura_status));
}

}  // namespace
}  // namespace fakturi::testing
