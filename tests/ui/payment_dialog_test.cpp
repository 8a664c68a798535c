/*
 * The tests open the payment dialog over an invoice in a temporary database, work it through its
 * fields and buttons, and compare what it shows with what the database then holds. `add_invoice()`
 * must come before `open()`, which reads the stored invoice and builds the dialog from it. Replies
 * to questions are put into `boxes.answers` before the press that asks them, and the boxes raised
 * are read from `boxes.shown`. Several tests change the database or spoil its file behind the open
 * dialog, to see that it measures against the stored state.
 */
#include "ui/payment_dialog.h"

#include "core/dates.h"
#include "tests/support/app_test.h"
#include "tests/support/fakes.h"
#include "tests/support/temp_dir.h"
#include "ui/handler_guard.h"
#include "ui/macedonian_keyboard.h"
#include "ui/string_conversions.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTreeView>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fakturi::testing {
namespace {

// Only the total and due date vary. The issue date 2025-03-05 is the lower bound in the tests of
// payment dates, and subtotal and VAT stay at 1000.00 and 180.00 whatever total is asked for.
InvoiceFields fields(const std::string& grand_total, const std::string& due_date) {
  InvoiceFields invoice;
  invoice.number = "012/2025";
  invoice.issue_date = "2025-03-05";
  invoice.due_date = due_date;
  invoice.customer_name = "Купувач ДООЕЛ";
  invoice.subtotal = "1000.00";
  invoice.vat_total = "180.00";
  invoice.grand_total = grand_total;
  return invoice;
}

const ItemValues ITEM{"Услуга", "пар.", "1", "1000.00", "18", "1000.00", "180.00", "1180.00"};

// Builds the dialog's surroundings by hand, with a real database and fakes for the message boxes
// and the keyboard, so no main window is needed.
class PaymentDialogTest : public ::testing::Test {
 protected:
  // Opens the dialog over invoice `id` as the list would, reading it first.
  void open(std::int64_t id) {
    // Destroys the old dialog first. The assignment alone would build the new one while the old
    // still existed, and two would share the context for a moment.
    dialog.reset();
    // The invoice has to exist, since the result of the read is dereferenced unchecked.
    dialog = std::make_unique<PaymentDialog>(context, *db.invoice(id).first);
  }
  // The distant due date keeps an invoice from being overdue, so a test that wants the overdue
  // status has to pass its own.
  std::int64_t add_invoice(const std::string& grand_total = "1180.00",
                           const std::string& due_date = "2099-12-31") {
    return db.save_invoice(fields(grand_total, due_date), {ITEM});
  }

