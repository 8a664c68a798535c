// The buyers' tab and the ageing in the real window: the balances and their
// totals, sorting by a click on each heading, the search, the card of the
// selected buyer, its statement and reminder handed to the desktop or to the
// mail program, and the ageing shown and exported.
#include "ui/buyers_tab.h"
#include "core/dates.h"
#include "core/receivables.h"
#include "tests/document/pdf_reader.h"
#include "tests/support/app_test.h"
#include "ui/string_conversions.h"
#include "workflows/receivables.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTabWidget>
#include <QThread>
#include <QTreeView>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fakturi::testing {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

// Runs the event loop by hand until `done` holds, and gives up with false after 10 s. The
// condition is checked before the first round, so one that already holds returns at once.
template <class Done>
bool wait_until(Done done) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > 10000) return false;
    // Signals queued for this thread arrive only while events are processed; the 20 ms cap lets
    // `done` be checked again soon, and the sleep below keeps an idle wait from spinning.
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  return true;
}

// Today moved by `days`, as a storage date.
std::string day(int days) {
  // Goes through the dd.MM.yyyy text because that is the form date_to_storage reads; day(0) is
  // today and negative days lie in the past.
  return date_to_storage(utf8(QDate::currentDate().addDays(days).toString("dd.MM.yyyy")));
}

std::string shown(int days) { return date_to_display(day(days)); }

// Joins the words of all pages with single spaces, so a phrase is found even where the PDF breaks
// the line. The text searched for must therefore have single spaces too.
std::string text_of(const fs::path& file) {
  const PdfReader pdf(file);
  std::string text;
  for (int page = 0; page < pdf.pages(); ++page)
    for (const auto& word : pdf.words(page)) text += word.text + " ";
  return text;
}

// Three buyers stored afresh for each test: one partly late, one overpaid, one late by a day. All
// dates count from today, so the days late and the bands come out the same whenever the tests run.
// The window exists before the rows are saved, so a test opens its tab first and only then reads a
// table.
class BuyersTabTest : public AppTest {
 protected:
  BuyersTabTest() : tab(*app->findChild<BuyersTab*>()) {
    Database db = store();
    db.save_settings({{"company_name", "Товел ДООЕЛ"}});
    // Алфа: late 60.00 of 100.00, and 20.00 not yet due; two names, one ЕДБ.
    const auto first = save(db, "001", "Алфа", "4030001234567", -40, -30, "100.00");
    // The shared ЕДБ makes this and 001 one buyer of 120.00, shown under the name of the later
    // invoice.
    save(db, "002", "Алфа ДОО", "4030001234567", -2, 10, "20.00");
    db.add_payment(first, day(-20), "40.00", "аванс", "P12");
    // Бета: overpaid by 5.00, nothing owed.
    const auto beta = save(db, "003", "Бета", "", -10, -5, "10.00");
    // The payment of six days ago also lies outside the first period of the payments test, which
    // ends ten days ago.
    db.add_payment(beta, day(-6), "15.00", "");
    // Гама: 7.50 late by one day; the company rounds, so 8.00 is asked.
    save(db, "004", "Гама", "4030000000001", -3, -1, "7.50");
  }

  // Saves an invoice without items or VAT, so the net amount equals `total`. `issued` and `due`
  // are days from today; the returned id is what add_payment needs.
  std::int64_t save(Database& db, const std::string& number, const std::string& buyer,
                    const std::string& tax, int issued, int due, const std::string& total) {
    return db.save_invoice(
        {number, day(issued), day(due), buyer, "ул. 1", tax, "", total, "0.00", total}, {});
  }

  Rows table(const char* name) const {
    // Reads the model the view itself uses, so rows come in the order and selection shown, with
    // the totals row last. `name` must belong to a QTreeView, as the cast is not checked.
    const QAbstractItemModel* model =
        qobject_cast<QTreeView*>(&window->widget(QString::fromUtf8(name)))->model();
    Rows rows;
    for (int r = 0; r < model->rowCount(); ++r) {
      auto& row = rows.emplace_back();
      for (int c = 0; c < model->columnCount(); ++c)
        row.push_back(model->index(r, c).data().toString().toStdString());
    }
    return rows;
  }

