// What only a server book has: logins and their rights, the schema checked
// on open, the reasons a connection fails, and a connection the server drops.
#include "core/backup.h"
#include "core/database.h"
#include "core/paths.h"
#include "core/server.h"
#include "core/server_connection.h"
#include "core/store.h"

#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fakturi {
namespace {

using namespace std::chrono_literals;
using testing::TestDatabase;
using testing::TestServer;

InvoiceFields fields(std::string number) {
  return {std::move(number), "2025-03-05", "2025-03-20", "Купувач ДООЕЛ", "Скопје", "4030000000000",
          "", "100.00", "18.00", "118.00"};
}

ItemValues item(std::string description) {
  return {std::move(description), "пар.", "2", "50.00", "18", "100.00", "18.00", "118.00"};
}

// The failure of opening the book at `uri`, or none.
std::optional<ServerError> open_failure(const std::string& uri, const std::string& password) {
  try {
    open_store(uri, password);
  } catch (const ServerError& e) {
    return e;
  }
  return std::nullopt;
}

// The tables, columns and rows a database holds, to see that a refused open changed nothing.
std::vector<std::string> contents(const TestDatabase& db) {
  std::vector<std::string> all = db.run(
      "SELECT c.relname || '.' || a.attname FROM pg_class c JOIN pg_attribute a ON a.attrelid = "
      "c.oid JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = 'public' AND "
      "a.attnum > 0 ORDER BY 1");
  for (const std::string& row : db.run("SELECT count(*) FROM pg_class c JOIN pg_namespace n ON "
                                       "n.oid = c.relnamespace WHERE n.nspname = 'public'")) {
    all.push_back("objects " + row);
  }
  return all;
}

TEST(ServerOpen, CreatesTheTablesInAnEmptyDatabaseWithTheirVersion) {
  TestDatabase db;
  open_store(db.uri(), db.password());
  EXPECT_EQ(db.run("SELECT program, version FROM schema_version"),
            (std::vector<std::string>{"Tovel fakturi|" + std::to_string(SERVER_SCHEMA_VERSION)}));
  // Opening again finds them and changes nothing.
  const std::vector<std::string> before = contents(db);
  open_store(db.uri(), db.password());
  EXPECT_EQ(contents(db), before);
}

TEST(ServerOpen, RefusesADatabaseOfAnotherProgramAndLeavesItUntouched) {
  struct Case {
    const char* name;
    const char* sql;  // run on a fresh database, after the program's tables where `ours`
    bool ours;
  };
  const Case cases[] = {
      {"a table of another program", "CREATE TABLE customers (id int, name text)", false},
      {"only a view", "CREATE VIEW answer AS SELECT 42 AS value", false},
      {"a version table of another program",
       "CREATE TABLE schema_version (program TEXT PRIMARY KEY, version INTEGER NOT NULL);"
       "INSERT INTO schema_version VALUES ('Other', 3)",
       false},
      {"invoices without the login column", "ALTER TABLE invoices DROP COLUMN saved_by", true},
      {"no table of payments", "DROP TABLE payments", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDatabase db;
    if (c.ours) open_store(db.uri(), db.password());
    db.run(c.sql);
    const std::vector<std::string> before = contents(db);
    const std::optional<ServerError> failure = open_failure(db.uri(), db.password());
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->failure(), ServerFailure::not_our_schema);
    EXPECT_NE(std::string(failure->what()).find("не е база на оваа програма"), std::string::npos)
        << failure->what();
    EXPECT_EQ(contents(db), before);
  }
}

TEST(ServerOpen, ALaterVersionsTablesAreUsedAndAnEarlierOnesAreToBeUpgraded) {
  TestDatabase db;
  open_store(db.uri(), db.password());
  db.run("UPDATE schema_version SET version = version + 1; CREATE TABLE later_addition (id int)");
  std::unique_ptr<Store> store = open_store(db.uri(), db.password());
  EXPECT_EQ(store->next_number(2025), "001/2025");

  db.run("UPDATE schema_version SET version = 0");
  const std::optional<ServerError> failure = open_failure(db.uri(), db.password());
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->failure(), ServerFailure::schema_too_old);
}

