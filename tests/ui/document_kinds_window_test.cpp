// The kinds of document through the real window: a credit note and a debit
// note issued from the list, a cancellation, a pro-forma written in the form
// and turned into an invoice, the list's kind column and filter, and the
// refusals of a cancelled invoice, and the correction of a sent invoice.
#include "core/dates.h"
#include "core/document_rules.h"
#include "tests/support/app_test.h"
#include "ui/invoice_table_model.h"
#include "ui/list_tab.h"
#include "ui/new_invoice_tab.h"
#include "ui/note_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

#include <algorithm>
#include <string>
#include <vector>

namespace fakturi::testing {
namespace {

// Joins a serial to the running year, so "КО-001" becomes "КО-001/2026" in 2026. Expected numbers
// built this way follow the clock instead of failing at New Year.
std::string this_year(const std::string& serial) {
  return serial + "/" + std::to_string(current_year());
}

// Drives the window by the captions and object names of its widgets, then checks the outcome in up
// to three places: the text of the last box, the listed row and the stored document. Documents
// saved straight into the store need a refresh() before the list can find them.
class DocumentKindsWindow : public AppTest {
 protected:
  // An invoice of this year: 4 pairs of shoes at 1 000.00 (18 %) and 2 books
  // at 500.00 (5 %), 5 770.00 in all.
  std::int64_t add_invoice(const std::string& number) {
    const std::vector<ItemValues> items = {
        item_values(make_item("Чевли", "пар", "4", "1000", "18")),
        item_values(make_item("Книга", "пар.", "2", "500", "5"))};
    // The sums are literals, not worked out from the items: 4 × 1 000.00 + 2 × 500.00 = 5 000.00
    // without VAT, and 720.00 + 50.00 = 770.00 of VAT. A change to an item above has to be carried
    // into them by hand, and into the amounts owed that the tests expect.
    InvoiceFields fields{number,
                         date_to_storage(today_display()),
                         date_to_storage(today_display()),
                         "Купувач ДООЕЛ",
                         "Илинденска 5",
                         "4030000000001",
                         "",
                         "5000.00",
                         "770.00",
                         "5770.00"};
    return store().save_invoice(fields, items);
  }

  void refresh() { window->list_tab().refresh_list(); }

  // Selects the listed row of document `id`.
  void select_document(std::int64_t id) {
    // The position of the id among the listed ids is used as the row to select, so this relies on
    // listed() giving the ids in the order of the rows.
    const std::vector<std::int64_t> ids = window->listed();
    const auto at = std::find(ids.begin(), ids.end(), id);
    // A fatal assertion leaves only this helper. The test that called it runs on with whatever
    // selection there was, so the first failure reported is the one to read.
    ASSERT_NE(at, ids.end()) << "document " << id << " is not listed";
    window->select_invoices({static_cast<int>(at - ids.begin())});
  }

  // The listed row of document `id`.
  std::vector<std::string> row_of(std::int64_t id) const {
    const std::vector<std::int64_t> ids = window->listed();
    const auto at = std::find(ids.begin(), ids.end(), id);
    // An unlisted document gives an empty row. A test can assert on that before it indexes a
    // column, as the credit note test does with its new note.
    if (at == ids.end()) return {};
    return window->listed_row(static_cast<int>(at - ids.begin()));
  }

  // Finds the open dialog of the given type among the list tab's children, or null when there is
  // none. With plain QDialog it matches a dialog of whatever class, which is how the correction
  // test checks that nothing is left open.
  template <class Dialog>
  Dialog* open_dialog() const {
    QApplication::processEvents();
    for (Dialog* dialog : window->list_tab().findChildren<Dialog*>()) {
      // A closed dialog may remain a child of the tab until its deletion is processed, so being
      // found is not enough: it has to be visible too.
      if (dialog->isVisible()) return dialog;
    }
    return nullptr;
  }