  // Looks the field up by its accessible name, so each use also checks that name. A miss records a
  // failure and returns null.
  QLineEdit* field(const QString& name) const {
    for (QLineEdit* candidate : dialog->findChildren<QLineEdit*>()) {
      if (candidate->accessibleName() == name) return candidate;
    }
    ADD_FAILURE() << "no field " << name.toStdString();
    return nullptr;
  }
  // Empties the field first, because the dialog may have put the owed amount there, and the text
  // would otherwise be added to it.
  void type(const QString& name, const QString& text) const {
    QLineEdit* line = field(name);
    line->clear();
    line->insert(text);
  }
  // Presses the first button with this caption. `QPushButton::click()` does nothing on a disabled
  // button, so a test has to check the effect and not just the call.
  void click(const QString& text) const {
    for (QPushButton* candidate : dialog->findChildren<QPushButton*>()) {
      if (candidate->text() == text) return candidate->click();
    }
    ADD_FAILURE() << "no button " << text.toStdString();
  }
  // A double click of the primary button on the button, as the mouse sends it:
  // press, release, double click, release.
  void double_click(const QString& text) const {
    // Sends the mouse events themselves, because `click()` would skip the double-click event that
    // the button gets from a fast second press.
    for (QPushButton* candidate : dialog->findChildren<QPushButton*>()) {
      if (candidate->text() != text) continue;
      const QPointF centre = QRectF(candidate->rect()).center();
      for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                      QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        // A release reports no button as held, though the button that caused it is still the left
        // one.
        const bool down = type != QEvent::MouseButtonRelease;
        QMouseEvent event(type, centre, candidate->mapToGlobal(centre), Qt::LeftButton,
                          down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(candidate, &event);
      }
      return;
    }
    ADD_FAILURE() << "no button " << text.toStdString();
  }
  QTreeView* table() const { return dialog->findChild<QTreeView*>(); }
  // The payments as the table shows them: date, amount, note.
  std::vector<std::vector<std::string>> shown() const {
    std::vector<std::vector<std::string>> rows;
    const QAbstractItemModel* model = table()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
      // Takes as many cells as the model has columns. The tests expect four: date, amount, way of
      // payment and note.
      auto& cells = rows.emplace_back();
      for (int column = 0; column < model->columnCount(); ++column) {
        cells.push_back(model->index(row, column).data().toString().toStdString());
      }
    }
    return rows;
  }
  // Replaces any earlier selection, and `Rows` widens the one index in column 0 to its whole row.
  void select(int row) const {
    table()->selectionModel()->select(
        table()->model()->index(row, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  // Every label's text, for finding the sums and the status.
  std::string labels() const {
    // The line break after each text keeps a search from matching across the end of one label and
    // the start of the next.
    std::string text;
    for (const QLabel* label : dialog->findChildren<QLabel*>()) {
      text += label->text().toStdString() + "\n";
    }
    return text;
  }
  // Reads the database and not the dialog, joining date, amount and note with spaces. An empty
  // note therefore leaves a trailing space, as in "2025-03-05 100.00 ". The payment type is not
  // included.
  std::vector<std::string> stored(std::int64_t id) {
    std::vector<std::string> rows;
    for (const PaymentRow& p : db.payments(id))
      rows.push_back(p.paid_on + " " + p.amount + " " + p.note);
    return rows;
  }

  // The order of these members counts. Each is built from those above it: the database from the
  // directory, the services and the guard from the fakes, the context from all of them.
  // Destruction runs the other way, so the dialog goes first, while everything it refers to still
  // exists.
  TempDir dir;
  Database db{dir / "fakturi.db"};
  FakeMessageBoxes boxes;
  FakeKeyboard keyboard;
  Services services{dir.path(), dir / "fakturi.db", &boxes, nullptr, &keyboard};
  HandlerGuard guard{boxes};
  MacedonianKeyboard macedonian{keyboard, guard};
  TabContext context{db, services, guard, macedonian};
  std::unique_ptr<PaymentDialog> dialog;
};

TEST_F(PaymentDialogTest, OffersTodayAndWhatIsStillOwedAndListsThePayments) {
  const std::int64_t id = add_invoice();
  // Added in the reverse order of their dates, so the table below shows that it sorts by date and
  // not by entry.
  db.add_payment(id, "2025-03-20", "200.50", "втор дел", "P12");
  db.add_payment(id, "2025-03-10", "300.00", "аванс\nготовина");
  open(id);

  EXPECT_EQ(field(QStringLiteral("Датум"))->text(), qstr(today_display()));
  // 1180.00 − 200.50 − 300.00 = 679.50.
  EXPECT_EQ(field(QStringLiteral("Износ"))->text(), QStringLiteral("679.50"));
  // The line break in the first note appears as a space, keeping the row on one line. The payment
  // without a type has an empty cell, and the code P12 is shown as its description.
  EXPECT_EQ(shown(), (std::vector<std::vector<std::string>>{
                         {"10.03.2025", "300.00", "", "аванс готовина"},
                         {"20.03.2025", "200.50", "Плаќање преку банка", "втор дел"}}));
  const std::string text = labels();
  EXPECT_NE(text.find("Вкупно: 1 180.00 ден."), std::string::npos) << text;
  EXPECT_NE(text.find("Платено: 500.50 ден."), std::string::npos) << text;
  EXPECT_NE(text.find("Останува: 679.50 ден."), std::string::npos) << text;
  EXPECT_NE(text.find("Статус: Делумно платена"), std::string::npos) << text;
  // The status speaks of the due date only once it has passed, and this invoice falls due in 2099.
  EXPECT_EQ(text.find("рокот"), std::string::npos) << text;
}

TEST_F(PaymentDialogTest, RecordsWhatWasTypedAndHintsAtTheRest) {
  const std::int64_t id = add_invoice();
  open(id);
  int changed = 0;
  QObject::connect(dialog.get(), &PaymentDialog::payments_changed, [&] { ++changed; });
  // Read as 2025-03-05 in spite of the spaces and the single digits. That is the issue date
  // itself, so no question about an early payment comes up.
  type(QStringLiteral("Датум"), QStringLiteral(" 5.3.2025 "));
  type(QStringLiteral("Износ"), QStringLiteral("1 000,5"));
  type(QStringLiteral("Забелешка"), QStringLiteral("  по извод 12  "));
  QComboBox* types = dialog->findChild<QComboBox*>();
  ASSERT_NE(types, nullptr);
  EXPECT_EQ(types->accessibleName(), QStringLiteral("Начин на плаќање"));
  EXPECT_EQ(types->currentData().toString(), QString()) << "none given until chosen";
  types->setCurrentIndex(types->findText(QStringLiteral("Компензација")));
  click(QStringLiteral("Евидентирај плаќање"));

  EXPECT_TRUE(boxes.shown.empty());
  // The amount "1 000,5" is stored as 1000.50 and the note without its outer spaces.
  EXPECT_EQ(stored(id), (std::vector<std::string>{"2025-03-05 1000.50 по извод 12"}));
  // The database keeps the code of the chosen type, not the text the user picked.
  EXPECT_EQ(db.payments(id).at(0).payment_type, "P17");
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(shown().size(), 1u);
  // After a payment the rest, 1180.00 − 1000.50 = 179.50, appears as a hint and not as text, so
  // nothing is ready to be recorded by another press.
  EXPECT_EQ(field(QStringLiteral("Износ"))->text(), QString());
  EXPECT_EQ(field(QStringLiteral("Износ"))->placeholderText(),
            QStringLiteral("Останува 179.50 ден."));
  EXPECT_EQ(field(QStringLiteral("Забелешка"))->text(), QString());

  type(QStringLiteral("Износ"), QStringLiteral("179.50"));
  click(QStringLiteral("Евидентирај плаќање"));
  EXPECT_EQ(stored(id).size(), 2u);
  // 1000.50 + 179.50 covers the 1180.00 exactly, so there is no rest to hint at and the status
  // turns to paid.
  EXPECT_EQ(field(QStringLiteral("Износ"))->placeholderText(), QString());
  EXPECT_NE(labels().find("Статус: Платена"), std::string::npos) << labels();
}

// Regression: the hint "Останува 10 174.80 ден." in the empty amount field
// was cut: it needs 156 px where the field had room for 120.
TEST_F(PaymentDialogTest, TheHintOfWhatIsOwedFitsTheAmountField) {
  // Totals of growing length: after a payment of 1000 the hints name 10 174.80, 1 233 567.89 and
  // 987 653 321.00.
  for (const char* total : {"11174.80", "1234567.89", "987654321.00"}) {
    SCOPED_TRACE(total);
    const std::int64_t id = add_invoice(total);
    open(id);
    dialog->show();
    type(QStringLiteral("Датум"), QStringLiteral("05.03.2025"));
    type(QStringLiteral("Износ"), QStringLiteral("1000"));
    click(QStringLiteral("Евидентирај плаќање"));
    // The hint was set by the press just above. Pending layout work has to run before the field is
    // measured.
    QApplication::processEvents();
    const QLineEdit* amount = field(QStringLiteral("Износ"));
    const QString hint = amount->placeholderText();
    ASSERT_TRUE(hint.startsWith(QStringLiteral("Останува "))) << hint.toStdString();
    // The text's room as the style draws the field, less the 2 px QLineEdit
    // keeps on either side of its text.
    QStyleOptionFrame option;
    // `QLineEdit::initStyleOption()` is protected, so the option is filled in here from the widget
    // and the style's frame width.
    option.initFrom(amount);
    option.lineWidth = amount->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, amount);
    const QRect room = amount->style()
                           ->subElementRect(QStyle::SE_LineEditContents, &option, amount)
                           .marginsRemoved(amount->textMargins());
    EXPECT_LE(amount->fontMetrics().horizontalAdvance(hint), room.width() - 4)
        << hint.toStdString() << " in " << amount->width() << " px";
    // The dialog goes before its invoice does, and the next round starts with a database that
    // holds only its own.
    dialog.reset();
    db.delete_invoice(id);
  }
}

// Regression: a double click on "Евидентирај плаќање", or Enter pressed twice,
// recorded the typed amount and then the whole remainder, which the dialog
// had put into the field after the first.
TEST_F(PaymentDialogTest, ASecondPressRecordsNothingTheUserDidNotType) {
  // Of 1390.00, 290.00 is owed after the first payment and 190.00 after the 100 below. A second
  // press that took the remainder would show up as a payment of 190.00.
  const std::int64_t id = add_invoice("1390.00");
  db.add_payment(id, "2025-03-10", "1100.00", "");
  open(id);
  dialog->show();
  type(QStringLiteral("Датум"), QStringLiteral("05.03.2025"));
  type(QStringLiteral("Износ"), QStringLiteral("100"));
  double_click(QStringLiteral("Евидентирај плаќање"));

  type(QStringLiteral("Износ"), QStringLiteral("50"));
  // The first Enter records the 50. The second finds the field without a new amount and has to
  // record nothing.
  for (int i = 0; i < 2; ++i) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(field(QStringLiteral("Износ")), &press);
  }
  // The message after `<<` is evaluated only when the check fails, so `front()` is not called on
  // an empty list. The second press also passes without a box, while an amount left empty in the
  // next test is answered with an error.
  EXPECT_TRUE(boxes.shown.empty()) << boxes.lines().front();
  // The payments come back by date, so the two new ones of 5 March stand before the older entry of
  // 10 March.
  EXPECT_EQ(stored(id), (std::vector<std::string>{"2025-03-05 100.00 ", "2025-03-05 50.00 ",
                                                  "2025-03-10 1100.00 "}));
  EXPECT_NE(labels().find("Статус: Делумно платена"), std::string::npos) << labels();
}

TEST_F(PaymentDialogTest, RefusesADateOrAnAmountThatDoesNotReadAndKeepsWhatWasTyped) {
  const std::int64_t id = add_invoice();
  open(id);
  struct Case {
    const char* date;
    const char* amount;
    const char* title;
  };
  // Each case has one bad part, the other being valid, so the title tells which check refused it.
  // "12.500" is refused for its three decimals and neither rounded nor read as twelve thousand
  // five hundred, and it gets a message of its own.
  const Case cases[] = {
      {"31.02.2025", "100", "Невалиден датум"},
      {"2025/03/05", "100", "Невалиден датум"},
      {"", "100", "Невалиден датум"},
      {"05.03.2025", "", "Невалиден износ"},
      {"05.03.2025", "0", "Невалиден износ"},
      {"05.03.2025", "-5", "Невалиден износ"},
      {"05.03.2025", "сто", "Невалиден износ"},
      {"05.03.2025", "inf", "Невалиден износ"},
      {"05.03.2025", "nan", "Невалиден износ"},
      {"05.03.2025", "1e26", "Невалиден износ"},
      {"05.03.2025", "12.500", "Невалиден износ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.date) + " / " + c.amount);
    boxes.shown.clear();
    type(QStringLiteral("Датум"), QString::fromUtf8(c.date));
    type(QStringLiteral("Износ"), QString::fromUtf8(c.amount));
    click(QStringLiteral("Евидентирај плаќање"));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].kind, FakeMessageBoxes::Kind::error);
    EXPECT_EQ(boxes.shown[0].title, QString::fromUtf8(c.title));
    // The `std::string` makes this a comparison of text. Comparing the two character pointers
    // would compare addresses.
    const QString amount_text =
        std::string(c.amount) == "12.500"
            ? QStringLiteral("Износот „12.500“ има повеќе од две децимали. Внесете го со најмногу "
                             "две децимали, на пример 1 234.50.")
            : QStringLiteral("Внесете позитивен износ на плаќањето, на пример 1 234.50.");
    EXPECT_EQ(boxes.shown[0].text, boxes.shown[0].title == QStringLiteral("Невалиден датум")
                                       ? qstr(DATE_FORMAT_MESSAGE)
                                       : amount_text);
    EXPECT_EQ(field(QStringLiteral("Износ"))->text(), QString::fromUtf8(c.amount));
  }
  // Checked once at the end, as a payment recorded by any of the cases would still be there.
  EXPECT_TRUE(stored(id).empty());
}