TEST(ServerOpen, ABookOfTheVersionBeforeTheEfakturaAnswersIsUpgradedAndKeepsItsInvoices) {
  TestDatabase db;
  std::int64_t id = 0;
  {
    std::unique_ptr<Store> store = open_store(db.uri(), db.password());
    id = store->save_invoice(fields("001/2025"), {item("a")});
  }
  // The book as the program before the e-Faktura answers left it: version 4.
  db.run(
      "DROP TABLE efaktura_documents; ALTER TABLE payments DROP COLUMN payment_type;"
      "UPDATE schema_version SET version = 4");
  const std::vector<std::string> invoices = db.run("SELECT * FROM invoices ORDER BY id");
  const std::optional<ServerError> failure = open_failure(db.uri(), db.password());
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->failure(), ServerFailure::schema_too_old);

  upgrade_server_schema(db.uri(), TestServer::get().user, db.password());
  EXPECT_EQ(db.run("SELECT version FROM schema_version"),
            (std::vector<std::string>{std::to_string(SERVER_SCHEMA_VERSION)}));
  EXPECT_EQ(db.run("SELECT * FROM invoices ORDER BY id"), invoices);
  std::unique_ptr<Store> store = open_store(db.uri(), db.password());
  store->save_efaktura_record({id, "019b8d43-7840-7433-b358-08891b53605c", "https://e.mk/euid/1",
                               "2026-01-05T08:26:07.846Z", "01", "Испратена (Нова)", ""});
  EXPECT_EQ(store->efaktura_record(id)->euid, "019b8d43-7840-7433-b358-08891b53605c");
}

// A book made by the version before the payment type: refused as too old
// until the owner upgrades it; its payments then read as having none given,
// and a type recorded now is kept.
TEST(ServerOpen, ABookOfTheVersionBeforeThePaymentTypeIsUpgradedAndKeepsItsPayments) {
  TestDatabase db;
  std::int64_t id = 0;
  {
    std::unique_ptr<Store> store = open_store(db.uri(), db.password());
    id = store->save_invoice(fields("001/2025"), {item("a")});
    store->add_payment(id, "2025-03-10", "50.00", "аванс");
  }
  db.run("ALTER TABLE payments DROP COLUMN payment_type; UPDATE schema_version SET version = 5");
  const std::optional<ServerError> failure = open_failure(db.uri(), db.password());
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->failure(), ServerFailure::schema_too_old);

  upgrade_server_schema(db.uri(), TestServer::get().user, db.password());
  EXPECT_EQ(db.run("SELECT version FROM schema_version"),
            (std::vector<std::string>{std::to_string(SERVER_SCHEMA_VERSION)}));
  std::unique_ptr<Store> store = open_store(db.uri(), db.password());
  store->add_payment(id, "2025-03-11", "68.00", "", "P17");
  const std::vector<PaymentRow> payments = store->payments(id);
  ASSERT_EQ(payments.size(), 2u);
  EXPECT_EQ(payments[0].note + "|" + payments[0].payment_type, "аванс|");
  EXPECT_EQ(payments[1].payment_type, "P17");
}

// A book made by the version before the buyers' table: refused as too old
// until the owner upgrades it, then used with its invoices as they were.
TEST(ServerOpen, ABookOfTheVersionBeforeTheBuyersTableIsUpgradedInPlace) {
  TestDatabase db;
  open_store(db.uri(), db.password())->save_invoice(fields("001/2025"), {item("a")});
  db.run(
      "DROP TABLE buyers, efaktura_documents; ALTER TABLE payments DROP COLUMN payment_type;"
      "UPDATE schema_version SET version = 3");
  const std::optional<ServerError> failure = open_failure(db.uri(), db.password());
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->failure(), ServerFailure::schema_too_old);

  server::Connection owner(db.uri(), db.password());
  server::upgrade_schema(owner);
  std::unique_ptr<Store> store = open_store(db.uri(), db.password());
  EXPECT_EQ(store->list_invoices().size(), 1u);
  store->save_buyer_email("Купувач", "4030000000000", "kupuvac@primer.mk");
  EXPECT_EQ(store->buyer_email("", "4030000000000"), "kupuvac@primer.mk");
  EXPECT_EQ(db.run("SELECT version FROM schema_version"),
            (std::vector<std::string>{std::to_string(SERVER_SCHEMA_VERSION)}));
}