  // Takes the first combo box of the dialog without asking for its name, which lets one helper
  // serve the note, cancellation and correction dialogs. The reason is looked up by its code, not
  // its wording, and findData() gives -1 for a code the box lacks.
  static void choose_reason(QDialog& dialog, const QString& code) {
    auto* reason = dialog.findChild<QComboBox*>();
    ASSERT_NE(reason, nullptr);
    const int at = reason->findData(code);
    ASSERT_GE(at, 0) << code.toStdString();
    reason->setCurrentIndex(at);
  }

  // Types `value` into the cell of the note dialog's item table, as an edit would.
  static void type_cell(NoteDialog& dialog, int row, int column, const QString& value) {
    auto* items = dialog.findChild<QTreeView*>(QStringLiteral("note_items"));
    ASSERT_NE(items, nullptr);
    QAbstractItemModel* model = items->model();
    // Writing through the model bypasses the view, which would refuse to open an editor on a
    // locked cell. The flag is checked here so that a test cannot fill in a cell the user could
    // not.
    ASSERT_TRUE(model->flags(model->index(row, column)) & Qt::ItemIsEditable);
    model->setData(model->index(row, column), value, Qt::EditRole);
  }

  // Gives the newest box as "kind|title|text", or an empty string when none was shown, so a search
  // in it simply fails instead of reading past the end.
  std::string last_box() const {
    const std::vector<std::string> lines = box_lines();
    return lines.empty() ? std::string() : lines.back();
  }

  std::string owed_total() const {
    return window->list_tab()
        .findChild<QLabel*>(QStringLiteral("owed_total"))
        ->text()
        .toStdString();
  }
};

// Follows one invoice's balance through both kinds of note: 5 770.00 at first, 4 380.00 after the
// credit note of 1 390.00, and 4 432.50 after a debit note of 52.50, which the list shows as 4
// 433.00.
TEST_F(DocumentKindsWindow, ACreditNoteFromTheListLowersWhatIsOwedAndIsRefusedBeyondTheInvoice) {
  const std::int64_t invoice = add_invoice("005/2026");
  refresh();
  select_document(invoice);
  // The press returns with the dialog still open, so the steps below can fill it in and press its
  // own buttons through the same window helpers.
  window->press(QStringLiteral("Книжно одобрение…"));
  NoteDialog* dialog = open_dialog<NoteDialog>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_NE(dialog->findChild<QLabel*>(QStringLiteral("buyer"))->text().indexOf("Купувач ДООЕЛ"),
            -1);
  EXPECT_EQ(window->line(QStringLiteral("note_number")).text().toStdString(), this_year("КО-001"))
      << "the note's own series";

  // Beyond the invoice: five pairs returned of four. The dialog stays, nothing is stored.
  choose_reason(*dialog, QStringLiteral("C03"));
  // Column 5 of the note's items takes the quantity returned and column 6 the reduction of the
  // unit price. Row 0 is the shoes and row 1 the books, in the order of the invoice.
  type_cell(*dialog, 0, 5, QStringLiteral("5"));
  window->press(QStringLiteral("Издај"));
  EXPECT_NE(last_box().find("повеќе од 4"), std::string::npos) << last_box();
  EXPECT_EQ(store().referring_documents(invoice).size(), 0u);

  // One pair returned and the book's price lowered by 100.00:
  // 1 000.00 + 2 × 100.00 without VAT, 1 180.00 + 210.00 with it.
  type_cell(*dialog, 0, 5, QStringLiteral("1"));
  // Only the price cell is typed for the books, and the reduction counts for both of them: 2 ×
  // 100.00, with 5 % VAT 210.00.
  type_cell(*dialog, 1, 6, QStringLiteral("100"));
  EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("note_total"))->text().toStdString(),
            "Вкупно намалување: 1 390.00 ден.");
  window->press(QStringLiteral("Издај"));
  EXPECT_EQ(last_box(), "information|Зачувано|Книжно одобрение " + this_year("КО-001") +
                            " е зачувано во базата.");
  // No refresh() follows: the rows read below have to be brought up to date by the window itself
  // once its pending events have run.
  QApplication::processEvents();
  const std::vector<InvoiceRow> notes = store().referring_documents(invoice);
  ASSERT_EQ(notes.size(), 1u);
  // The dialog words the sum as a reduction and shows it positive, while the store keeps it with a
  // minus. That sign is what lets the note lower the balance of its invoice.
  EXPECT_EQ(notes[0].grand_total, "-1390.00");
  EXPECT_EQ(notes[0].reason_code, "C03");