  QTreeView& buyers() const { return *qobject_cast<QTreeView*>(&window->widget("buyers")); }

  // Selecting a row or reading a table comes after this call, which also lets the events of
  // showing the window run.
  void open_tab() {
    window->show_tab(QStringLiteral("buyers_tab"));
    app->show();
    QApplication::processEvents();
  }

  // `row` counts in the order now shown: on opening, 0 is Алфа ДОО, 1 Бета and 2 Гама.
  void select_row(int row) {
    QTreeView& view = buyers();
    // Replaces any earlier selection with the whole row, so exactly one buyer is selected.
    view.selectionModel()->select(view.model()->index(row, 0),
                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QApplication::processEvents();
  }

  BuyersTab& tab;
};

TEST_F(BuyersTabTest, ShowsEachBuyerWithTotalsAndSortsByEveryHeading) {
  open_tab();
  const Rows rows = table("buyers");
  // The balance total is 88.00, not 138.00 − 55.00 = 83.00: the 5.00 Бета overpaid shows as a
  // balance of 0.00 and does not lessen what the others owe. The last column is the due date of
  // the oldest late invoice.
  EXPECT_EQ(rows,
            (Rows{{"Алфа ДОО", "4030001234567", "120.00", "40.00", "80.00", "60.00", shown(-30)},
                  {"Бета", "", "10.00", "15.00", "0.00", "0.00", ""},
                  {"Гама", "4030000000001", "8.00", "0.00", "8.00", "8.00", shown(-1)},
                  {"Вкупно", "", "138.00", "55.00", "88.00", "68.00", ""}}));
  EXPECT_NE(qobject_cast<QLabel*>(&window->widget("buyer_totals"))
                ->text()
                .toStdString()
                .find("Задоцнето: 68.00 ден."),
            std::string::npos);

  // Every heading sorts as the balances' own sort does, both ways; the
  // totals row stays last.
  Database db = store();
  // Read straight from the store, as a reference that does not depend on the tab.
  const std::vector<BuyerBalance> balances = read_buyer_balances(db, day(0));
  for (int column = 0; column < 7; ++column) {
    for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
      buyers().header()->setSortIndicator(column, order);
      QApplication::processEvents();
      std::vector<BuyerBalance> expected = balances;
      // The cast relies on BalanceColumn numbering the columns in the order of the headings, from
      // 0 to 6.
      sort_balances(expected, static_cast<BalanceColumn>(column), order == Qt::DescendingOrder);
      const Rows sorted = table("buyers");
      ASSERT_EQ(sorted.size(), expected.size() + 1);
      for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(sorted[i][0], expected[i].name) << column << " " << order << " row " << i;
      EXPECT_EQ(sorted.back()[0], "Вкупно");
    }
  }

  // Matches 4030000000001 but not 4030001234567, which differs at the seventh digit; one buyer and
  // the totals row remain.
  window->type(QStringLiteral("buyer_search"), QStringLiteral("403000000"));
  const Rows found = table("buyers");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0][0], "Гама");
  EXPECT_EQ(found[1][2], "8.00");  // the totals of what is shown
}

TEST_F(BuyersTabTest, TheSelectedBuyersCardRunsItsBalanceAndShowsWhatIsOverpaid) {
  open_tab();
  select_row(0);
  // The last column runs in date order: 100.00, then 100.00 − 40.00 = 60.00, then 60.00 + 20.00 =
  // 80.00. A payment has no due date, and its note follows the dash.
  EXPECT_EQ(
      table("card"),
      (Rows{{shown(-40), "Фактура 001", shown(-30), "100.00", "", "100.00"},
            {shown(-20), "Плаќање за 001 (Плаќање преку банка) — аванс", "", "", "40.00", "60.00"},
            {shown(-2), "Фактура 002", shown(10), "20.00", "", "80.00"}}));
  // The table shows 0.00 for this buyer; the credit of 15.00 − 10.00 appears in the card's totals.
  select_row(1);
  EXPECT_NE(qobject_cast<QLabel*>(&window->widget("card_totals"))
                ->text()
                .toStdString()
                .find("Преплатено: 5.00 ден."),
            std::string::npos);
}