// A book of the version before the kinds of document and the details of an
// invoice's issue: the owner's upgrade adds the columns and tables, and every
// invoice in it reads as an invoice that has no copy of its seller.
TEST(ServerOpen, TheUpgradeOfABookWithoutKindsReadsEveryRowAsAnInvoice) {
  TestDatabase db;
  open_store(db.uri(), db.password());
  db.run(R"sql(
DROP TABLE efaktura_documents, buyers, invoice_issue, invoice_seller, logos;
DROP INDEX invoices_by_reference;
ALTER TABLE invoices DROP COLUMN kind, DROP COLUMN refers_to, DROP COLUMN reason_code,
                     DROP COLUMN reason;
ALTER TABLE payments DROP COLUMN payment_type;
UPDATE schema_version SET version = 1;
INSERT INTO invoices (number, issue_date, due_date, customer_name, customer_address,
                      customer_tax_no, note, subtotal, vat_total, grand_total)
VALUES ('005/2025', '2025-03-05', '', 'Купувач', '', '', '', '100.00', '18.00', '118.00');
INSERT INTO invoice_items (invoice_id, position, description, unit, quantity, price, vat_rate,
                           base, vat_amount, total)
SELECT id, 1, 'Услуга', 'пар.', '1', '100.00', '18', '100.00', '18.00', '118.00' FROM invoices;
)sql");
  const std::optional<ServerError> old = open_failure(db.uri(), db.password());
  ASSERT_TRUE(old.has_value());
  EXPECT_EQ(old->failure(), ServerFailure::schema_too_old);

  upgrade_server_schema(db.uri(), TestServer::get().user, db.password());
  std::unique_ptr<Store> store = open_store(db.uri(), db.password());
  const std::vector<InvoiceRow> rows = store->list_invoices();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].kind, DocumentKind::invoice);
  EXPECT_FALSE(rows[0].refers_to.has_value());
  EXPECT_FALSE(store->issue_record(rows[0].id).seller.has_value());
  EXPECT_EQ(store->list_invoices_with_payments().rows[0].kind, DocumentKind::invoice);
  EXPECT_EQ(store->next_number(DocumentKind::credit_note, 2025), "КО-001/2025");
  InvoiceFields note{"КО-001/2025", "2025-03-06", "", "Купувач", "", "", "", "-100.00", "-18.00",
                     "-118.00"};
  note.kind = DocumentKind::credit_note;
  note.refers_to = rows[0].id;
  note.reason_code = "C03";
  store->save_invoice(note, {{"Услуга", "пар.", "-1", "100.00", "18", "-100.00", "-18.00", "-118.00"}});
  EXPECT_EQ(store->referring_documents(rows[0].id).size(), 1u);
  EXPECT_EQ(db.run("SELECT version FROM schema_version"),
            (std::vector<std::string>{std::to_string(SERVER_SCHEMA_VERSION)}));
}

TEST(ServerOpen, TellsInMacedonianWhyItCannotConnectAndNeverShowsThePassword) {
  TestDatabase db;
  const TestServer& server = TestServer::get();
  // A port where nothing listens: one just used and closed.
  const std::string closed = "postgresql://postgres@127.0.0.1:1/x?sslmode=disable";
  struct Case {
    const char* name;
    std::string uri, password;
    ServerFailure failure;
  };
  const Case cases[] = {
      {"wrong password", db.uri(), "wrong-secret-123", ServerFailure::password},
      {"no password", db.uri(), "", ServerFailure::password},
      {"unknown login", server.uri(db.name(), "nobody_here"), "wrong-secret-123",
       ServerFailure::password},
      {"no such database", server.uri("no_such_book"), server.password, ServerFailure::no_database},
      {"nothing listens", closed, "wrong-secret-123", ServerFailure::unreachable},
      {"a certificate file that is not there",
       "postgresql://postgres@127.0.0.1:" + server.port + "/" + db.name() +
           "?sslmode=verify-full&sslrootcert=/nonexistent/root.crt",
       server.password, ServerFailure::certificate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<ServerError> failure = open_failure(c.uri, c.password);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->failure(), c.failure) << failure->what();
    const std::string text = failure->what();
    EXPECT_EQ(text.rfind("Не може да се поврзе со серверот 127.0.0.1:", 0), 0u) << text;
    EXPECT_EQ(text.find("wrong-secret-123"), std::string::npos) << text;
    EXPECT_EQ(text.find(server.password), std::string::npos) << text;
  }
}

TEST(ServerOpen, AnUnansweredConnectionGivesUpAfterTheConnectTimeout) {
  // A listening socket that never answers: the server's side of a dead network.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  const std::string uri = "postgresql://postgres@127.0.0.1:" + std::to_string(ntohs(address.sin_port)) +
                          "/x?sslmode=disable";
  const auto start = std::chrono::steady_clock::now();
  const std::optional<ServerError> failure = open_failure(uri, "x");
  const auto waited = std::chrono::steady_clock::now() - start;
  ::close(listener);
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->failure(), ServerFailure::unreachable) << failure->what();
  EXPECT_LT(waited, std::chrono::seconds(server::CONNECT_TIMEOUT_SECONDS + 5));
}

