// Makes the README's pictures: fills a fresh program folder with a sample
// company and invoices by working the real window as a user would (typing
// into its fields, pressing its buttons), writes the PDF of one invoice, then
// records payments for some of them through the payments dialog, shows the
// window with an invoice half written and grabs each tab and the dialog from
// the display server, the buyers' tab with one buyer's card, and writes that
// buyer's statement of open items.
//
//   fakturi_screenshots <empty program folder> <folder for the PNG files>
//
// Prints the paths of the PDFs it wrote: an invoice's, a credit note's and a
// statement's.
// Run it on a real display (Xvfb); scripts/screenshots.sh does all of it.
#include "core/receivables.h"
#include "platform/keyboard.h"
#include "tests/support/fakes.h"
#include "tests/support/window_driver.h"
#include "ui/app.h"
#include "ui/buyers_tab.h"
#include "ui/form_memory.h"
#include "ui/list_tab.h"
#include "ui/new_invoice_tab.h"
#include "ui/note_dialog.h"
#include "ui/payment_dialog.h"
#include "ui/reports_tab.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QTreeView>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fakturi {
namespace {

using testing::FakeMessageBoxes;
using testing::WindowDriver;

// Any error box means the sample did not go in as meant.
void check(const FakeMessageBoxes& boxes) {
  for (const FakeMessageBoxes::Box& box : boxes.shown) {
    if (box.kind == FakeMessageBoxes::Kind::error) {
      throw std::runtime_error((box.title + QStringLiteral(": ") + box.text).toStdString());
    }
  }
}

struct Item {
  const char* description;
  const char* unit;
  const char* quantity;
  const char* price;
  const char* vat;
};

struct Invoice {
  int days_ago;
  const char* customer;
  const char* address;
  const char* tax_no;
  const char* note;
  std::vector<Item> items;
};

// The sample invoices, oldest first; numbers come from the program's suggestion.
const std::vector<Invoice> INVOICES = {
    {24,
     "Дрвопромет ДОО",
     "бул. Јане Сандански 45, Скопје",
     "4030005551234",
     "",
     {{"Букови штици 25 мм", "м³", "2,5", "18500", "18"},
      {"Превоз до градилиште", "услуга", "1", "2400", "18"}}},
    {19,
     "Кафе бар Лира",
     "ул. Св. Климент Охридски 8, Охрид",
     "4020012349876",
     "",
     {{"Боја за ѕидови, бела, 15 л", "кант.", "4", "2890", "18"},
      {"Четки и валјаци, сет", "пар.", "2", "650", "18"}}},
    {15,
     "Зоран Ристовски",
     "ул. Илинденска 112, Прилеп",
     "",
     "",
     {{"Цемент 50 кг", "вреќа", "20", "420", "18"},
      {"Книга „Градба на куќа“", "пар.", "1", "890", "5"}}},
    {11,
     "Агро Пелагонија ДООЕЛ",
     "с. Логоварди бб, Битола",
     "4002018765432",
     "",
     {{"Поцинкувана жица 2,5 мм", "кг", "120", "98,50", "18"},
      {"Столбови од багрем", "пар.", "60", "210", "18"},
      {"Семенски компир", "кг", "500", "32", "5"}}},
    {6,
     "ОУ „Гоце Делчев“",
     "ул. Гоце Делчев 3, Кавадарци",
     "4017990123456",
     "Плаќање во рок од 15 дена на жиро-сметка 300000001234567, Комерцијална банка.\n"
     "Ви благодариме за соработката.",
     {{"Ламинат, класа 32", "м²", "86,5", "545", "18"},
      {"Подлога за ламинат", "м²", "86,5", "45", "18"},
      {"Лајсни, бели", "м", "64", "120", "18"},
      {"Монтажа", "м²", "86,5", "250", "18"},
      {"Прирачник за одржување", "пар.", "2", "350", "5"}}},
    {2,
     "Стоматолошка ординација Дента",
     "ул. Маршал Тито 21, Штип",
     "4028006543210",
     "",
     {{"Керамички плочки 30×60", "м²", "24", "890", "18"}}},
};

// The invoice whose PDF is shown: the one with two rates and a note.
constexpr std::size_t PDF_INVOICE = 4;

// The invoice a credit note lowers, and the one cancelled as billed twice.
constexpr std::size_t CREDITED_INVOICE = 4;
constexpr std::size_t CANCELLED_INVOICE = 5;

// An offer written as a pro-forma.
const Invoice PROFORMA = {1,
                          "Градинарство Зелена Долина",
                          "ул. Прилепска 4, Кичево",
                          "4015003217654",
                          "Понудата важи 30 дена.",
                          {{"Градинарски ограда, панел", "пар.", "40", "1850", "18"}}};

// The invoice being written when the pictures are taken.
const Invoice IN_PROGRESS = {0,
                             "Хотел Белвиа",
                             "ул. Кеј Македонија 10, Охрид",
                             "4020009871234",
                             "Испорака до хотелот во договорен термин.",
                             {{"Паркет, даб, 14 мм", "м²", "140", "1290", "18"},
                              {"Лепак за паркет, 25 кг", "кант.", "12", "2350", "18"},
                              {"Брусење и лакирање", "м²", "140", "380", "18"}}};

// A payment of the sample: the invoice (its place in INVOICES), how many days
// ago it came in, the amount typed (none pays what is still owed) and the
// payment type chosen.
struct Payment {
  std::size_t invoice;
  int days_ago;
  const char* amount;
  const char* type;
};
const std::vector<Payment> PAYMENTS = {{1, 8, "5000", "Плаќање преку банка"},
                                       {2, 5, nullptr, "Плаќање во готово"},
                                       {3, 3, nullptr, "Плаќање преку банка"}};

// The buyer whose card and statement are shown: the one partly paid.
constexpr std::size_t CARD_INVOICE = 1;

// The payments dialog of the invoice saved `index`-th, opened from the list.
PaymentDialog& open_payments(App& app, WindowDriver& window, std::size_t index) {
  // Ids follow the order of saving.
  const auto id = static_cast<std::int64_t>(index) + 1;
  const std::vector<std::int64_t> listed = window.listed();
  const auto row = std::find(listed.begin(), listed.end(), id) - listed.begin();
  window.select_invoices({static_cast<int>(row)});
  window.press(QStringLiteral("Плаќање…"));
  auto* dialog = app.findChild<PaymentDialog*>();
  if (!dialog) throw std::runtime_error("the payments dialog did not open");
  return *dialog;
}

void type_into(QWidget& dialog, const QString& field, const QString& text) {
  for (QLineEdit* line : dialog.findChildren<QLineEdit*>()) {
    if (line->accessibleName() == field) {
      line->clear();
      line->insert(text);
      return;
    }
  }
  throw std::runtime_error("the payments dialog has no field " + field.toStdString());
}

void close(PaymentDialog& dialog) {
  dialog.close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void pay(App& app, WindowDriver& window, const FakeMessageBoxes& boxes, const Payment& payment) {
  PaymentDialog& dialog = open_payments(app, window, payment.invoice);
  type_into(dialog, QStringLiteral("Датум"),
            QDate::currentDate().addDays(-payment.days_ago).toString(QStringLiteral("dd.MM.yyyy")));
  if (payment.amount) type_into(dialog, QStringLiteral("Износ"), QString::fromUtf8(payment.amount));
  auto* type = dialog.findChild<QComboBox*>();
  if (!type) throw std::runtime_error("the payments dialog has no payment type");
  type->setCurrentIndex(type->findText(QString::fromUtf8(payment.type)));
  if (type->currentIndex() <= 0) throw std::runtime_error("no such payment type");
  dialog.record_payment();
  check(boxes);
  close(dialog);
}

void fill(WindowDriver& window, const FakeMessageBoxes& boxes, const Invoice& invoice) {
  const QDate today = QDate::currentDate();
  QDate date = today.addDays(-invoice.days_ago);
  if (date.year() != today.year()) date = QDate(today.year(), 1, 1);
  window.fill_header({.issue_date = date.toString(QStringLiteral("dd.MM.yyyy")),
                      .due_date = date.addDays(15).toString(QStringLiteral("dd.MM.yyyy")),
                      .customer = QString::fromUtf8(invoice.customer),
                      .customer_address = QString::fromUtf8(invoice.address),
                      .customer_tax = QString::fromUtf8(invoice.tax_no),
                      .note = QString::fromUtf8(invoice.note)});
  for (const Item& item : invoice.items) {
    window.add_item({.description = QString::fromUtf8(item.description),
                     .quantity = QString::fromUtf8(item.quantity),
                     .price = QString::fromUtf8(item.price),
                     .vat_rate = QString::fromUtf8(item.vat),
                     .unit = QString::fromUtf8(item.unit)});
    check(boxes);
  }
}

// Lets the window paint for `ms` milliseconds.
void wait(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(20);
  }
}

// Lets the window paint, then copies it from the display server.
void grab(App& app, WindowDriver& window, const QString& tab, const std::filesystem::path& file) {
  window.show_tab(tab);
  wait(600);
  const QPixmap picture = app.screen()->grabWindow(app.winId());
  if (picture.isNull() || !picture.save(QString::fromStdString(file.string()), "PNG")) {
    throw std::runtime_error("could not grab the window into " + file.string());
  }
}

void settle() {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < 600) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(20);
  }
}