TEST_F(BuyersTabTest, StatementAndReminderOfTheSelectedBuyerGoToTheDesktop) {
  open_tab();
  // Nothing is selected yet, so the press only brings up a message and no PDF is opened.
  window->press(QStringLiteral("ИОС (PDF)"));
  EXPECT_EQ(boxes.shown.back().title, QStringLiteral("Изберете купувач"));
  EXPECT_TRUE(desktop.opened.empty());

  select_row(0);
  window->type(QStringLiteral("reply_days"), QStringLiteral("15"));
  window->press(QStringLiteral("ИОС (PDF)"));
  ASSERT_EQ(desktop.opened.size(), 1u);
  const std::string statement = text_of(desktop.opened[0]);
  // The statement covers the whole balance, including the 20.00 not yet due.
  EXPECT_NE(statement.find("Салдо 80.00 ден."), std::string::npos) << statement;
  EXPECT_NE(statement.find("во рок од 15 дена"), std::string::npos);
  EXPECT_NE(statement.find("Товел ДООЕЛ"), std::string::npos);

  window->press(QStringLiteral("Опомена (PDF)"));
  ASSERT_EQ(desktop.opened.size(), 2u);
  const std::string reminder = text_of(desktop.opened[1]);
  // The row gives the number, the issue and due dates, the days late, the invoice's total and what
  // is left of it: 100.00 − 40.00 = 60.00. Invoice 002 is not due, so the late total is 60.00 as
  // well.
  EXPECT_NE(reminder.find("001 " + shown(-40) + " " + shown(-30) + " 30 100.00 60.00"),
            std::string::npos)
      << reminder;
  EXPECT_NE(reminder.find("Вкупно задоцнето 60.00 ден."), std::string::npos);

  select_row(1);  // Бета owes nothing late
  // Earlier presses have shown boxes too, so the count proves that this press added one.
  const std::size_t boxes_before = boxes.shown.size();
  window->press(QStringLiteral("Опомена (PDF)"));
  ASSERT_EQ(boxes.shown.size(), boxes_before + 1);
  EXPECT_EQ(boxes.shown.back().title, QStringLiteral("Нема задоцнети фактури"));
  EXPECT_EQ(desktop.opened.size(), 2u);
}