// A setup as the README describes it, made by scripts/server/setup.sh on the
// test server: the database, its owner, the group of the program's logins and
// one login in it; all dropped at the end.
class OfficeSetup : public ::testing::Test {
 protected:
  OfficeSetup() {
    const std::string id = std::to_string(getpid());
    database_ = "office_" + id;
    owner_ = "owner_" + id;
    users_ = "users_" + id;
    login_ = "ana_" + id;
    setup("database --database " + database_ + " --owner " + owner_ + " --users " + users_);
    setup("login " + login_ + " --users " + users_);
  }
  ~OfficeSetup() override {
    for (const char* name : {"PGHOST", "PGPORT", "PGUSER", "PGPASSWORD", "FAKTURI_OWNER_PASSWORD",
                             "FAKTURI_LOGIN_PASSWORD"}) {
      unsetenv(name);
    }
    const TestServer& server = TestServer::get();
    try {
      server.run("postgres", "DROP DATABASE IF EXISTS " + database_ + " WITH (FORCE)");
      server.run("postgres", "DROP ROLE IF EXISTS " + login_ + ", " + owner_ + ", " + users_);
    } catch (const std::exception&) {
    }
  }

  void setup(const std::string& arguments) {
    const TestServer& server = TestServer::get();
    setenv("PGHOST", server.host.c_str(), 1);
    setenv("PGPORT", server.port.c_str(), 1);
    setenv("PGUSER", server.user.c_str(), 1);
    setenv("PGPASSWORD", server.password.c_str(), 1);
    setenv("FAKTURI_OWNER_PASSWORD", OWNER_PASSWORD, 1);
    setenv("FAKTURI_LOGIN_PASSWORD", LOGIN_PASSWORD, 1);
    const std::string command =
        std::string(FAKTURI_SOURCE_DIR) + "/scripts/server/setup.sh " + arguments + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  std::string uri(const std::string& login) const {
    return TestServer::get().uri(database_, login);
  }

  static constexpr const char* OWNER_PASSWORD = "owner's \\ \"secret\" $HOME";
  static constexpr const char* LOGIN_PASSWORD = "ana's secret";
  std::string database_, owner_, users_, login_;
};

TEST_F(OfficeSetup, TheProgramsLoginWorksWithTheTablesButMayNotChangeThem) {
  // Before the owner has made the tables, the login may not make them.
  const std::optional<ServerError> empty = open_failure(uri(login_), LOGIN_PASSWORD);
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->failure(), ServerFailure::no_tables) << empty->what();

  upgrade_server_schema(uri(login_), owner_, OWNER_PASSWORD);

  std::unique_ptr<Store> store = open_store(uri(login_), LOGIN_PASSWORD);
  const std::int64_t id = store->save_invoice(fields("001/2025"), {item("a"), item("b")});
  store->update_invoice(id, fields("001/2025"), {item("c")});
  store->add_payment(id, "2025-03-10", "118.00", "");
  store->save_settings({{"company_name", "Товел"}});
  // The tables of the invoices' issue are the login's to write too.
  CompanyDetails seller;
  seller.logo = store->save_logo("логo");
  const std::int64_t issued =
      store->save_invoice(fields("002/2025"), {item("a")}, IssueDetails{"", "DDV-7-I"}, seller);
  EXPECT_EQ(store->issue_record(issued).details.exemption_code, "DDV-7-I");
  EXPECT_EQ(store->logo(seller.logo), "логo");
  store->delete_invoice(issued);
  store->save_buyer_email("Купувач", "", "kupuvac@primer.mk");
  EXPECT_EQ(store->buyer_email("Купувач", ""), "kupuvac@primer.mk");
  const InvoiceList list = store->list_invoices_with_payments();
  ASSERT_EQ(list.rows.size(), 1u);
  EXPECT_EQ(list.rows[0].saved_by, login_);
  store->delete_invoice(id);
  EXPECT_TRUE(store->list_invoices().empty());

  server::Connection ana(uri(login_), LOGIN_PASSWORD);
  for (const char* sql : {"CREATE TABLE mine (id int)", "DROP TABLE invoices",
                          "ALTER TABLE invoices ADD COLUMN x int", "TRUNCATE invoices",
                          "CREATE DATABASE another"}) {
    SCOPED_TRACE(sql);
    try {
      ana.run(sql);
      ADD_FAILURE() << "the login was allowed to run it";
    } catch (const server::InsufficientPrivilege&) {
      // refused for want of the right, as it should be
    }
  }
  // The owner's tables are as they were: the version table, the four of
  // the file, the three of the invoices' issue, the buyers and the e-Faktura
  // answers.
  EXPECT_EQ(TestServer::get().run(database_, "SELECT count(*) FROM pg_tables WHERE schemaname = "
                                             "'public'"),
            (std::vector<std::string>{"10"}));
}