// Types `text` key by key into `field`, as the keyboard delivers it: to the
// open popup while there is one.
void type_keys(QWidget& field, const QString& text) {
  for (const QChar c : text) {
    QWidget* target = QApplication::activePopupWidget();
    if (target == nullptr) target = &field;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(target, &release);
  }
}

// A returning buyer: the form offers what the invoices remember of the
// buyers whose names hold the letters typed, in either case. The picture is
// taken from the screen, since the popup is a window of its own.
void grab_completion(App& app, WindowDriver& window, const std::filesystem::path& file) {
  NewInvoiceTab& form = window.new_invoice_tab();
  form.reset();
  FormMemory& memory = *form.findChild<FormMemory*>();
  QElapsedTimer timer;
  timer.start();
  while (memory.reading()) {
    if (timer.elapsed() > 10000) throw std::runtime_error("the known buyers were not read");
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  window.show_tab(QStringLiteral("new_tab"));
  settle();
  // A bare X server has no window manager to activate the window, and the
  // completer opens its list only for a field with the focus of an active
  // window.
  QApplication::setActiveWindow(&app);
  QLineEdit& customer = window.line(QStringLiteral("customer"));
  customer.setFocus(Qt::MouseFocusReason);
  type_keys(customer, QStringLiteral("до"));
  // The first row picked with the arrow key, not chosen yet.
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QWidget* popup = QApplication::activePopupWidget();
  if (popup == nullptr) throw std::runtime_error("the buyers' list did not open");
  QApplication::sendEvent(popup, &down);
  settle();
  const QRect area = app.frameGeometry();
  const QPixmap picture =
      app.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
  if (picture.isNull() || !picture.save(QString::fromStdString(file.string()), "PNG")) {
    throw std::runtime_error("could not grab the screen into " + file.string());
  }
}

// Selects the listed row of the document saved `index`-th (ids follow the
// order of saving) and presses `button`.
void act_on(WindowDriver& window, std::int64_t id, const QString& button) {
  const std::vector<std::int64_t> listed = window.listed();
  const auto row = std::find(listed.begin(), listed.end(), id) - listed.begin();
  if (row == static_cast<std::ptrdiff_t>(listed.size())) {
    throw std::runtime_error("document " + std::to_string(id) + " is not listed");
  }
  window.select_invoices({static_cast<int>(row)});
  window.press(button);
}

// A credit note to the invoice saved `index`-th: ten metres of its skirting
// returned and a discount on the whole invoice; returns the note's id.
std::int64_t credit(App& app, WindowDriver& window, const FakeMessageBoxes& boxes,
                    std::size_t index) {
  act_on(window, static_cast<std::int64_t>(index) + 1, QStringLiteral("Книжно одобрение…"));
  auto* dialog = app.findChild<NoteDialog*>();
  if (!dialog) throw std::runtime_error("the credit note dialog did not open");
  auto* reason = dialog->findChild<QComboBox*>();
  reason->setCurrentIndex(reason->findData(QStringLiteral("C03")));
  QAbstractItemModel* items = dialog->findChild<QTreeView*>(QStringLiteral("note_items"))->model();
  items->setData(items->index(2, 5), QStringLiteral("10"), Qt::EditRole);
  window.type(QStringLiteral("amount_description"), QStringLiteral("Попуст за рано плаќање"));
  window.type(QStringLiteral("amount"), QStringLiteral("500"));
  window.type(QStringLiteral("amount_rate"), QStringLiteral("18"));
  window.press(QStringLiteral("+ Додај износ"));
  std::int64_t note = 0;
  QObject::connect(dialog, &NoteDialog::issued, [&note](std::int64_t id) { note = id; });
  const bool issued = dialog->issue();
  check(boxes);
  if (!issued) throw std::runtime_error("the credit note was not issued");
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return note;
}

int run(const std::filesystem::path& folder, const std::filesystem::path& pictures) {
  FakeMessageBoxes boxes;        // questions get "no"
  testing::FakeDesktop desktop;  // keeps the exported file instead of opening a viewer
  const auto keyboard = make_system_keyboard();
  App app(Services{folder, folder / "fakturi.db", &boxes, &desktop, keyboard.get()});
  WindowDriver window(app, boxes);

  const std::vector<const char*> company = {"Граѓа Марков ДООЕЛ", "ул. Партизанска 12, Битола",
                                            "4002019512345", "047 123 456 / info@gradjamarkov.mk"};
  const std::vector<QLineEdit*> fields = window.company_fields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    window.type(fields[i]->objectName(), QString::fromUtf8(company.at(i)));
  }
  window.press(QStringLiteral("Зачувај податоци"));
  check(boxes);

  for (const Invoice& invoice : INVOICES) {
    fill(window, boxes, invoice);
    window.press(QStringLiteral("Зачувај"));
    check(boxes);
  }
  for (const Payment& payment : PAYMENTS) pay(app, window, boxes, payment);
  // Ids follow the order of saving.
  window.list_tab().open_invoice(static_cast<std::int64_t>(PDF_INVOICE) + 1);
  check(boxes);
  if (desktop.opened.empty()) throw std::runtime_error("no PDF was written");
  const std::filesystem::path invoice_pdf = desktop.opened.back();

  // A credit note, a cancellation and a pro-forma beside the invoices.
  const std::int64_t note = credit(app, window, boxes, CREDITED_INVOICE);
  window.list_tab().open_invoice(note);
  check(boxes);
  const std::filesystem::path note_pdf = desktop.opened.back();
  act_on(window, static_cast<std::int64_t>(CANCELLED_INVOICE) + 1, QStringLiteral("Сторнирај…"));
  auto* storno = app.findChild<StornoDialog*>();
  if (!storno) throw std::runtime_error("the cancellation dialog did not open");
  auto* storno_reason = storno->findChild<QComboBox*>();
  storno_reason->setCurrentIndex(storno_reason->findData(QStringLiteral("S-4")));
  storno->cancel_invoice();
  check(boxes);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  auto* kind = window.new_invoice_tab().findChild<QComboBox*>(QStringLiteral("kind"));
  kind->setCurrentIndex(kind->findData(static_cast<int>(DocumentKind::proforma)));
  emit kind->activated(kind->currentIndex());
  fill(window, boxes, PROFORMA);
  window.press(QStringLiteral("Зачувај"));
  check(boxes);

  fill(window, boxes, IN_PROGRESS);
  // Wide enough for the list's kinds ("Книжно одобрение") to show whole.
  app.resize(1270, 760);
  app.show();
  app.windowHandle()->requestActivate();
  grab(app, window, QStringLiteral("new_tab"), pictures / "new-invoice.png");
  QTreeView& invoices = window.invoice_table();
  invoices.setFocus();
  // The partly paid invoice past its due date: red, also when selected
  // (below the pro-forma, the cancellation and the credit note of today).
  invoices.selectionModel()->setCurrentIndex(
      invoices.model()->index(7, 0),
      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  grab(app, window, QStringLiteral("list_tab"), pictures / "issued-invoices.png");
  PaymentDialog& payments = open_payments(app, window, PAYMENTS.front().invoice);
  wait(600);
  if (!payments.grab().save(QString::fromStdString((pictures / "payments.png").string()), "PNG")) {
    throw std::runtime_error("could not grab the payments dialog");
  }
  close(payments);
  grab(app, window, QStringLiteral("settings_tab"), pictures / "company.png");
  window.show_tab(QStringLiteral("reports_tab"));
  // This year holds every sample invoice, whatever the day.
  auto* period = qobject_cast<QComboBox*>(&window.widget(QStringLiteral("report_period")));
  period->setCurrentIndex(ReportsTab::this_year);
  emit period->activated(ReportsTab::this_year);
  grab(app, window, QStringLiteral("reports_tab"), pictures / "reports.png");
  check(boxes);
  window.show_tab(QStringLiteral("buyers_tab"));
  wait(300);
  auto* buyers = app.findChild<BuyersTab*>();
  const Invoice& carded = INVOICES[CARD_INVOICE];
  if (!buyers || !buyers->select_buyer(buyer_key(carded.customer, carded.tax_no))) {
    throw std::runtime_error("the buyer of the card is not in the buyers' tab");
  }
  grab(app, window, QStringLiteral("buyers_tab"), pictures / "buyers.png");
  buyers->statement_selected();
  check(boxes);
  const std::filesystem::path statement_pdf = desktop.opened.back();
  if (statement_pdf == note_pdf) throw std::runtime_error("no statement was written");
  grab_completion(app, window, pictures / "completion.png");

  std::cout << invoice_pdf.string() << '\n'
            << note_pdf.string() << '\n'
            << statement_pdf.string() << '\n';
  return EXIT_SUCCESS;
}

}  // namespace
}  // namespace fakturi

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  if (argc != 3) {
    std::cerr << "usage: fakturi_screenshots <empty program folder> <folder for the pictures>\n";
    return 2;
  }
  try {
    return fakturi::run(std::filesystem::absolute(argv[1]), std::filesystem::absolute(argv[2]));
  } catch (const std::exception& e) {
    std::cerr << "fakturi_screenshots: " << e.what() << '\n';
    return EXIT_FAILURE;
  }
}