TEST_F(PaymentDialogTest, AsksBeforeRecordingMoreThanIsOwed) {
  const std::int64_t id = add_invoice();
  open(id);
  // One zero too many for the 1180.00 owed. The date stays as the dialog offered it, today, so the
  // amount is the only thing to ask about.
  type(QStringLiteral("Износ"), QStringLiteral("11800"));
  boxes.answers = {false};
  click(QStringLiteral("Евидентирај плаќање"));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].kind, FakeMessageBoxes::Kind::question);
  EXPECT_EQ(boxes.shown[0].text,
            QStringLiteral("Износот 11 800.00 ден. е поголем од она што останува да се плати "
                           "(1 180.00 ден.).\n\nДа се евидентира плаќањето?"));
  EXPECT_TRUE(stored(id).empty());
  // After a no the amount stays as typed, which lets the second press below repeat it without
  // typing.
  EXPECT_EQ(field(QStringLiteral("Износ"))->text(), QStringLiteral("11800"));

  boxes.answers = {true};
  click(QStringLiteral("Евидентирај плаќање"));
  EXPECT_EQ(stored(id).size(), 1u);
  // 11800.00 − 1180.00 = 10620.00 paid too much.
  EXPECT_NE(labels().find("Статус: Преплатена, за 10 620.00 ден."), std::string::npos) << labels();
}