TEST(ServerConnection, AConnectionTheServerDroppedIsReplacedAtTheNextOperation) {
  TestDatabase db;
  std::unique_ptr<Store> store = open_store(db.uri(), db.password());
  store->save_invoice(fields("001/2025"), {item("a")});
  db.run("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" + db.name() +
         "' AND application_name = 'Tovel fakturi'");
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(store->next_number(2025), "002/2025");
  store->save_invoice(fields("002/2025"), {item("a")});
  EXPECT_EQ(store->list_invoices().size(), 2u);
}

TEST(ServerConnection, AConnectionLostDuringASaveFailsItWholeAndTheNextActionReconnects) {
  TestDatabase db;
  std::unique_ptr<Store> store = open_store(db.uri(), db.password());
  // Another session holds the table, so that the save waits on the server
  // until its connection is ended.
  server::Connection holder(db.uri(), db.password());
  holder.run("BEGIN");
  holder.run("LOCK TABLE invoice_items IN ACCESS EXCLUSIVE MODE");
  const std::string holder_pid = holder.run("SELECT pg_backend_pid()").text(0, 0);
  auto save = std::async(std::launch::async, [&] {
    try {
      store->save_invoice(fields("001/2025"), {item("a"), item("b")});
    } catch (const ServerError& e) {
      return e.failure();
    }
    return ServerFailure::other;
  });
  for (int i = 0; i < 100; ++i) {
    if (!db.run("SELECT 1 FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND datname = '" +
                db.name() + "'").empty()) {
      break;
    }
    std::this_thread::sleep_for(20ms);
  }
  db.run("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" + db.name() +
         "' AND application_name = 'Tovel fakturi' AND pid <> " + holder_pid);
  EXPECT_EQ(save.get(), ServerFailure::lost);
  holder.run("ROLLBACK");
  EXPECT_TRUE(store->list_invoices().empty());
  EXPECT_EQ(db.run("SELECT count(*) FROM invoice_items"), (std::vector<std::string>{"0"}));
  store->save_invoice(fields("001/2025"), {item("a")});
  EXPECT_EQ(store->list_invoices().size(), 1u);
}

TEST(ServerUri, ReadsBackWhatItWritesWithEveryPartEncoded) {
  const ServerLogin logins[] = {
      {"db.office.lan", 5432, "fakturi", "ana", ServerEncryption::verify_full,
       "C:\\Users\\Ана Петрова\\server cert@1.crt"},
      {"192.168.1.10", 6543, "книга 2025", "user@office", ServerEncryption::require, ""},
      {"::1", 5432, "fakturi", "ana/b?c=d&e", ServerEncryption::verify_full, "/etc/ssl/root.crt"},
  };
  for (const ServerLogin& login : logins) {
    const std::string uri = server_uri(login);
    SCOPED_TRACE(uri);
    EXPECT_TRUE(is_server_location(uri));
    EXPECT_EQ(parse_server_uri(uri), login);
  }
  EXPECT_FALSE(is_server_location("C:\\fakturi\\fakturi.db"));
  EXPECT_FALSE(parse_server_uri("/home/ana/fakturi.db").has_value());
  // A password in a URI is dropped from where the book is shown.
  const std::optional<ServerLogin> with_password =
      parse_server_uri("postgresql://ana:secret@host:5432/fakturi?sslmode=require");
  ASSERT_TRUE(with_password.has_value());
  EXPECT_EQ(server_uri(*with_password).find("secret"), std::string::npos);
}

TEST(ServerStore, ShowsWhereTheBookIsWithoutThePassword) {
  TestDatabase db;
  std::unique_ptr<Store> store = open_store(db.uri(), db.password());
  EXPECT_EQ(store->location().rfind("postgresql://postgres@127.0.0.1:", 0), 0u);
  EXPECT_EQ(store->location().find(db.password()), std::string::npos);
  std::unique_ptr<Store> again = store->reopen();
  again->save_invoice(fields("001/2025"), {});
  EXPECT_EQ(store->list_invoices().size(), 1u);
}

}  // namespace
}  // namespace fakturi