  const std::vector<std::string> note_row = row_of(notes[0].id);
  ASSERT_FALSE(note_row.empty());
  EXPECT_EQ(note_row[InvoiceTableModel::kind], "Книжно одобрение");
  EXPECT_EQ(note_row[InvoiceTableModel::total], "-1 390.00");
  EXPECT_EQ(note_row[InvoiceTableModel::owed], "") << "a note owes nothing itself";
  const std::vector<std::string> invoice_row = row_of(invoice);
  // An invoice with a note carries the note's number in its kind column, so the link can be seen
  // without opening either document.
  EXPECT_EQ(invoice_row[InvoiceTableModel::kind], "Фактура (" + this_year("КО-001") + ")");
  EXPECT_EQ(invoice_row[InvoiceTableModel::owed], "4 380.00");
  EXPECT_EQ(owed_total(), "Вкупно останува: 4 380.00 ден.");
  // The longest name of a kind shows whole at the size the window starts
  // with and at the usual one: the buyer's column gives it the room.
  app->show();
  window->show_tab(QStringLiteral("list_tab"));
  QTreeView& table = window->invoice_table();
  const std::vector<std::int64_t> listed = window->listed();
  const auto note_at =
      static_cast<int>(std::find(listed.begin(), listed.end(), notes[0].id) - listed.begin());
  // The invalid QSize() stands for the size the window starts with: the first pass measures
  // without resizing, the second at 1180 × 760.
  for (const QSize size : {QSize(), QSize(1180, 760)}) {
    if (size.isValid()) app->resize(size);
    // The new size reaches the table's columns through the event loop, so measuring before this
    // line would compare against the old widths.
    QApplication::processEvents();
    EXPECT_LE(
        table.sizeHintForIndex(table.model()->index(note_at, InvoiceTableModel::kind)).width(),
        table.columnWidth(InvoiceTableModel::kind))
        << "at width " << size.width();
  }

  // The invoice can no longer be corrected in place; the box offers the notes.
  select_document(invoice);
  // The answer is queued before the press because the box is answered while the press is still
  // running. Choices count from 0, so 1 takes the second one.
  boxes.choices.push_back(1);
  window->press(QStringLiteral("Корегирај избрана"));
  EXPECT_NE(last_box().find(this_year("КО-001")), std::string::npos) << last_box();
  EXPECT_FALSE(window->new_invoice_tab().editing_id().has_value());
  NoteDialog* debit = open_dialog<NoteDialog>();
  ASSERT_NE(debit, nullptr) << "the second choice opens the debit note";
  // Debit notes are numbered apart from credit notes: this one starts at 001 although КО-001 is
  // already taken.
  EXPECT_EQ(window->line(QStringLiteral("note_number")).text().toStdString(), this_year("КЗ-001"));
  choose_reason(*debit, QStringLiteral("C01"));
  // An amount of 50.00 at 5 % comes to 52.50 with VAT, which raises the balance from 4 380.00 to 4
  // 432.50.
  window->type(QStringLiteral("amount"), QStringLiteral("50"));
  window->type(QStringLiteral("amount_rate"), QStringLiteral("5"));
  window->press(QStringLiteral("+ Додај износ"));
  window->press(QStringLiteral("Издај"));
  QApplication::processEvents();
  // The invoice with its two notes comes to 4 432.50, rounded once to the
  // denar to pay.
  EXPECT_EQ(row_of(invoice)[InvoiceTableModel::owed], "4 433.00");