// Regression: the dialog measured against the payments and the total it read
// when it opened: a payment the other copy recorded meanwhile was recorded
// again without a question, and the sums kept the total before its correction.
TEST_F(PaymentDialogTest, MeasuresAgainstWhatTheOtherCopyStoredMeanwhile) {
  const std::int64_t id = add_invoice();
  open(id);
  // Stored directly, so the dialog is not told: its field still offers the 1180.00 that was owed
  // when it opened. The press has to find out that 0.00 is left.
  db.add_payment(id, "2025-03-10", "1180.00", "");
  boxes.answers = {false};
  click(QStringLiteral("Евидентирај плаќање"));
  EXPECT_EQ(boxes.lines(),
            (std::vector<std::string>{"question|Потврда за плаќање|Износот 1 180.00 ден. е "
                                      "поголем од она што останува да се плати (0.00 ден.)."
                                      "\n\nДа се евидентира плаќањето?"}));
  EXPECT_EQ(stored(id).size(), 1u);

  // The other copy corrects the total; a payment here shows what the new one leaves.
  boxes.shown.clear();
  // With 2360.00 as the total and 1180.00 paid, 1180.00 is owed again. The 180 typed below fits
  // in, so no question is expected.
  InvoiceFields corrected = fields("2360.00", "2099-12-31");
  db.update_invoice(id, corrected, {ITEM});
  type(QStringLiteral("Износ"), QStringLiteral("180"));
  click(QStringLiteral("Евидентирај плаќање"));
  EXPECT_TRUE(boxes.shown.empty()) << boxes.lines().front();
  const std::string text = labels();
  // 2360.00 − 1180.00 − 180.00 = 1000.00. Both the corrected total and the payment added from
  // outside are in the sum.
  EXPECT_NE(text.find("Вкупно: 2 360.00 ден."), std::string::npos) << text;
  EXPECT_NE(text.find("Останува: 1 000.00 ден."), std::string::npos) << text;

  // A file that cannot be read then records nothing, and says so.
  std::ofstream(dir / "fakturi.db", std::ios::binary | std::ios::trunc) << "no database";
  type(QStringLiteral("Износ"), QStringLiteral("100"));
  click(QStringLiteral("Евидентирај плаќање"));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].title, QStringLiteral("Грешка при читање на базата"));
  EXPECT_TRUE(boxes.shown[0].text.startsWith(QStringLiteral("Плаќањето не е зачувано во базата.")))
      << boxes.lines().front();
  // A failed attempt keeps the typed amount, so the user can try again.
  EXPECT_EQ(field(QStringLiteral("Износ"))->text(), QStringLiteral("100"));
}

