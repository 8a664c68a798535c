// The reports tab in the real window: choosing and typing a period, the VAT
// by rate and the book it shows, a read that waits on a lock while the
// window goes on, the two exports and every PDF of the period at once.
#include "core/dates.h"
#include "core/paths.h"
#include "core/periods.h"
#include "document/ledger_export.h"
#include "tests/support/app_test.h"
#include "ui/reports_tab.h"
#include "ui/string_conversions.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QTreeView>

#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fakturi::testing {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

// Runs the event loop until `done` holds; false after ten seconds.
template <class Done>
bool wait_until(Done done) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > 10000) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  return true;
}

std::string bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Today moved by `days`, as a storage date.
std::string day(int days) {
  return date_to_storage(utf8(QDate::currentDate().addDays(days).toString("dd.MM.yyyy")));
}

class ReportsTabTest : public AppTest {
 protected:
  ReportsTabTest() : tab(*app->findChild<ReportsTab*>()) {}

  // Stores an invoice of one item as the form would.
  void add(const std::string& number, const std::string& date, const std::string& price,
           const std::string& rate) {
    const Decimal base = money(parse_typed_number(price));
    const Decimal vat = money((base * parse_typed_number(rate)).divided_by_100());
    const std::string total = (base + vat).to_string();
    store().save_invoice({number, date, date, "Купувач " + number, "", "MK40" + number, "",
                          base.to_string(), vat.to_string(), total},
                         {{"Ставка", "пар.", "1", base.to_string(), rate, base.to_string(),
                           vat.to_string(), total}});
  }

  // Shows the tab and waits for the report the showing reads.
  void open_tab() {
    int before = shown;
    window->show_tab(QStringLiteral("reports_tab"));
    app->show();
    ASSERT_TRUE(wait_until([&] { return shown > before && !tab.busy(); }));
  }

  // Picks `choice` in the period list as the user does and waits for its report.
  void choose(ReportsTab::Choice choice) {
    const int before = shown;
    auto& period = combo();
    period.setCurrentIndex(choice);
    emit period.activated(choice);
    ASSERT_TRUE(wait_until([&] { return shown > before && !tab.busy(); }));
  }

  // Types both dates and presses "Прикажи"; waits when a report is read.
  void show_typed(const QString& from, const QString& to) {
    window->type(QStringLiteral("report_from"), from);
    window->type(QStringLiteral("report_to"), to);
    window->press(QStringLiteral("Прикажи"));
    EXPECT_TRUE(wait_until([&] { return !tab.busy(); }));
  }

  // Presses an export button and waits for the export written off the
  // window's thread, when one is started.
  void export_with(const QString& button) {
    window->press(button);
    ASSERT_TRUE(wait_until([&] { return !tab.busy(); }));
  }

  QComboBox& combo() const {
    return *qobject_cast<QComboBox*>(&window->widget(QStringLiteral("report_period")));
  }
  QString field(const char* name) const {
    return qobject_cast<QLineEdit*>(&window->widget(QString::fromUtf8(name)))->text();
  }

  // The texts a table shows, row by row.
  Rows table(const char* name) const {
    const QAbstractItemModel* model =
        qobject_cast<QTreeView*>(&window->widget(QString::fromUtf8(name)))->model();
    Rows rows;
    for (int r = 0; r < model->rowCount(); ++r) {
      auto& row = rows.emplace_back();
      for (int c = 0; c < model->columnCount(); ++c) {
        row.push_back(model->index(r, c).data().toString().toStdString());
      }
    }
    return rows;
  }
  std::vector<std::string> headings(const char* name) const {
    const QAbstractItemModel* model =
        qobject_cast<QTreeView*>(&window->widget(QString::fromUtf8(name)))->model();
    std::vector<std::string> out;
    for (int c = 0; c < model->columnCount(); ++c) {
      out.push_back(model->headerData(c, Qt::Horizontal).toString().toStdString());
    }
    return out;
  }
  // The invoice numbers of the book shown.
  std::vector<std::string> numbers() const {
    std::vector<std::string> out;
    Rows rows = table("ledger");
    rows.pop_back();  // the totals
    for (const auto& row : rows) out.push_back(row[0]);
    return out;
  }