  // The filter by kind.
  auto& filter = *window->list_tab().findChild<QComboBox*>(QStringLiteral("kind_filter"));
  // Changing the index is enough for the list to filter itself, unlike the kind box of the form,
  // which is also sent its activated signal in the pro-forma test.
  filter.setCurrentIndex(filter.findData(static_cast<int>(DocumentKind::credit_note)));
  // Comparing the whole list shows that both the invoice and the debit note are filtered out.
  EXPECT_EQ(window->listed(), std::vector<std::int64_t>{notes[0].id});
}

// A credit note corrected in the form: its reductions shown positive under a
// total worded for them, its buyer kept, stored negative again; a correction
// beyond what the invoice leaves is refused and changes nothing.
TEST_F(DocumentKindsWindow, ACreditNoteIsCorrectedInTheFormAsTheReductionsItMakes) {
  const std::int64_t invoice = add_invoice("005/2026");
  // The note is stored the way the dialog would leave it, with negated items. The form has to turn
  // them positive for editing and back again on saving.
  const std::vector<ItemValues> returned = {
      negated(item_values(make_item("Чевли", "пар", "1", "1000", "18"))),
      negated(item_values(make_item("Книга", "пар.", "2", "100", "5")))};
  const std::string today = date_to_storage(today_display());
  // The header matches the negated items: -1 000.00 - 200.00 = -1 200.00 without VAT, -180.00 -
  // 10.00 = -190.00 of VAT, together -1 390.00.
  InvoiceFields fields{this_year("КО-001"), today, today,      "Купувач ДООЕЛ", "Илинденска 5",
                       "4030000000001",     "",    "-1200.00", "-190.00",       "-1390.00"};
  fields.kind = DocumentKind::credit_note;
  // This link is what the limit on returned quantities and the invoice's balance work from. The
  // form does not show it being edited, so the checks after saving make sure it survives the
  // correction.
  fields.refers_to = invoice;
  fields.reason_code = "C03";
  const std::int64_t note = store().save_invoice(fields, returned);
  refresh();
  select_document(note);
  window->press(QStringLiteral("Корегирај избрана"));
  ASSERT_EQ(window->new_invoice_tab().editing_id(), note);
  EXPECT_EQ(window->total(), "Вкупно намалување: 1 390.00 ден.");
  const std::vector<std::vector<std::string>> rows = window->item_rows();
  ASSERT_EQ(rows.size(), 2u);
  for (const std::vector<std::string>& row : rows) {
    // With 0 as its start, rfind() can match only at the first character. A cell therefore fails
    // when it begins with a minus, while a hyphen inside a description passes.
    for (const std::string& cell : row) EXPECT_NE(cell.rfind('-', 0), 0u) << cell;
  }
  // The buyer belongs to the invoice the note refers to, so it is locked while the note is in the
  // form and freed again after the save.
  EXPECT_TRUE(window->line(QStringLiteral("customer")).isReadOnly());
  EXPECT_TRUE(window->line(QStringLiteral("customer_tax")).isReadOnly());

  // Five pairs more returned, six of the invoice's four.
  window->add_item({.description = QStringLiteral("Чевли"),
                    .quantity = QStringLiteral("5"),
                    .price = QStringLiteral("1000")});
  window->press(QStringLiteral("Зачувај"));
  // Only the kind and the title of the box are fixed here; the explanation after them is left free
  // and printed if the check fails.
  EXPECT_EQ(last_box().rfind("error|Документот не е зачуван|", 0), 0u) << last_box();
  // Read back from the store, not from the form, which still holds the rejected line at this
  // point.
  EXPECT_EQ(store().invoice(note).first->grand_total, "-1390.00");

  // Without the added line and the book's reduction: one pair returned.
  for (const int row : {2, 1}) {
    // The last row goes first. Removing row 1 before row 2 would move the added line up to row 1,
    // and the second pass would no longer find it at row 2.
    window->select_item(row);
    window->press(QStringLiteral("Избриши избрана ставка"));
  }
  EXPECT_EQ(window->total(), "Вкупно намалување: 1 180.00 ден.");
  window->press(QStringLiteral("Зачувај"));
  EXPECT_EQ(last_box(), "information|Зачувано|Книжно одобрение " + this_year("КО-001") +
                            " е зачувано во локалната база.");
  const auto [row, items] = store().invoice(note);
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->kind, DocumentKind::credit_note);
  EXPECT_EQ(row->refers_to, invoice);
  EXPECT_EQ(row->reason_code, "C03");
  // What is left is one pair at 1 000.00 with 18 % VAT, 1 180.00, stored with a minus again
  // although the form showed it as positive.
  EXPECT_EQ(row->grand_total, "-1180.00");
  ASSERT_EQ(items.size(), 1u);
  // The minus sits on the quantity and the price stays positive. Negating both would make the
  // product positive and turn the reduction into a charge.
  EXPECT_EQ(items[0].quantity, "-1");
  EXPECT_EQ(items[0].price, "1000.00");
  refresh();
  // 5 770.00 - 1 180.00: the balance follows the corrected note, not the 1 390.00 it was first
  // saved with.
  EXPECT_EQ(row_of(invoice)[InvoiceTableModel::owed], "4 590.00");
  EXPECT_FALSE(window->line(QStringLiteral("customer")).isReadOnly())
      << "the next invoice's buyer is typed";
  // The wording is back to that of an invoice, so saving has also taken the form out of the mode
  // in which it shows reductions.
  EXPECT_EQ(window->total(), "Вкупно: 0.00 ден.");
}