// A payment dated after today is most often a mistyped year.
TEST_F(PaymentDialogTest, AsksBeforeRecordingAPaymentDatedAfterToday) {
  const std::int64_t id = add_invoice();
  open(id);
  type(QStringLiteral("Датум"), QStringLiteral("05.03.2062"));
  type(QStringLiteral("Износ"), QStringLiteral("100"));
  boxes.answers = {false};
  click(QStringLiteral("Евидентирај плаќање"));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].kind, FakeMessageBoxes::Kind::question);
  EXPECT_EQ(boxes.shown[0].text, QStringLiteral("Датумот на плаќањето 05.03.2062 е по денешниот "
                                                "датум (") +
                                     qstr(today_display()) +
                                     QStringLiteral(").\n\nДа се евидентира плаќањето?"));
  EXPECT_TRUE(stored(id).empty());
  EXPECT_EQ(field(QStringLiteral("Датум"))->text(), QStringLiteral("05.03.2062"));

  // Date and amount were kept after the no, so the same press now records them.
  boxes.answers = {true};
  click(QStringLiteral("Евидентирај плаќање"));
  EXPECT_EQ(stored(id), (std::vector<std::string>{"2062-03-05 100.00 "}));

  // So is one dated before the invoice was issued.
  boxes.shown.clear();
  // One day before the issue date of 05.03.2025, the nearest date that still raises the question.
  type(QStringLiteral("Датум"), QStringLiteral("04.03.2025"));
  type(QStringLiteral("Износ"), QStringLiteral("100"));
  boxes.answers = {false};
  click(QStringLiteral("Евидентирај плаќање"));
  EXPECT_EQ(boxes.lines(), (std::vector<std::string>{
                               "question|Потврда за плаќање|Датумот на плаќањето 04.03.2025 е пред "
                               "датумот на издавање на фактурата (05.03.2025).\n\nДа се "
                               "евидентира плаќањето?"}));
  EXPECT_EQ(stored(id).size(), 1u);

  // Today itself is no question.
  boxes.shown.clear();
  // The upper limit is exclusive: a date has to be later than today to be questioned.
  type(QStringLiteral("Датум"), qstr(today_display()));
  type(QStringLiteral("Износ"), QStringLiteral("100"));
  click(QStringLiteral("Евидентирај плаќање"));
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(stored(id).size(), 2u);
}