  ReportsTab& tab;
  int shown = 0;
  QMetaObject::Connection counting =
      QObject::connect(&tab, &ReportsTab::report_shown, [this] { ++shown; });
};

TEST_F(ReportsTabTest, ShowsTheVatByRateAndTheBookOfTheChosenPeriod) {
  add("001", day(0), "100.05", "18");
  add("002", day(0), "0.10", "5");
  add("003", day(0), "19.99", "18");
  add("004", day(-400), "50.00", "0");  // more than a year back
  open_tab();
  emit combo().activated(ReportsTab::from_to);  // focuses the dates, reads nothing
  EXPECT_FALSE(tab.busy());
  show_typed(qstr(date_to_display(day(-1))), qstr(date_to_display(day(0))));

  // 100.05 at 18 % is 18.009, 19.99 is 3.5982, 0.10 at 5 % is 0.005: each rounded.
  EXPECT_EQ(table("vat_summary"), (Rows{{"ДДВ 5%", "0.10", "0.01", "0.11"},
                                        {"ДДВ 18%", "120.04", "21.61", "141.65"},
                                        {"Вкупно", "120.14", "21.62", "141.76"}}));
  EXPECT_EQ(headings("ledger"),
            (std::vector<std::string>{"Број", "Датум", "Купувач", "ЕДБ", "Основа 5%", "ДДВ 5%",
                                      "Основа 18%", "ДДВ 18%", "Вкупно без ДДВ", "Вкупно ДДВ",
                                      "Вкупно"}));
  const std::string today = date_to_display(day(0));
  EXPECT_EQ(
      table("ledger"),
      (Rows{
          {"001", today, "Купувач 001", "MK40001", "", "", "100.05", "18.01", "100.05", "18.01",
           "118.06"},
          {"002", today, "Купувач 002", "MK40002", "0.10", "0.01", "", "", "0.10", "0.01", "0.11"},
          {"003", today, "Купувач 003", "MK40003", "", "", "19.99", "3.60", "19.99", "3.60",
           "23.59"},
          {"Вкупно", "", "", "", "0.10", "0.01", "120.04", "21.61", "120.14", "21.62", "141.76"}}));
  const auto* caption = qobject_cast<QLabel*>(&window->widget(QStringLiteral("report_caption")));
  EXPECT_EQ(caption->text().toStdString(),
            "Период: " + date_to_display(day(-1)) + " – " + today + "    Фактури: 3");
  EXPECT_TRUE(boxes.shown.empty());
}