TEST_F(DocumentKindsWindow, ACancelledInvoiceTakesNoPaymentCorrectionOrNote) {
  // The invoice has to hold number 001 of this year, because the cancellation takes the next
  // number of the same series and is expected to be 002.
  const std::int64_t invoice = add_invoice(this_year("001"));
  refresh();
  select_document(invoice);
  window->press(QStringLiteral("Сторнирај…"));
  auto* dialog = open_dialog<StornoDialog>();
  ASSERT_NE(dialog, nullptr);
  // Without the ellipsis this is the dialog's own button; the one with it, pressed above, belongs
  // to the list and opens the dialog.
  window->press(QStringLiteral("Сторнирај"));
  EXPECT_NE(last_box().find("причина"), std::string::npos)
      << "a reason is required: " << last_box();
  choose_reason(*dialog, QStringLiteral("S-1"));
  window->press(QStringLiteral("Сторнирај"));
  EXPECT_EQ(last_box(), "information|Зачувано|Фактурата " + this_year("001") +
                            " е сторнирана со сторно фактура " + this_year("002") + ".");
  QApplication::processEvents();

  const std::vector<std::string> row = row_of(invoice);
  EXPECT_EQ(row[InvoiceTableModel::status], "Сторнирана: " + this_year("002"));
  EXPECT_EQ(row[InvoiceTableModel::owed], "");
  // Neither side of the pair is counted: the cancelled invoice owes nothing more and its
  // cancellation of -5 770.00 does not pull the total below zero.
  EXPECT_EQ(owed_total(), "Вкупно останува: 0.00 ден.");
  const std::vector<InvoiceRow> referring = store().referring_documents(invoice);
  ASSERT_EQ(referring.size(), 1u);
  EXPECT_EQ(row_of(referring[0].id)[InvoiceTableModel::kind], "Сторно");
  EXPECT_EQ(row_of(referring[0].id)[InvoiceTableModel::total], "-5 770.00");

  // Pairs a button with a part of the refusal it must show. A null refusal marks the action that
  // first opens its dialog and is refused only after the reason is given.
  const struct {
    const char* button;
    const char* refusal;
  } refused[] = {
      {"Плаќање…", "сторнирана"},
      {"Корегирај избрана", "не може да се поправа"},
      {"Книжно одобрение…", "сторнирана"},
      // Refused before any question, naming the cancellation.
      {"Избриши избрана", "не може да се избрише: кон него се издадени Сторно"},
      {"Сторнирај…", nullptr},
  };
  for (const auto& action : refused) {
    // Selected again on each pass, so that no action depends on the selection the one before it
    // left behind.
    select_document(invoice);
    const std::size_t before = box_lines().size();
    window->press(QString::fromUtf8(action.button));
    if (!action.refusal) {
      // A second cancellation is refused by the store once its reason is given.
      auto* again = open_dialog<StornoDialog>();
      ASSERT_NE(again, nullptr);
      choose_reason(*again, QStringLiteral("S-1"));
      window->press(QStringLiteral("Сторнирај"));
      again->reject();
    } else {
      EXPECT_NE(last_box().find(action.refusal), std::string::npos)
          << action.button << ": " << last_box();
    }
    // Exactly one box more means the refusal came alone. For deletion this also proves that no
    // confirmation was asked first.
    EXPECT_EQ(box_lines().size(), before + 1) << action.button;
    EXPECT_EQ(last_box().rfind("error|", 0), 0u) << action.button << ": " << last_box();
  }
  EXPECT_FALSE(window->new_invoice_tab().editing_id().has_value());
  // Still the single cancellation from above: the second attempt and the refused credit note left
  // nothing in the store.
  EXPECT_EQ(store().referring_documents(invoice).size(), 1u);
  EXPECT_TRUE(store().payments(invoice).empty());
}