namespace fakturi {
namespace {

// Every value a store gives back, created_at included unless `times` is
// false, for comparing two books.
std::vector<std::string> everything(Store& store, bool times = true) {
  std::vector<std::string> lines;
  for (const InvoiceRow& r : store.list_invoices()) {
    lines.push_back(std::to_string(r.id) + "|" + r.number + "|" + r.issue_date + "|" + r.due_date +
                    "|" + r.customer_name + "|" + r.customer_address + "|" + r.customer_tax_no +
                    "|" + r.note + "|" + r.subtotal + "|" + r.vat_total + "|" + r.grand_total +
                    "|" + (times ? r.created_at : ""));
    const InvoiceRow whole = *store.invoice(r.id).first;
    lines.push_back("  kind " + std::to_string(static_cast<int>(whole.kind)) + "|" +
                    (whole.refers_to ? std::to_string(*whole.refers_to) : "none") + "|" +
                    whole.reason_code + "|" + whole.reason);
    for (const ItemRow& i : store.invoice(r.id).second) {
      lines.push_back("  " + std::to_string(i.id) + "|" + std::to_string(i.position) + "|" +
                      i.description + "|" + i.unit + "|" + i.quantity + "|" + i.price + "|" +
                      i.vat_rate + "|" + i.base + "|" + i.vat_amount + "|" + i.total);
    }
    for (const PaymentRow& p : store.payments(r.id)) {
      lines.push_back("  paid " + std::to_string(p.id) + "|" + p.paid_on + "|" + p.amount + "|" +
                      p.note + "|" + p.payment_type);
    }
  }
  for (const auto& [key, value] : store.settings()) lines.push_back(key + "=" + value);
  return lines;
}

class MoveTest : public ::testing::Test {
 protected:
  MoveTest() {
    Database file(file_);
    ids_.push_back(file.save_invoice(fields("001/2025"), {item("Прва"), item("Втора\tсо\\знаци\nред")}));
    ids_.push_back(file.save_invoice(fields("002/2025"), {item("Трета")}));
    ids_.push_back(file.save_invoice(fields("003/2025"), {}));
    file.add_payment(ids_[0], "2025-03-10", "100.00", "прв дел", "P12");
    file.add_payment(ids_[0], "2025-03-11", "18.00", "");
    file.add_payment(ids_[1], "2025-03-11", "пет", "");
    file.save_settings({{"company_name", "Товел ДООЕЛ"}, {"company_tax_no", ""}});
    // The last invoice goes: its id must not come back on the server either.
    file.delete_invoice(ids_[2]);
  }