TEST_F(PaymentDialogTest, DeletesTheSelectedPaymentOnlyAfterYes) {
  const std::int64_t id = add_invoice();
  db.add_payment(id, "2025-03-10", "300.00", "");
  const std::int64_t second = db.add_payment(id, "2025-03-20", "200.50", "");
  open(id);
  int changed = 0;
  QObject::connect(dialog.get(), &PaymentDialog::payments_changed, [&] { ++changed; });

  // Nothing is selected yet, so the press gives a notice and neither asks nor deletes.
  click(QStringLiteral("Избриши плаќање"));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].kind, FakeMessageBoxes::Kind::information);
  EXPECT_EQ(boxes.shown[0].text, QStringLiteral("Изберете плаќање за бришење."));

  // The table is in date order, so row 1 is the payment of 20.03.2025, the one whose id was kept
  // as `second`.
  select(1);
  boxes.answers = {false};
  click(QStringLiteral("Избриши плаќање"));
  // The list was not cleared, so the question is the second box, after the notice.
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[1].title, QStringLiteral("Потврда за бришење"));
  EXPECT_EQ(boxes.shown[1].text,
            QStringLiteral("Сигурно сакате да го избришете плаќањето од 20.03.2025 на 200.50 "
                           "ден.?\n\nОва не може да се врати."));
  EXPECT_EQ(stored(id).size(), 2u);
  // The signal must stay silent after a no, since nothing in the database changed.
  EXPECT_EQ(changed, 0);

  boxes.answers = {true};
  click(QStringLiteral("Избриши плаќање"));
  const std::vector<PaymentRow> left = db.payments(id);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_NE(left[0].id, second);
  EXPECT_EQ(shown().size(), 1u);
  EXPECT_EQ(changed, 1);
  // 1180.00 − 300.00 = 880.00. A deletion puts the new rest into the field as text, where
  // recording a payment leaves the field empty.
  EXPECT_EQ(field(QStringLiteral("Износ"))->text(), QStringLiteral("880.00"));
}