// A credit note is voided from the list as an invoice is, in words that name
// it, and its invoice owes its whole total again.
TEST_F(DocumentKindsWindow, ACreditNoteIsVoidedFromTheListAndItsInvoiceOwesItsTotalAgain) {
  const std::int64_t invoice = add_invoice(this_year("001"));
  const ItemValues returned = negated(item_values(make_item("Чевли", "пар", "1", "1000", "18")));
  // The header takes its sums from the one returned item, already negative: -1 000.00, -180.00 and
  // -1 180.00. The braces fill the fields by position, so the kind, the invoice referred to and
  // the reason code have to follow the sums in this order.
  InvoiceFields fields{this_year("КО-001"),
                       date_to_storage(today_display()),
                       "",
                       "Купувач ДООЕЛ",
                       "Илинденска 5",
                       "4030000000001",
                       "",
                       returned.base,
                       returned.vat_amount,
                       returned.total,
                       DocumentKind::credit_note,
                       invoice,
                       "C03",
                       ""};
  const std::int64_t note = store().save_invoice(fields, {returned});
  refresh();
  EXPECT_EQ(row_of(invoice)[InvoiceTableModel::owed], "4 590.00");
  select_document(note);
  window->press(QStringLiteral("Сторнирај…"));
  auto* dialog = open_dialog<StornoDialog>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle().toStdString(),
            "Сторно на книжно одобрение " + this_year("КО-001"));
  choose_reason(*dialog, QStringLiteral("S-4"));
  window->press(QStringLiteral("Сторнирај"));
  // The cancellation of a note is numbered after the invoices, 002 after the invoice's 001, and
  // not in the series of the credit notes.
  EXPECT_EQ(last_box(), "information|Зачувано|Документот " + this_year("КО-001") +
                            " е сторниран со сторно " + this_year("002") + ".");
  QApplication::processEvents();
  EXPECT_EQ(row_of(note)[InvoiceTableModel::status], "Сторнирана: " + this_year("002"));
  // The voided note stops counting, so its 1 180.00 returns to the 4 590.00 seen before.
  EXPECT_EQ(row_of(invoice)[InvoiceTableModel::owed], "5 770.00");
}