  testing::TempDir dir_;
  std::filesystem::path file_ = dir_ / "fakturi.db";
  std::vector<std::int64_t> ids_;
  TestDatabase db_;
};

TEST_F(MoveTest, CopiesEveryRowWithItsIdAndTimeAndGoesOnWithTheNextIds) {
  const BookCounts counts = move_book_to_server(file_, db_.uri(), db_.password());
  EXPECT_EQ(counts, count_file_book(file_));
  EXPECT_EQ(counts.rows.at("invoices"), 2);
  EXPECT_EQ(counts.rows.at("invoice_items"), 3);
  EXPECT_EQ(counts.sums.at("invoices.grand_total"), "236.00");
  EXPECT_EQ(counts.sums.at("payments.amount"), "118.00 +?1");

  Database file(file_);
  std::unique_ptr<Store> server = open_store(db_.uri(), db_.password());
  EXPECT_EQ(everything(*server), everything(file));
  // Both go on from where the file's ids stood, past the deleted invoice.
  EXPECT_EQ(server->save_invoice(fields("004/2025"), {item("x")}),
            file.save_invoice(fields("004/2025"), {item("x")}));
  EXPECT_EQ(server->add_payment(ids_[1], "2025-04-01", "1.00", ""),
            file.add_payment(ids_[1], "2025-04-01", "1.00", ""));
  // The two new invoices were saved a moment apart.
  EXPECT_EQ(everything(*server, false), everything(file, false));
}

// What an invoice keeps of its issue and the logo, bytes of every value
// included, go to the server and come back in a copy of its book.
TEST_F(MoveTest, TheIssueDetailsTheSellerAsAtIssueAndTheLogoMoveAndComeBack) {
  const std::string image("\x89PNG\0\\\t\n\r\xff end", 14);
  CompanyDetails seller{"Товел", "Скопје 1", "4030", "02 1234"};
  seller.place = "Скопје";
  seller.person = "Ана Петрова";
  seller.accounts[1] = {"300-0000000001-23", "Банка\tсо знаци"};
  seller.vat_payer = false;
  std::int64_t issued = 0;
  {
    Database file(file_);
    seller.logo = file.save_logo(image);
    file.save_settings(company_settings(seller));
    issued = file.save_invoice(fields("010/2025"), {item("Со лого")},
                               IssueDetails{"2025-03-01", "DDV-7-I"}, seller);
  }
  // A logo the server kept before gives way to the file's.
  {
    std::unique_ptr<Store> server = open_store(db_.uri(), db_.password());
    server->save_logo(image);
  }
  const BookCounts counts = move_book_to_server(file_, db_.uri(), db_.password());
  EXPECT_EQ(counts.rows.at("invoice_seller"), 1);
  EXPECT_EQ(counts.rows.at("logos"), 1);
  const auto same_issue = [&](Store& store) {
    const IssueRecord record = store.issue_record(issued);
    EXPECT_EQ(record.details, (IssueDetails{"2025-03-01", "DDV-7-I"}));
    ASSERT_TRUE(record.seller.has_value());
    EXPECT_EQ(*record.seller, seller);
    EXPECT_EQ(store.logo(seller.logo), image);
    EXPECT_EQ(store.company_details(), seller);
  };
  std::unique_ptr<Store> server = open_store(db_.uri(), db_.password());
  {
    SCOPED_TRACE("on the server");
    same_issue(*server);
  }
  const std::filesystem::path copy = dir_ / "копија.db";
  copy_server_book_to_file(db_.uri(), db_.password(), copy);
  Database restored(copy);
  SCOPED_TRACE("in the copy");
  same_issue(restored);
}

// A note keeps its kind, the invoice it lowers and its reason on the server
// and in a copy of the server's book; a pro-forma refers to nothing there too.
TEST_F(MoveTest, TheKindsOfDocumentAndWhatTheyReferToMoveAndComeBack) {
  std::int64_t note_id = 0;
  {
    Database file(file_);
    InvoiceFields note{"КО-001/2025", "2025-03-06", "", "Купувач ДООЕЛ", "Скопје",
                       "4030000000000", "", "-50.00", "-9.00", "-59.00"};
    note.kind = DocumentKind::credit_note;
    note.refers_to = ids_[1];
    note.reason_code = "C03";
    note.reason = "Вратена стока";
    note_id = file.save_invoice(
        note, {{"Трета", "пар.", "-1", "50.00", "18", "-50.00", "-9.00", "-59.00"}});
    InvoiceFields offer = fields("ПФ-001/2025");
    offer.kind = DocumentKind::proforma;
    file.save_invoice(offer, {item("Понуда")});
  }
  move_book_to_server(file_, db_.uri(), db_.password());
  std::unique_ptr<Store> server = open_store(db_.uri(), db_.password());
  const InvoiceRow moved = *server->invoice(note_id).first;
  EXPECT_EQ(moved.kind, DocumentKind::credit_note);
  EXPECT_EQ(moved.refers_to, ids_[1]);
  EXPECT_EQ(moved.reason, "Вратена стока");
  Database file(file_);
  EXPECT_EQ(everything(*server), everything(file));

  const std::filesystem::path copy = dir_ / "копија.db";
  copy_server_book_to_file(db_.uri(), db_.password(), copy);
  Database restored(copy);
  EXPECT_EQ(everything(restored), everything(file));
  EXPECT_EQ(restored.referring_documents(ids_[1]).size(), 1u);
}

// A file whose payments have no type column yet, not opened since today's
// program made it, moves with every payment as having none given.
TEST_F(MoveTest, AFileWithoutThePaymentTypeMovesWithNoneGiven) {
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path_utf8(file_).c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "ALTER TABLE payments DROP COLUMN payment_type", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  const BookCounts counts = move_book_to_server(file_, db_.uri(), db_.password());
  EXPECT_EQ(counts.rows.at("payments"), 3);
  std::unique_ptr<Store> server = open_store(db_.uri(), db_.password());
  for (const PaymentRow& payment : server->payments(ids_[0])) {
    EXPECT_EQ(payment.payment_type, "") << payment.amount;
  }
}

TEST_F(MoveTest, TheBuyersAddressesMoveAndComeBack) {
  {
    Database file(file_);
    file.save_buyer_email("Купувач ДООЕЛ", "4030000000000", "info@kupuvach.mk");
    file.save_buyer_email("Без ЕДБ", "", "sopstvenik@primer.mk");
  }
  // An address the server kept before gives way to the file's.
  open_store(db_.uri(), db_.password())
      ->save_buyer_email("Купувач ДООЕЛ", "4030000000000", "staro@kupuvach.mk");
  const BookCounts counts = move_book_to_server(file_, db_.uri(), db_.password());
  EXPECT_EQ(counts.rows.at("buyers"), 2);
  const auto same_addresses = [](Store& store) {
    EXPECT_EQ(store.buyer_email("Купувач ДООЕЛ", "4030000000000"), "info@kupuvach.mk");
    EXPECT_EQ(store.buyer_email("Без ЕДБ", ""), "sopstvenik@primer.mk");
  };
  std::unique_ptr<Store> server = open_store(db_.uri(), db_.password());
  {
    SCOPED_TRACE("on the server");
    same_addresses(*server);
  }
  const std::filesystem::path copy = dir_ / "копија.db";
  copy_server_book_to_file(db_.uri(), db_.password(), copy);
  Database restored(copy);
  SCOPED_TRACE("in the copy");
  same_addresses(restored);
}

TEST_F(MoveTest, AServerThatHoldsInvoicesIsRefusedAndKeepsThem) {
  std::unique_ptr<Store> server = open_store(db_.uri(), db_.password());
  server->save_invoice(fields("900/2025"), {item("На серверот")});
  server->save_settings({{"company_name", "Друга"}});
  const std::vector<std::string> before = everything(*server);
  try {
    move_book_to_server(file_, db_.uri(), db_.password());
    FAIL() << "moved onto a server that holds an invoice";
  } catch (const ServerError& e) {
    EXPECT_NE(std::string(e.what()).find("веќе има фактури"), std::string::npos) << e.what();
  }
  EXPECT_EQ(everything(*server), before);
}

TEST_F(MoveTest, AFailureInTheMiddleLeavesTheServerAsItWas) {
  open_store(db_.uri(), db_.password());
  // The server refuses the payments, copied after the invoices and their items.
  db_.run("ALTER TABLE payments ADD CONSTRAINT no_notes CHECK (note = '')");
  EXPECT_THROW(move_book_to_server(file_, db_.uri(), db_.password()), DatabaseError);
  EXPECT_EQ(db_.run("SELECT (SELECT count(*) FROM invoices) + (SELECT count(*) FROM invoice_items) "
                    "+ (SELECT count(*) FROM settings)"),
            (std::vector<std::string>{"0"}));
  // The id sequences may have moved on (PostgreSQL never takes a sequence
  // back), which gives no id twice; the book itself is empty and works.
  std::unique_ptr<Store> server = open_store(db_.uri(), db_.password());
  server->save_invoice(fields("001/2025"), {});
  EXPECT_EQ(server->list_invoices().size(), 1u);
}

TEST_F(MoveTest, AServerBookCopiedToAFileIsAnOrdinaryBackupWithTheSameRowsAndIds) {
  move_book_to_server(file_, db_.uri(), db_.password());
  std::unique_ptr<Store> server = open_store(db_.uri(), db_.password());
  const std::int64_t last = server->save_invoice(fields("005/2025"), {item("На серверот")});
  server->delete_invoice(last);

  const std::filesystem::path copy = dir_ / "копија од серверот.db";
  copy_server_book_to_file(db_.uri(), db_.password(), copy);
  EXPECT_EQ(inspect_backup(copy).invoices, 2);
  Database restored(copy);
  EXPECT_EQ(everything(restored), everything(*server));
  EXPECT_EQ(restored.save_invoice(fields("006/2025"), {}),
            server->save_invoice(fields("006/2025"), {}));
  EXPECT_GT(restored.list_invoices().front().id, last);
  // Nothing else is left beside it.
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_.path())) ++files;
  EXPECT_EQ(files, 2);
}