TEST_F(BuyersTabTest, StatementAndReminderGoToTheMailProgramWithTheKeptAddress) {
  // Kept under the older name, yet it must reach the row Алфа ДОО, which has the same ЕДБ.
  store().save_buyer_email("Алфа", "4030001234567", "alfa@alfa.mk");
  open_tab();
  select_row(0);
  window->press(QStringLiteral("ИОС по е-пошта…"));
  ASSERT_EQ(mail.composed.size(), 1u);
  // This reference is used only before the next press, which adds another message to the list.
  const MailMessage& statement = mail.composed[0];
  EXPECT_EQ(statement.to, "alfa@alfa.mk");
  EXPECT_EQ(statement.subject, "Извод на отворени ставки на ден " + shown(0) + " — Товел ДООЕЛ");
  EXPECT_NE(text_of(statement.attachment).find("Салдо 80.00 ден."), std::string::npos);
  window->press(QStringLiteral("Опомена по е-пошта…"));
  ASSERT_EQ(mail.composed.size(), 2u);
  EXPECT_EQ(mail.composed[1].subject, "Опомена за неплатени фактури — Товел ДООЕЛ");
  EXPECT_NE(text_of(mail.composed[1].attachment).find("Вкупно задоцнето 60.00 ден."),
            std::string::npos);
  EXPECT_TRUE(desktop.opened.empty());

  // A buyer without a kept address: the user types it in the mail program.
  select_row(2);
  window->press(QStringLiteral("ИОС по е-пошта…"));
  ASSERT_EQ(mail.composed.size(), 3u);
  EXPECT_EQ(mail.composed[2].to, "");

  // Without a mail program the user is told and may open the PDF's folder.
  mail.unavailable = "Нема програма.";
  // Queued before the press, because the question is answered while the press runs.
  boxes.answers.push_back(true);
  window->press(QStringLiteral("ИОС по е-пошта…"));
  EXPECT_EQ(boxes.shown.back().title, QStringLiteral("Нема програма за е-пошта"));
  ASSERT_EQ(desktop.opened.size(), 1u);
  // Agreeing opens the folder, not the PDF; refusing, below, leaves the count at one.
  EXPECT_EQ(desktop.opened[0], pdf_folder());
  boxes.answers.push_back(false);
  window->press(QStringLiteral("Опомена по е-пошта…"));
  EXPECT_EQ(boxes.shown.back().title, QStringLiteral("Нема програма за е-пошта"));
  EXPECT_EQ(desktop.opened.size(), 1u);

  // The program must count as available again, or the press would stop at the earlier message and
  // never reach the failure, whose text is shown unchanged.
  mail.unavailable.reset();
  mail.failure = "Програмата падна.";
  window->press(QStringLiteral("ИОС по е-пошта…"));
  EXPECT_EQ(boxes.shown.back().title, QStringLiteral("Пораката не е отворена"));
  EXPECT_EQ(boxes.shown.back().text, QStringLiteral("Програмата падна."));
}

TEST_F(BuyersTabTest, StatementsOfEveryBuyerWithABalanceGoIntoTheChosenFolder) {
  open_tab();
  const fs::path folder = dir / "изводи";
  dialogs.answers.push_back(folder);
  int written = 0;
  // Connected before the press so that the signal cannot be missed; the wait below then lets the
  // writing finish before the folder is read.
  QObject::connect(&tab, &BuyersTab::statements_written, [&] { ++written; });
  window->press(QStringLiteral("ИОС за сите со салдо…"));
  ASSERT_TRUE(wait_until([&] { return written == 1; }));
  EXPECT_EQ(boxes.shown.back().title, QStringLiteral("Изводи на отворени ставки"));
  // Бета's balance is a credit of 5.00, which it is asked to confirm too.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(path_utf8(entry.path().filename()));
  // A directory is listed in no fixed order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"ИОС Алфа ДОО " + shown(0) + ".pdf",
                                             "ИОС Бета " + shown(0) + ".pdf",
                                             "ИОС Гама " + shown(0) + ".pdf"}));
}