TEST_F(DocumentKindsWindow, AProformaWrittenInTheFormBecomesAnInvoiceFromTheList) {
  auto& kind = *window->new_invoice_tab().findChild<QComboBox*>(QStringLiteral("kind"));
  kind.setCurrentIndex(kind.findData(static_cast<int>(DocumentKind::proforma)));
  // Qt sends activated only for a choice made by the user, not for setCurrentIndex(). It is
  // emitted by hand so that the form reacts as it would to a click and takes the number of the
  // other series.
  emit kind.activated(kind.currentIndex());
  EXPECT_EQ(window->text(QStringLiteral("number")).toStdString(), this_year("ПФ-001"));
  window->fill_header({.customer = QStringLiteral("Нов купувач")});
  // No rate is given, and the total further down shows that 18 % was applied: 3 × 10.00 = 30.00,
  // with VAT 35.40.
  window->add_item({.description = QStringLiteral("Понуда"),
                    .quantity = QStringLiteral("3"),
                    .price = QStringLiteral("10")});
  window->press(QStringLiteral("Зачувај"));
  EXPECT_EQ(last_box(), "information|Зачувано|Профактура " + this_year("ПФ-001") +
                            " е зачувана во локалната база.");
  // The pro-forma used a number of its own series, so 001 is still free for the first invoice.
  EXPECT_EQ(window->text(QStringLiteral("number")).toStdString(), this_year("001"))
      << "the form starts the next invoice";

  refresh();
  ASSERT_EQ(window->listed().size(), 1u);
  const std::int64_t proforma = window->listed()[0];
  EXPECT_EQ(row_of(proforma)[InvoiceTableModel::kind], "Профактура");
  EXPECT_EQ(row_of(proforma)[InvoiceTableModel::owed], "") << "a pro-forma owes nothing";
  EXPECT_EQ(owed_total(), "Вкупно останува: 0.00 ден.");

  select_document(proforma);
  // This only fills the form from the pro-forma, with an invoice number and today's date. The
  // invoice exists once it is saved below, and from then on the pro-forma counts as invoiced.
  window->press(QStringLiteral("Издај фактура"));
  EXPECT_EQ(window->current_tab(), QStringLiteral("new_tab"));
  EXPECT_EQ(window->text(QStringLiteral("number")).toStdString(), this_year("001"));
  EXPECT_EQ(window->text(QStringLiteral("customer")), QStringLiteral("Нов купувач"));
  EXPECT_EQ(window->text(QStringLiteral("issue_date")).toStdString(), today_display());
  EXPECT_EQ(window->total(), "Вкупно: 35.40 ден.");
  EXPECT_EQ(kind.currentData().toInt(), static_cast<int>(DocumentKind::invoice));
  window->press(QStringLiteral("Зачувај"));
  EXPECT_EQ(last_box(),
            "information|Зачувано|Фактура " + this_year("001") + " е зачувана во локалната база.");

  refresh();
  EXPECT_EQ(row_of(proforma)[InvoiceTableModel::status], "Фактурирана: " + this_year("001"));
  // 35.40 to pay, rounded to the denar.
  EXPECT_EQ(owed_total(), "Вкупно останува: 35.00 ден.");
  select_document(proforma);
  window->press(QStringLiteral("Издај фактура"));
  EXPECT_NE(last_box().find("веќе фактурирана"), std::string::npos) << last_box();
}