TEST_F(MoveTest, ACopyThatCannotTakeItsPlaceFailsAndLeavesNothingBeside) {
  move_book_to_server(file_, db_.uri(), db_.password());
  // A folder where the copy should go: the file is written, checked, and
  // cannot be renamed over it.
  const std::filesystem::path in_the_way = dir_ / "копија од серверот.db";
  std::filesystem::create_directory(in_the_way);
  const auto names = [&] {
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      found.insert(path_utf8(entry.path().filename()));
    }
    return found;
  };
  const std::set<std::string> before = names();
  EXPECT_THROW(copy_server_book_to_file(db_.uri(), db_.password(), in_the_way), DatabaseError);
  EXPECT_EQ(names(), before);
  EXPECT_TRUE(std::filesystem::is_directory(in_the_way));
}

}  // namespace
}  // namespace fakturi

namespace fakturi {
namespace {

TEST(ServerCheck, SaysWhatItFindsAndChangesNothing) {
  TestDatabase db;
  EXPECT_NE(check_server(db.uri(), db.password()).find("е празна"), std::string::npos);
  EXPECT_TRUE(db.run("SELECT 1 FROM pg_tables WHERE schemaname = 'public'").empty());
  std::unique_ptr<Store> store = open_store(db.uri(), db.password());
  store->save_invoice(fields("001/2025"), {});
  EXPECT_NE(check_server(db.uri(), db.password()).find("со 1 фактура."), std::string::npos);
  db.run("CREATE TABLE customers (id int); DROP TABLE payments");
  try {
    check_server(db.uri(), db.password());
    FAIL() << "a book without payments passed";
  } catch (const ServerError& e) {
    EXPECT_EQ(e.failure(), ServerFailure::not_our_schema);
  }
}

}  // namespace
}  // namespace fakturi