// Each choice puts its period into the two dates and shows its invoices.
TEST_F(ReportsTabTest, EveryChoiceOfPeriodFillsTheDatesAndReadsThem) {
  const std::string today = day(0);
  for (int back : {0, 31, 62, 93, 190, 366}) add(std::to_string(back), day(-back), "10", "18");
  open_tab();
  EXPECT_EQ(combo().currentIndex(), ReportsTab::last_month);  // where the tab starts
  const std::pair<ReportsTab::Choice, PeriodPreset> choices[] = {
      {ReportsTab::this_month, PeriodPreset::this_month},
      {ReportsTab::last_month, PeriodPreset::last_month},
      {ReportsTab::this_quarter, PeriodPreset::this_quarter},
      {ReportsTab::last_quarter, PeriodPreset::last_quarter},
      {ReportsTab::this_year, PeriodPreset::this_year},
  };
  for (const auto& [choice, preset] : choices) {
    SCOPED_TRACE(combo().itemText(choice).toStdString());
    choose(choice);
    const Period period = preset_period(preset, today);
    EXPECT_EQ(field("report_from").toStdString(), date_to_display(period.from));
    EXPECT_EQ(field("report_to").toStdString(), date_to_display(period.to));
    std::vector<std::string> expected;
    for (int back : {366, 190, 93, 62, 31, 0}) {
      if (period.from <= day(-back) && day(-back) <= period.to) {
        expected.push_back(std::to_string(back));
      }
    }
    EXPECT_EQ(numbers(), expected);
  }
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(ReportsTabTest, TypedDatesAreCheckedAsTheFormChecksThem) {
  add("001", "2025-02-28", "10", "18");
  open_tab();
  show_typed(QStringLiteral("29.02.2025"), QStringLiteral("31.03.2025"));
  show_typed(QStringLiteral("01.03.2025"), QStringLiteral("1.2.2025"));
  show_typed(QStringLiteral("2025-02-01"), QStringLiteral(" 28.2.2025 "));
  EXPECT_EQ(box_lines(), (std::vector<std::string>{
                             "error|Невалиден датум|Датумот внесете го во формат ДД.ММ.ГГГГ.",
                             "error|Невалиден период|Почетниот датум е по крајниот датум.",
                         }));
  // The last pair was read, in either date form, and is the user's own period.
  EXPECT_EQ(numbers(), (std::vector<std::string>{"001"}));
  EXPECT_EQ(combo().currentIndex(), ReportsTab::from_to);
}

// A mistyped date showed its error box again every time the tab was shown.
TEST_F(ReportsTabTest, AMistypedDateIsToldOnceNotOnEveryShowing) {
  add("001", "2025-03-05", "10", "18");
  open_tab();
  show_typed(QStringLiteral("01.03.2025"), QStringLiteral("31.02.2025"));
  ASSERT_EQ(
      box_lines(),
      (std::vector<std::string>{"error|Невалиден датум|Датумот внесете го во формат ДД.ММ.ГГГГ."}));
  tab.invalidate();  // an invoice saved meanwhile
  for (int i = 0; i < 2; ++i) {
    window->show_tab(QStringLiteral("new_tab"));
    window->show_tab(QStringLiteral("reports_tab"));
    QApplication::processEvents();
  }
  EXPECT_EQ(box_lines().size(), 1u) << ::testing::PrintToString(box_lines());

  // Corrected, the report is read at the next showing as before.
  window->type(QStringLiteral("report_to"), QStringLiteral("31.03.2025"));
  window->show_tab(QStringLiteral("new_tab"));
  window->show_tab(QStringLiteral("reports_tab"));
  EXPECT_TRUE(
      wait_until([&] { return !tab.busy() && numbers() == std::vector<std::string>{"001"}; }));
  EXPECT_EQ(box_lines().size(), 1u);
}

// A read that waits for another copy's lock runs off the window's thread:
// the busy line shows, the controls wait, and the window goes on.
TEST_F(ReportsTabTest, AReadWaitingOnALockLeavesTheWindowWorking) {
  add("001", day(0), "10", "18");
  open_tab();
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(db_path().c_str(), &other), SQLITE_OK);
  // The window's own background reads (the tab's first period, the form's
  // known buyers and items) may still hold a read lock for a moment.
  sqlite3_busy_timeout(other, 5000);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

  const int before = shown;
  combo().setCurrentIndex(ReportsTab::this_year);
  emit combo().activated(ReportsTab::this_year);
  const auto* busy = qobject_cast<QProgressBar*>(&window->widget(QStringLiteral("report_busy")));
  // The event loop turns while the export waits for the lock: a window
  // thread that waited itself would come back from one turn only once the
  // export had ended. Counted in turns, not time, so that a slow machine
  // does not fail it.
  int turns = 0;
  while (turns < 10 && tab.busy()) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    ++turns;
  }
  EXPECT_TRUE(tab.busy());
  EXPECT_TRUE(busy->isVisibleTo(&tab));
  EXPECT_FALSE(window->button(QStringLiteral("Прикажи")).isEnabled());
  EXPECT_FALSE(window->button(QStringLiteral("Извези во Excel…")).isEnabled());
  EXPECT_EQ(turns, 10);
  // Another tab works meanwhile.
  window->show_tab(QStringLiteral("new_tab"));
  window->type(QStringLiteral("customer"), QStringLiteral("Купувач"));
  window->show_tab(QStringLiteral("reports_tab"));

  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  ASSERT_TRUE(wait_until([&] { return shown > before && !tab.busy(); }));
  EXPECT_FALSE(busy->isVisibleTo(&tab));
  EXPECT_EQ(numbers(), (std::vector<std::string>{"001"}));
  EXPECT_TRUE(window->button(QStringLiteral("Извези во Excel…")).isEnabled());
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(ReportsTabTest, ASavedInvoiceIsInTheReportWhenTheTabIsShownAgain) {
  open_tab();
  choose(ReportsTab::this_month);
  EXPECT_TRUE(numbers().empty());
  window->show_tab(QStringLiteral("new_tab"));
  window->fill_header({.number = QStringLiteral("777/2026"), .customer = QStringLiteral("Нов")});
  window->add_item({.description = QStringLiteral("Ставка"), .price = QStringLiteral("10")});
  window->press(QStringLiteral("Зачувај"));
  boxes.shown.clear();
  open_tab();
  EXPECT_EQ(numbers(), (std::vector<std::string>{"777/2026"}));
}