// A sent invoice is not changed in place: "Корегирај избрана" asks the
// reason of its correction, which opens in the form as a new invoice and,
// saved, replaces it in the list.
TEST_F(DocumentKindsWindow, ASentInvoiceIsCorrectedByANewInvoiceWithTheReasonAsked) {
  const std::int64_t sent = add_invoice(this_year("001"));
  // The stored record with its identifier is what sets this invoice apart from the ones corrected
  // in place in the other tests. It has to be saved before the button is pressed.
  store().save_efaktura_record(
      {sent, "019b8d43-7840-7433-b358-08891b53605c", "", "", "03", "", ""});
  refresh();
  select_document(sent);
  window->press(QStringLiteral("Корегирај избрана"));
  // Any visible dialog would be returned here, so the object name is checked next to be sure it is
  // the one asking for the reason.
  QDialog* dialog = open_dialog<QDialog>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->objectName(), QStringLiteral("correction_dialog"));
  auto* reasons = dialog->findChild<QComboBox*>(QStringLiteral("correction_reason"));
  ASSERT_NE(reasons, nullptr);
  ASSERT_EQ(reasons->count(), 8);
  EXPECT_EQ(reasons->itemText(0), QStringLiteral("C01 — Грешка во цена"));
  QPushButton* open = nullptr;
  for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
    if (button->text() == QStringLiteral("Отвори корекција")) open = button;
  }
  ASSERT_NE(open, nullptr);

  // "Друго" wants its description: told, and the dialog stays to take it.
  choose_reason(*dialog, QStringLiteral("C08"));
  // The first click has to fail and keep the dialog with its chosen reason, so that adding the
  // comment and clicking again is enough.
  open->click();
  EXPECT_EQ(last_box(),
            "error|Корекцијата не може да се издаде|За причината „Друго“ опишете ја причината за "
            "корекцијата.");
  EXPECT_TRUE(dialog->isVisible());
  dialog->findChild<QLineEdit*>(QStringLiteral("correction_comment"))
      ->setText(QStringLiteral("Погрешен рок"));
  open->click();
  QApplication::processEvents();
  EXPECT_EQ(open_dialog<QDialog>(), nullptr);

  EXPECT_EQ(window->current_tab(), QStringLiteral("new_tab"));
  EXPECT_FALSE(window->new_invoice_tab().editing_id().has_value()) << "a new invoice, not in place";
  EXPECT_EQ(window->text(QStringLiteral("number")).toStdString(), this_year("002"));
  EXPECT_EQ(window->text(QStringLiteral("customer")), QStringLiteral("Купувач ДООЕЛ"));
  EXPECT_EQ(window->total(), "Вкупно: 5 770.00 ден.");
  window->press(QStringLiteral("Зачувај"));
  EXPECT_EQ(last_box(),
            "information|Зачувано|Фактура " + this_year("002") + " е зачувана во локалната база.");

  const std::vector<InvoiceRow> referring = store().referring_documents(sent);
  ASSERT_EQ(referring.size(), 1u);
  // Read again by its id, to check the record the store holds in full: a document of the ordinary
  // invoice kind that carries the reason and the comment typed in the dialog.
  const std::optional<InvoiceRow> correction = store().invoice(referring[0].id).first;
  ASSERT_TRUE(correction.has_value());
  EXPECT_EQ(correction->kind, DocumentKind::invoice);
  EXPECT_EQ(correction->reason_code, "C08");
  EXPECT_EQ(correction->reason, "Погрешен рок");
  EXPECT_EQ(store().invoice(sent).first->grand_total, "5770.00")
      << "the sent invoice stays as it was";
  refresh();
  EXPECT_EQ(row_of(sent)[InvoiceTableModel::kind],
            "Фактура (Корегирана: " + this_year("002") + ")");
  EXPECT_EQ(row_of(correction->id)[InvoiceTableModel::kind], "Фактура (корекција)");
  EXPECT_EQ(row_of(correction->id)[InvoiceTableModel::owed], "") << "it owes as its original does";
  // The sent invoice and its correction are both listed at 5 770.00, but the debt is counted once,
  // on the original. Counting both would give 11 540.00.
  EXPECT_EQ(owed_total(), "Вкупно останува: 5 770.00 ден.");
}

}  // namespace
}  // namespace fakturi::testing