TEST_F(BuyersTabTest, TheAgeingShowsAndExportsWhatIsOpenByBand) {
  window->show_tab(QStringLiteral("reports_tab"));
  app->show();
  auto& kinds = *app->findChild<QTabWidget*>(QStringLiteral("report_kinds"));
  kinds.setCurrentWidget(&window->widget(QStringLiteral("ageing_report")));
  QApplication::processEvents();
  // The two late invoices sit on the edges of the 1–30 band: Алфа is 30 days late, Гама one. Бета
  // has nothing open and gets no row.
  EXPECT_EQ(table("ageing"),
            (Rows{{"Алфа ДОО", "4030001234567", "20.00", "60.00", "0.00", "0.00", "0.00", "80.00"},
                  {"Гама", "4030000000001", "0.00", "8.00", "0.00", "0.00", "0.00", "8.00"},
                  {"Вкупно", "", "20.00", "68.00", "0.00", "0.00", "0.00", "88.00"}}));

  // 35 days back only the first invoice was issued, under the name it had then.
  window->type(QStringLiteral("ageing_date"), qstr(shown(-35)));
  // On that date invoice 001 was five days short of due and its payment had not yet come, so the
  // full 100.00 stands as not due.
  window->press(QStringLiteral("Пресметај"));
  EXPECT_EQ(table("ageing"),
            (Rows{{"Алфа", "4030001234567", "100.00", "0.00", "0.00", "0.00", "0.00", "100.00"},
                  {"Вкупно", "", "100.00", "0.00", "0.00", "0.00", "0.00", "100.00"}}));

  const fs::path file = dir / "старост.csv";
  dialogs.answers.push_back(file);
  window->press(QStringLiteral("Старост во CSV…"));
  // Binary mode keeps the byte order mark and the CRLF line ends as they were written.
  std::ifstream in(file, std::ios::binary);
  const std::string csv{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The export holds the ageing last calculated, for 35 days back, not today's.
  EXPECT_EQ(csv,
            "\xEF\xBB\xBF"
            "Купувач,ЕДБ,Не е достасано,1–30 дена,31–60,61–90,над 90,Вкупно\r\n"
            "Алфа,4030001234567,100.00,0.00,0.00,0.00,0.00,100.00\r\n"
            "Вкупно,,100.00,0.00,0.00,0.00,0.00,100.00\r\n");
  EXPECT_EQ(boxes.shown.back().title, QStringLiteral("Извозот е зачуван"));
}

TEST_F(BuyersTabTest, PaymentsReceivedListsThePeriodsPaymentsWithTheirTotal) {
  window->show_tab(QStringLiteral("reports_tab"));
  app->show();
  auto& kinds = *app->findChild<QTabWidget*>(QStringLiteral("report_kinds"));
  kinds.setCurrentWidget(&window->widget(QStringLiteral("payments_report")));
  // The period includes its first day: the 40.00 was paid exactly 20 days ago. The buyer appears
  // under the name on the paid invoice, not the later one.
  window->type(QStringLiteral("payments_from"), qstr(shown(-20)));
  window->type(QStringLiteral("payments_to"), qstr(shown(-10)));
  window->press(QStringLiteral("Прикажи плаќања"));
  EXPECT_EQ(table("payments_received"),
            (Rows{{shown(-20), "001", "Алфа", "40.00", "Плаќање преку банка", "аванс"},
                  {"Вкупно", "", "", "40.00", "", ""}}));
  const fs::path file = dir / "плаќања.csv";
  dialogs.answers.push_back(file);
  window->press(QStringLiteral("Плаќања во CSV…"));
  EXPECT_EQ(boxes.shown.back().title, QStringLiteral("Извозот е зачуван"));
  std::ifstream in(file, std::ios::binary);
  const std::string csv{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Dates go out in storage form, unlike in the table. The apostrophe keeps a spreadsheet from
  // reading 001 as the number 1.
  EXPECT_EQ(csv,
            "\xEF\xBB\xBF"
            "Датум,Фактура,Купувач,Износ,Начин на плаќање,Забелешка\r\n" +
                day(-20) +
                ",\"'001\",Алфа,40.00,Плаќање преку банка,аванс\r\n"
                "Вкупно,,,40.00,,\r\n");
  // The wider period takes in Бета's payment as well: two rows and the totals, 40.00 + 15.00 =
  // 55.00.
  window->type(QStringLiteral("payments_from"), qstr(shown(-25)));
  window->type(QStringLiteral("payments_to"), qstr(shown(0)));
  window->press(QStringLiteral("Прикажи плаќања"));
  EXPECT_EQ(table("payments_received").size(), 3u);
  EXPECT_EQ(table("payments_received").back()[3], "55.00");
  // The period now ends five days before it starts, so it is refused with a message.
  window->type(QStringLiteral("payments_to"), qstr(shown(-30)));
  window->press(QStringLiteral("Прикажи плаќања"));
  EXPECT_EQ(boxes.shown.back().title, QStringLiteral("Невалиден период"));
}

}  // namespace
}  // namespace fakturi::testing