TEST_F(ReportsTabTest, ExportsWriteTheChosenFilesAndSayWhereOrWhyNot) {
  add("001", day(0), "1234.50", "18");
  open_tab();
  choose(ReportsTab::this_month);
  const fs::path xlsx = dir / "книга.xlsx";
  const fs::path csv = dir / "книга";  // no extension: .csv is added
  dialogs.answers = {xlsx, csv};
  export_with(QStringLiteral("Извези во Excel…"));
  export_with(QStringLiteral("Извези во CSV…"));
  ASSERT_EQ(dialogs.asked.size(), 2u);
  const Period period = preset_period(PeriodPreset::this_month, day(0));
  EXPECT_EQ(dialogs.asked[0].start,
            dir / utf8_path("Книга на излезни фактури " + date_to_display(period.from) + "-" +
                            date_to_display(period.to) + ".xlsx"));
  EXPECT_EQ(bytes_of(xlsx).substr(0, 2), "PK");
  const Database db = store();
  LedgerReport report{period, Database(db_path()).sales_ledger(period.from, period.to), {}};
  EXPECT_EQ(bytes_of(dir / "книга.csv"), ledger_csv(report));
  EXPECT_EQ(box_lines(),
            (std::vector<std::string>{
                "information|Извозот е зачуван|Книгата на излезни фактури и ДДВ по стапки се "
                "зачувани во:\n" +
                    path_utf8(xlsx),
                "information|Извозот е зачуван|Книгата на излезни фактури е зачувана во:\n" +
                    path_utf8(dir / "книга.csv") +
                    "\n\nИзносите во CSV се со децимална точка (1000.00): табеларна програма "
                    "поставена на македонски ги чита како текст и не ги собира. За неа "
                    "користете „Извези во Excel…“.",
            }));

  // An existing file is replaced only after a yes; a cancelled dialog writes nothing.
  boxes.shown.clear();
  std::ofstream(dir / "стара.csv") << "стара";
  dialogs.answers = {dir / "стара.csv", std::nullopt};
  boxes.answers = {false};
  export_with(QStringLiteral("Извези во CSV…"));
  export_with(QStringLiteral("Извези во CSV…"));
  EXPECT_EQ(bytes_of(dir / "стара.csv"), "стара");
  EXPECT_EQ(box_lines(), (std::vector<std::string>{
                             "question|Датотеката постои|Датотеката „стара.csv“ веќе постои. Да "
                             "се замени?"}));

  // A folder that is not there: the error says so and no file is made.
  boxes.shown.clear();
  const fs::path missing = dir / "нема" / "книга.xlsx";
  dialogs.answers = {missing};
  export_with(QStringLiteral("Извези во Excel…"));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].title, QStringLiteral("Неуспешен извоз"));
  // Regression: the reason was the system's English "No such file or directory".
  EXPECT_EQ(boxes.shown[0].text, QStringLiteral("Датотеката не може да се запише во ") +
                                     qpath(missing) +
                                     QStringLiteral(".\n\nТехнички детали: датотеката или папката "
                                                    "не постои"));
  EXPECT_FALSE(fs::exists(dir / "нема"));
}

// Regression: an export chosen over the program's own database replaced it,
// after a yes to replacing "fakturi.db", and every invoice was gone.
TEST_F(ReportsTabTest, AnExportIsNeverWrittenOverTheDatabase) {
  add("001", day(0), "1234.50", "18");
  open_tab();
  choose(ReportsTab::this_month);
  const std::string before = bytes_of(db_path());
  dialogs.answers = {db_path(), db_path()};
  boxes.answers = {true, true};
  export_with(QStringLiteral("Извези во Excel…"));
  export_with(QStringLiteral("Извези во CSV…"));
  EXPECT_TRUE(bytes_of(db_path()) == before);
  EXPECT_EQ(store().list_invoices().size(), 1u);
  const std::string refused =
      "error|Неуспешен извоз|„fakturi.db“ е базата на програмата со сите фактури; изберете "
      "друга датотека за извозот.";
  EXPECT_EQ(box_lines(), (std::vector<std::string>{refused, refused}));
}