// Regression: Enter anywhere but the new-payment fields went to the default
// button and recorded what is owed as paid today: on a payment picked in the
// table, on a focused "Избриши плаќање" and on a focused "Затвори".
TEST_F(PaymentDialogTest, EnterRecordsOnlyFromTheNewPaymentFields) {
  const std::int64_t id = add_invoice();
  db.add_payment(id, "2025-03-10", "300.00", "");
  open(id);
  // Shown so that focus can be set and so that the check for a closed dialog at the end has
  // something to tell apart.
  dialog->show();
  // Sent to one widget, but a key press the widget does not accept travels on to its parents, so
  // the dialog's own handling of Enter is exercised too.
  const auto enter = [](QWidget* target) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
  };
  const auto button = [this](const QString& text) -> QPushButton* {
    for (QPushButton* candidate : dialog->findChildren<QPushButton*>()) {
      if (candidate->text() == text) return candidate;
    }
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
  };

  // A selected payment and focus in the table: 880.00 is waiting in the amount field, and Enter
  // must not record it from here.
  select(0);
  table()->setFocus();
  enter(table());
  EXPECT_EQ(stored(id).size(), 1u);
  EXPECT_TRUE(boxes.shown.empty());

  // Enter on a focused button presses that button.
  boxes.answers = {false};
  // The no given in advance keeps the payment, while the title of the box proves that Enter
  // pressed this button and not the default one.
  enter(button(QStringLiteral("Избриши плаќање")));
  EXPECT_EQ(stored(id).size(), 1u);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].title, QStringLiteral("Потврда за бришење"));

  // The amount field still holds the 880.00 offered at opening, so Enter records it without any
  // typing.
  enter(field(QStringLiteral("Износ")));
  EXPECT_EQ(stored(id).size(), 2u);

  enter(button(QStringLiteral("Затвори")));
  EXPECT_EQ(stored(id).size(), 2u);
  EXPECT_FALSE(dialog->isVisible());
}

TEST_F(PaymentDialogTest, ShowsAnOverdueInvoiceAndAnInvoiceDeletedMeanwhile) {
  const std::int64_t id = add_invoice("1180.00", "2025-03-20");
  open(id);
  EXPECT_NE(labels().find("Статус: Неплатена — рокот за плаќање истече на 20.03.2025"),
            std::string::npos)
      << labels();

  // Another running copy deletes the invoice while the dialog is open.
  db.delete_invoice(id);
  // The field offers a valid amount, so the missing invoice is the only reason for the press to
  // stop, and it is answered with a notice, not an error.
  click(QStringLiteral("Евидентирај плаќање"));
  EXPECT_EQ(boxes.lines(),
            (std::vector<std::string>{
                "information|Фактурата не постои|Фактурата повеќе не постои во базата."}));
}

// Regression: payments that could not be read were shown as none: a paid
// invoice read "Неплатена", with its whole total offered to record again.
TEST_F(PaymentDialogTest, PaymentsThatCannotBeReadAreNotShownAsNone) {
  const std::int64_t id = add_invoice();
  db.add_payment(id, "2025-03-10", "1180.00", "");
  // Kept as a copy from the time when the file could still be read.
  const InvoiceRow invoice = *db.invoice(id).first;
  // The file goes bad between the list's read of the invoice and the dialog's.
  std::ofstream(dir / "fakturi.db", std::ios::binary | std::ios::trunc) << "no database";
  // Built directly, because `open()` would read the invoice again, now from the spoiled file.
  dialog = std::make_unique<PaymentDialog>(context, invoice);

  // The box comes from the constructor, as nothing has been pressed yet.
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown.front().kind, FakeMessageBoxes::Kind::error);
  // The total comes from the invoice row handed in and can still be shown. What was paid and the
  // status depend on the payments, so they are left out and not shown as zero or unpaid.
  const std::string text = labels();
  EXPECT_NE(text.find("Вкупно: 1 180.00 ден."), std::string::npos) << text;
  EXPECT_EQ(text.find("Платено"), std::string::npos) << text;
  EXPECT_EQ(text.find("Статус"), std::string::npos) << text;
  // With the payments unknown no amount owed can be worked out, so none is offered for recording.
  EXPECT_TRUE(field(QStringLiteral("Износ"))->text().isEmpty());
}

TEST_F(PaymentDialogTest, TheNoteSwitchesTheKeyboardToMacedonianAndBack) {
  open(add_invoice());
  for (const QEvent::Type type : {QEvent::FocusIn, QEvent::FocusOut}) {
    QFocusEvent event(type, Qt::TabFocusReason);
    QApplication::sendEvent(field(QStringLiteral("Забелешка")), &event);
  }
  // The calls of both events in one list, so their order is checked as well: the layout is loaded
  // before it is activated, and the activation of the other layout comes last.
  EXPECT_EQ(keyboard.calls, (std::vector<std::string>{"get 0", "load 0000042F 1",
                                                      "activate 0x42f042f 0", "activate 0x409 0"}));
  // The amount is no Cyrillic field.
  keyboard.calls.clear();
  QFocusEvent event(QEvent::FocusIn, Qt::TabFocusReason);
  QApplication::sendEvent(field(QStringLiteral("Износ")), &event);
  EXPECT_TRUE(keyboard.calls.empty());
}

}  // namespace
}  // namespace fakturi::testing