// Regression: the export wrote the period last shown, whatever the fields
// said; and a name such as "Izvestaj 04.2026" was written without ".xlsx".
TEST_F(ReportsTabTest, AnExportWritesThePeriodTheFieldsSayUnderTheKindsExtension) {
  add("001", "2025-03-05", "100", "18");
  add("002", "2025-04-05", "200", "18");
  open_tab();
  show_typed(QStringLiteral("01.03.2025"), QStringLiteral("31.03.2025"));
  window->type(QStringLiteral("report_from"), QStringLiteral("01.04.2025"));
  window->type(QStringLiteral("report_to"), QStringLiteral("30.04.2025"));
  dialogs.answers = {dir / "Izvestaj 04.2026"};
  export_with(QStringLiteral("Извези во CSV…"));
  ASSERT_EQ(dialogs.asked.size(), 1u);
  EXPECT_EQ(dialogs.asked[0].start,
            dir / utf8_path("Книга на излезни фактури 01.04.2025-30.04.2025.csv"));
  const Period april{"2025-04-01", "2025-04-30"};
  LedgerReport report{april, store().sales_ledger(april.from, april.to), {}};
  EXPECT_EQ(bytes_of(dir / "Izvestaj 04.2026.csv"), ledger_csv(report));
  EXPECT_FALSE(fs::exists(dir / "Izvestaj 04.2026"));

  // Fields that do not read are refused before a file is asked for.
  boxes.shown.clear();
  window->type(QStringLiteral("report_to"), QStringLiteral("31.04.2025"));
  export_with(QStringLiteral("Извези во Excel…"));
  EXPECT_EQ(box_lines(), std::vector<std::string>{"error|Невалиден датум|" +
                                                  std::string(DATE_FORMAT_MESSAGE)});
  EXPECT_EQ(dialogs.asked.size(), 1u);
}

// Regression: the workbook of a long period was written on the window's
// thread, which froze the window for seconds. Held up here by another copy's
// lock, the export shows the busy line and the window goes on meanwhile.
TEST_F(ReportsTabTest, AnExportWaitingOnALockLeavesTheWindowWorking) {
  add("001", day(0), "10", "18");
  open_tab();
  choose(ReportsTab::this_month);
  // Another period than the one shown, so that the export reads the store.
  const QString year = QString::number(QDate::currentDate().year());
  window->type(QStringLiteral("report_from"), QStringLiteral("01.01.") + year);
  window->type(QStringLiteral("report_to"), QStringLiteral("31.12.") + year);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(db_path().c_str(), &other), SQLITE_OK);
  sqlite3_busy_timeout(other, 5000);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

  const fs::path xlsx = dir / "година.xlsx";
  dialogs.answers = {xlsx};
  window->press(QStringLiteral("Извези во Excel…"));
  // The event loop turns while the export waits for the lock: a window
  // thread that waited itself would come back from one turn only once the
  // export had ended. Counted in turns, not time, so that a slow machine
  // does not fail it.
  int turns = 0;
  while (turns < 10 && tab.busy()) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    ++turns;
  }
  EXPECT_TRUE(tab.busy());
  EXPECT_TRUE(window->widget(QStringLiteral("report_busy")).isVisibleTo(&tab));
  const QList<QLabel*> labels = tab.findChildren<QLabel*>();
  EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](const QLabel* label) {
    return label->isVisibleTo(&tab) && label->text() == QStringLiteral("Се зачувува извозот…");
  }));
  EXPECT_FALSE(window->button(QStringLiteral("Извези во CSV…")).isEnabled());
  EXPECT_EQ(turns, 10);
  EXPECT_FALSE(fs::exists(xlsx));

  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  ASSERT_TRUE(wait_until([&] { return !tab.busy(); }));
  EXPECT_EQ(bytes_of(xlsx).substr(0, 2), "PK");
  EXPECT_EQ(
      box_lines(),
      (std::vector<std::string>{"information|Извозот е зачуван|Книгата на излезни фактури и ДДВ по "
                                "стапки се зачувани во:\n" +
                                path_utf8(xlsx)}));
}

class ReportsPdfTest : public ReportsTabTest {
 protected:
  // Stores `count` invoices of today and shows this month.
  void with_invoices(int count) {
    for (int i = 1; i <= count; ++i) {
      char number[16];
      std::snprintf(number, sizeof number, "%03d/2026", i);
      add(number, day(0), "10", "18");
    }
    open_tab();
    choose(ReportsTab::this_month);
  }

  // Presses the button and waits for the batch and its summary.
  void write_all(const std::function<void()>& meanwhile = {}) {
    bool done = false;
    const auto connection = QObject::connect(&tab, &ReportsTab::pdfs_written, [&] { done = true; });
    window->press(QStringLiteral("PDF на сите фактури…"));
    if (meanwhile) meanwhile();
    ASSERT_TRUE(wait_until([&] { return done; }));
    QObject::disconnect(connection);
  }

  std::set<std::string> files(const fs::path& folder) const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      names.insert(path_utf8(entry.path().filename()));
    }
    return names;
  }
};

TEST_F(ReportsPdfTest, WritesEveryPdfOfThePeriodIntoTheChosenFolder) {
  with_invoices(5);
  const fs::path folder = dir / "Фактури за сметководител";
  fs::create_directory(folder);
  dialogs.answers = {folder};
  write_all();
  ASSERT_EQ(dialogs.asked.size(), 1u);
  EXPECT_EQ(dialogs.asked[0].start, pdf_folder());  // offered first, and made for it
  EXPECT_TRUE(fs::is_directory(pdf_folder()));
  EXPECT_EQ(files(folder), (std::set<std::string>{"Фактура 001-2026.pdf", "Фактура 002-2026.pdf",
                                                  "Фактура 003-2026.pdf", "Фактура 004-2026.pdf",
                                                  "Фактура 005-2026.pdf"}));
  EXPECT_EQ(box_lines(), (std::vector<std::string>{"information|PDF фактури|Создадени PDF "
                                                   "фактури: 5.\nПапка: " +
                                                   path_utf8(folder)}));
  // The dialog goes once control is back in the event loop.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(app->findChildren<QProgressDialog*>().size(), 0u);
}

// Regression: with March shown and April typed, the PDFs written were March's.
TEST_F(ReportsPdfTest, WritesThePdfsOfThePeriodTheFieldsSay) {
  add("001/2025", "2025-03-05", "100", "18");
  add("002/2025", "2025-04-05", "200", "18");
  open_tab();
  show_typed(QStringLiteral("01.03.2025"), QStringLiteral("31.03.2025"));
  window->type(QStringLiteral("report_from"), QStringLiteral("01.04.2025"));
  window->type(QStringLiteral("report_to"), QStringLiteral("30.04.2025"));
  const fs::path folder = dir / "април";
  fs::create_directory(folder);
  dialogs.answers = {folder};
  write_all();
  EXPECT_EQ(files(folder), std::set<std::string>{"Фактура 002-2025.pdf"});
  EXPECT_EQ(box_lines(), (std::vector<std::string>{"information|PDF фактури|Создадени PDF "
                                                   "фактури: 1.\nПапка: " +
                                                   path_utf8(folder)}));

  // A typed period without invoices writes none and says so.
  boxes.shown.clear();
  window->type(QStringLiteral("report_from"), QStringLiteral("01.05.2025"));
  window->type(QStringLiteral("report_to"), QStringLiteral("31.05.2025"));
  dialogs.answers = {folder};
  write_all();
  EXPECT_EQ(files(folder), std::set<std::string>{"Фактура 002-2025.pdf"});
  EXPECT_EQ(box_lines(), std::vector<std::string>{
                             "information|Нема фактури|Во избраниот период нема издадени фактури."});

  // Fields that do not read are refused before a folder is asked for.
  boxes.shown.clear();
  const std::size_t asked = dialogs.asked.size();
  window->type(QStringLiteral("report_to"), QStringLiteral("31.04.2025"));
  window->press(QStringLiteral("PDF на сите фактури…"));
  EXPECT_EQ(box_lines(), std::vector<std::string>{"error|Невалиден датум|" +
                                                  std::string(DATE_FORMAT_MESSAGE)});
  EXPECT_EQ(dialogs.asked.size(), asked);
}

// Cancelled at once: what the summary counts is what the folder holds, whole,
// and nothing else.
TEST_F(ReportsPdfTest, ACancelledBatchSaysHowManyWereWrittenAndLeavesOnlyThose) {
  // Enough invoices that the batch is still at work when the user cancels.
  run_sql(db_path(),
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
          "600) INSERT INTO invoices (number, issue_date, due_date, customer_name, "
          "subtotal, vat_total, grand_total) SELECT printf('%03d/2026', i), '" +
              day(0) + "', '" + day(0) +
              "', 'Купувач', '10.00', '1.80', '11.80' FROM n; "
              "INSERT INTO invoice_items (invoice_id, position, description, quantity, "
              "price, vat_rate, base, vat_amount, total) SELECT id, 1, 'Ставка', '1', "
              "'10.00', '18', '10.00', '1.80', '11.80' FROM invoices");
  with_invoices(0);
  dialogs.answers = {pdf_folder()};
  write_all([&] {
    const auto dialogs_shown = app->findChildren<QProgressDialog*>();
    ASSERT_EQ(dialogs_shown.size(), 1u);
    QProgressDialog& progress = *dialogs_shown[0];
    EXPECT_EQ(progress.windowTitle(), QStringLiteral("PDF фактури"));
    EXPECT_EQ(progress.labelText(), QStringLiteral("Се создаваат PDF фактурите…"));
    EXPECT_EQ(progress.maximum(), 600);
    // Cancelled as the user does, once the first files are there.
    ASSERT_TRUE(wait_until([&] { return progress.value() >= 3; }));
    QPushButton* cancel = nullptr;
    for (QPushButton* button : progress.findChildren<QPushButton*>()) {
      if (button->text() == QStringLiteral("Откажи")) cancel = button;
    }
    ASSERT_NE(cancel, nullptr);
    cancel->click();
  });
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].title, QStringLiteral("Извозот е прекинат"));
  const std::string text = boxes.shown[0].text.toStdString();
  std::smatch match;
  ASSERT_TRUE(std::regex_search(text, match, std::regex("Создадени PDF фактури: (\\d+) од 600\\.")))
      << text;
  const std::set<std::string> names = files(pdf_folder());
  EXPECT_EQ(names.size(), std::stoul(match[1]));
  EXPECT_GE(names.size(), 3u);
  EXPECT_LT(names.size(), 600u);
  for (const std::string& name : names) {
    EXPECT_EQ(bytes_of(pdf_folder() / utf8_path(name)).substr(0, 5), "%PDF-") << name;
  }
}

TEST_F(ReportsPdfTest, AFailingBatchListsWhatFailedAndWhy) {
  with_invoices(3);
  const fs::path blocked = pdf_folder() / utf8_path("Фактура 002-2026.pdf");
  fs::create_directories(blocked);
  dialogs.answers = {pdf_folder()};
  write_all();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].kind, FakeMessageBoxes::Kind::error);
  EXPECT_EQ(boxes.shown[0].title, QStringLiteral("PDF фактури"));
  EXPECT_EQ(boxes.shown[0].text.toStdString(),
            "Создадени PDF фактури: 2 од 3.\nПапка: " + path_utf8(pdf_folder()) +
                "\n\nНе се создадени (1):\n• 002/2026 — Не може да се запише во " +
                path_utf8(blocked) + " (патеката е папка, а не датотека).");

  // Without the fonts nothing is begun, and the box says why.
  boxes.shown.clear();
  fs::remove_all(dir / "windows" / "Fonts");
  dialogs.answers = {pdf_folder()};
  write_all();
  EXPECT_EQ(box_lines(),
            (std::vector<std::string>{
                "error|Неуспешно создавање PDF|Не е пронајден потребниот Arial фонт."}));
}

}  // namespace
}  // namespace fakturi::testing
