// The store's behaviour on both engines, the SQLite file and the PostgreSQL
// server: one script of operations runs on each and must give the same
// results row for row, and the behaviours that concern sharing a book run on
// both alike.
#include "core/store.h"

#include "core/document_rules.h"
#include "core/items.h"
#include "core/payment_status.h"

#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fakturi {
namespace {

using testing::TempDir;
using testing::TestDatabase;

// The parameter of the tests below. FreshStore turns it into a temporary database file or a
// database on the test server, and nothing else in the tests depends on which of the two is in
// use.
enum class Engine { file, server };

// GoogleTest appends this text to the test's name, so it must be unique among the parameters and
// hold no spaces or punctuation. Without it the two runs would be told apart by index, 0 and 1.
std::string engine_name(const ::testing::TestParamInfo<Engine>& info) {
  return info.param == Engine::file ? "File" : "Server";
}

// A fresh, empty store of either engine, with what it needs around it.
class FreshStore {
 public:
  // Builds the place first and opens the store last, since open_store needs the finished location.
  // For the file engine password_ stays empty; both strings are kept because second() opens the
  // same book with them again.
  explicit FreshStore(Engine engine) {
    if (engine == Engine::file) {
      dir_ = std::make_unique<TempDir>();
      location_ = (*dir_ / "fakturi.db").string();
    } else {
      database_ = std::make_unique<TestDatabase>();
      location_ = database_->uri();
      password_ = database_->password();
    }
    store_ = open_store(location_, password_);
  }
  // Closes the handle while the directory or the database under it still exists. Declaring store_
  // last gives the same order, as members are destroyed in reverse, so keep it last if members are
  // added. Handles from second() belong to the caller and must be gone before this object.
  ~FreshStore() { store_.reset(); }

  Store& operator*() { return *store_; }
  Store* operator->() { return store_.get(); }
  // Another handle on the same book, as a second PC has.
  std::unique_ptr<Store> second() const { return open_store(location_, password_); }
  TestDatabase* database() { return database_.get(); }

 private:
  std::unique_ptr<TempDir> dir_;
  std::unique_ptr<TestDatabase> database_;
  std::string location_, password_;
  std::unique_ptr<Store> store_;
};

// The values are given by position, so their order must follow the members of InvoiceFields; kind,
// refers_to and the reason are not given here and are set afterwards by the tests that need them.
// By default the sums agree, 100.00 + 18.00 = 118.00, but a caller may change grand_total alone.
InvoiceFields fields(std::string number, std::string customer,
                     std::string issue_date = "2025-03-05", std::string grand_total = "118.00") {
  return {std::move(number),
          std::move(issue_date),
          "2025-03-20",
          std::move(customer),
          "ул. Партизанска 1\nСкопје",
          "4030000000000",
          "Плаќање во рок од 15 дена.",
          "100.00",
          "18.00",
          std::move(grand_total)};
}

// The total stays 118.00 whatever rate, base and VAT are passed, so an item with base 10.00 and
// VAT 0.50 does not add up. That suits the script, which compares stored text; tests that check
// amounts use priced() instead.
ItemValues item(std::string description, std::string rate = "18", std::string base = "100.00",
                std::string vat = "18.00") {
  return {std::move(description), "пар.",         "2",     "50.00", std::move(rate),
          std::move(base),        std::move(vat), "118.00"};
}

// What an operation threw, by the store's two kinds of failure.
template <class Operation>
std::string outcome(Operation&& operation) {
  // The first handler that fits wins, so an integrity failure is reported by the bare word,
  // without an engine's own wording that would make the two transcripts differ. Any exception of
  // another type passes through and fails the test that called.
  try {
    operation();
  } catch (const IntegrityError&) {
    return "integrity";
  } catch (const DatabaseError& e) {
    return std::string("database: ") + e.what();
  }
  return "ok";
}

// The script's record of what the store answered, one line per value.
class Transcript {
 public:
  // Adds to the line being built and returns the transcript, so that values chain as on a stream.
  // A bool is written as 0 or 1.
  template <class T>
  Transcript& operator<<(const T& value) {
    line_ << value;
    return *this;
  }
  // Closes the line and empties the buffer for the next one. Values written without a following
  // end() do not reach lines(); they would run into the next line instead.
  void end() {
    lines_.push_back(line_.str());
    line_.str("");
  }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::ostringstream line_;
  std::vector<std::string> lines_;
};

void record(Transcript& t, const InvoiceRow& r) {
  // created_at is the moment of saving, which differs between the two runs.
  t << "invoice " << r.id << "|" << r.number << "|" << r.issue_date << "|" << r.due_date << "|"
    << r.customer_name << "|" << r.customer_address << "|" << r.customer_tax_no << "|" << r.note
    << "|" << r.subtotal << "|" << r.vat_total << "|" << r.grand_total;
  t.end();
  // The moment itself can't be compared, so its form is: "2025-03-05 09:07:00" passes, while a T
  // between date and time or a fraction of a second fails. An engine that formats its clock
  // differently is caught here and not by the transcript.
  EXPECT_TRUE(std::regex_match(r.created_at, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
      << r.created_at;
}

// Writes what each listing gives for one search. The heading line names the search, so that when
// the transcripts part, the lines before the mismatch tell which search it was.
void record_lists(Transcript& t, Store& store, const std::string& search) {
  t << "search [" << search << "]";
  t.end();
  for (const InvoiceRow& row : store.list_invoices(search)) record(t, row);
  for (const InvoiceSummary& s : store.list_invoice_summaries(search)) {
    t << "summary " << s.id << "|" << s.number << "|" << s.issue_date << "|" << s.customer_name
      << "|" << s.subtotal << "|" << s.vat_total << "|" << s.grand_total;
    t.end();
  }
  // Today, and a day among the payments, from which later ones are expected.
  for (const char* today : {"", "2025-03-15"}) {
    // Both values of the filter run for each day, because whether an invoice is unpaid depends on
    // the day. In the script ids[0] has 100.00 paid on 2025-03-10 and 18.00 on 2025-04-01, so as
    // of 2025-03-15 it has 100.00 paid and 18.00 expected.
    for (const bool only_unpaid : {false, true}) {
      const InvoiceList list = store.list_invoices_with_payments(search, only_unpaid, today);
      for (const InvoiceListRow& r : list.rows) {
        // An empty paid means that a payment's amount could not be read as a number, as with the
        // "пет" the script records on ids[3]. It is written as a word, so that it can't be
        // confused with a paid sum of zero.
        t << "listed " << today << " " << only_unpaid << " " << r.id << "|" << r.number << "|"
          << r.issue_date << "|" << r.due_date << "|" << r.customer_name << "|" << r.grand_total
          << "|" << r.last_paid_on << "|" << (r.paid ? r.paid->to_string() : "unreadable") << "|"
          << r.expected.to_string() << "|" << r.next_expected_on;
        t.end();
      }
    }
    // The receivables take no search, so they are recorded with the empty one alone; repeating
    // them for each search would add the same lines again.
    if (!search.empty()) continue;
    const ReceivableList receivables = store.list_receivables(today);
    t << "receivables " << today << " " << receivables.round_payable;
    t.end();
    for (const ReceivableRow& r : receivables.rows) {
      // A document that refers to none is written with 0 in that place, which keeps the number of
      // columns the same in each line.
      t << "receivable " << today << " " << r.id << "|" << kind_key(r.kind) << "|"
        << r.refers_to.value_or(0) << "|" << r.correction << "|" << r.number << "|" << r.issue_date
        << "|" << r.due_date << "|" << r.customer_name << "|" << r.customer_tax_no << "|"
        << r.customer_address << "|" << r.grand_total << "|" << r.last_paid_on << "|"
        << (r.paid ? r.paid->to_string() : "unreadable");
      t.end();
    }
  }
}

// Writes one invoice as read by its id. The items are written even when there is no row, so an
// engine that left items behind after a delete would add lines that the other does not have.
void record_invoice(Transcript& t, Store& store, std::int64_t id) {
  const auto [row, items] = store.invoice(id);
  if (row) {
    record(t, *row);
  } else {
    t << "no invoice " << id;
    t.end();
  }
  for (const ItemRow& i : items) {
    t << "item " << i.id << "|" << i.invoice_id << "|" << i.position << "|" << i.description << "|"
      << i.unit << "|" << i.quantity << "|" << i.price << "|" << i.vat_rate << "|" << i.base << "|"
      << i.vat_amount << "|" << i.total;
    t.end();
  }
}

// Sums are written with to_string(), so the transcripts compare the text of a sum as well as its
// value: 10.0 on one engine and 10.00 on the other count as a difference.
void record_reports(Transcript& t, Store& store, const std::string& from, const std::string& to) {
  for (const LedgerRow& r : store.sales_ledger(from, to)) {
    t << "ledger " << r.id << "|" << r.number << "|" << r.issue_date << "|" << r.customer_tax_no
      << "|" << r.subtotal.to_string() << "|" << r.grand_total.to_string();
    // The rates go on the ledger row's own line in the order the store gives them, which makes
    // that order part of the comparison.
    for (const VatBreakdownRow& v : r.by_rate) {
      t << "|" << v.rate << ":" << v.base.to_string() << ":" << v.vat.to_string();
    }
    t.end();
  }
  for (const VatBreakdownRow& v : store.vat_summary(from, to)) {
    t << "vat " << v.rate << ":" << v.base.to_string() << ":" << v.vat.to_string();
    t.end();
  }
}

// Buyers whose names try the search's rules: ASCII letters in either case,
// Cyrillic in either case, the wildcards and the characters SQL quotes.
const char* const CUSTOMERS[] = {
    "Alpha Trade", "ALPHA trade", "алфа маркет", "Алфа Маркет", "a_c ДООЕЛ", "abc",
    "50% попуст",  "back\\slash", "quote'name",  "Ѓорѓи",       "ѓорѓи",     "Ünïcode",
};

// Searches chosen against CUSTOMERS and the numbers in run_script. "a_c" is part of "a_c ДООЕЛ",
// but would also find "abc" if the underscore worked as a wildcard; "a%c" is in no name and would
// find both if the percent sign did. The transcript compares the engines with each other and does
// not itself say which rows are right.
const char* const SEARCHES[] = {
    "",    "_",  "%",  "alpha", "ALPHA", "Alpha Trade", "алфа", "Алфа", "АЛФА",
    "a_c", "0%", "\\", "\\s",   "'",     "/2025",       "2025", "Ѓ",    "ѓ",
    "ü",   "Ü",  "zz", " ",     "%%",    "a%c",         "01",
};

// Runs the whole script on an empty store and returns its transcript. The steps build on each
// other through ids, and the ids themselves are recorded, so a step added or moved changes later
// lines on both engines alike. Nothing that depends on the clock or on chance may be written to
// the transcript.
std::vector<std::string> run_script(Store& store) {
  Transcript t;
  t << "empty " << store.settings().size() << " " << store.list_invoices().size() << " "
    << store.next_number(2025);
  t.end();

  // One call holds company_name twice and the next names "other" alone. The lines after them show
  // which value a repeated key ends with and that the keys left out of a call are treated alike on
  // both engines.
  store.save_settings({{"company_name", "Товел"},
                       {"company_tax_no", ""},
                       {"other", "x"},
                       {"company_name", "Товел ДООЕЛ"}});
  store.save_settings({{"other", "y"}});
  for (const auto& [key, value] : store.settings()) {
    t << "setting " << key << "=" << value;
    t.end();
  }

  // The numbering: after each save, the suggestion of the numbers' years.
  const char* const numbers[] = {"001/2025",  "002/2025",   "010/2025",  "7/2024",
                                 "A-12/2025", "/2025",      " 12 /2025", "5/12/2025",
                                 "-5/2026",   "1_000/2027", "012/2025",  "99/2025x"};
  std::vector<std::int64_t> ids;
  int n = 0;
  for (const char* number : numbers) {
    // n = 0, 1, 2 give the 5th, the 1st and the 12th, and so on in turn. Dates therefore do not
    // rise with the ids, and several invoices share a day, so both the sorting by date and the
    // order within one day show in the listings.
    const std::string date = "2025-03-" + std::string(n % 3 == 0 ? "05" : n % 3 == 1 ? "01" : "12");
    const char* customer = CUSTOMERS[n % std::size(CUSTOMERS)];
    std::vector<ItemValues> items = {item("Услуга " + std::to_string(n % 4))};
    // Invoices with n divisible by four get a second item at rate "5", the other even ones at
    // "18.0". The latter is the same rate as the "18" of the first item in other text, which tries
    // how the reports group by rate.
    if (n % 2 == 0) items.push_back(item("Стока", n % 4 == 0 ? "5" : "18.0", "10.00", "0.50"));
    // A zero rate written with a minus sign, on n = 0, 5 and 10, which the reports must also put
    // in some group, the same one on both engines.
    if (n % 5 == 0) items.push_back(item("Бесплатно", "-0", "3.00", "0.00"));
    ids.push_back(store.save_invoice(fields(number, customer, date), items));
    // The suggestions for four years are recorded after each save, so the transcript shows which
    // of the odd numbers moved which year's series and at what step.
    t << "saved " << ids.back() << " next " << store.next_number(2025) << " "
      << store.next_number(2024) << " " << store.next_number(2026) << " "
      << store.next_number(2027);
    t.end();
    ++n;
  }
  // Two more invoices, n = 12 and 13, take the first two customers again, so that a buyer has more
  // than one invoice. Only the one with n = 12 is dated in April, outside the March reports below.
  for (; n < static_cast<int>(std::size(CUSTOMERS)) + 2; ++n) {
    ids.push_back(store.save_invoice(
        fields("Б-" + std::to_string(n) + "/2025", CUSTOMERS[n % std::size(CUSTOMERS)],
               n % 2 == 0 ? "2025-04-30" : "2025-03-05"),
        {item("Услуга " + std::to_string(n % 3))}));
  }
  // The highest number counted for 2025 is 12, from "012/2025". "Б-13/2025" does not count, or the
  // answer would be 014, and neither does "99/2025x", which does not end in the year.
  EXPECT_EQ(store.next_number(2025), "013/2025");
  // The one number of 2026 is "-5/2026", read as minus five; plus one is minus four, padded to
  // three characters with the sign among them.
  EXPECT_EQ(store.next_number(2026), "-04/2026");

  // "002/2025" is the number of ids[1]. The count written after it shows whether the refused save
  // left a row behind.
  t << "duplicate "
    << outcome([&] { store.save_invoice(fields("002/2025", "Друг"), {item("x")}); });
  t.end();
  t << "after duplicate " << store.list_invoices().size();
  t.end();

  // Corrections: new items at positions 1..n, a number of another invoice,
  // an invoice that is gone.
  store.update_invoice(ids[1], fields("002/2025", "Alpha Trade", "2025-03-05", "59.00"),
                       {item("Ново А", "5", "20.00", "1.00"), item("Ново Б")});
  // "001/2025" belongs to ids[0], so ids[2] can't take it. The listings recorded later show ids[2]
  // as the refused correction left it, with its old number and items.
  t << "renumber "
    << outcome([&] { store.update_invoice(ids[2], fields("001/2025", "X"), {item("y")}); });
  t.end();
  t << "update missing "
    << outcome([&] { store.update_invoice(999999, fields("999/2025", "X"), {item("y")}); });
  t.end();
  // In SQL an update that finds no row is not an error. With items to store, the reference from
  // item to invoice can still fail; with none, the store has to notice by itself that the invoice
  // is gone.
  t << "update missing without items "
    << outcome([&] { store.update_invoice(999999, fields("999/2025", "X"),
                                            std::vector<ItemValues>{}); });
  t.end();

  // Payments, one of them in a form the program never writes.
  store.add_payment(ids[0], "2025-03-10", "100.00", "прв дел");
  // Together with the 100.00 before it this makes up the whole 118.00, but it is dated after
  // 2025-03-15, so ids[0] counts as paid in full on one of the two days in record_lists and not on
  // the other.
  store.add_payment(ids[0], "2025-04-01", "18.00", "");
  // Three decimals, finer than the sums on the invoices, so a store that rounded amounts on saving
  // or adding would show it.
  store.add_payment(ids[1], "2025-03-10", "10.005", "");
  const std::int64_t dropped = store.add_payment(ids[2], "2025-03-11", "5.00", "");
  store.add_payment(ids[3], "2025-03-11", "пет", "");
  store.add_payment(ids[4], "2025-03-11", "200.00", "повеќе");
  // Deleted twice on purpose. The second call finds nothing and must pass quietly, since it is not
  // wrapped in outcome() and an exception would end the script.
  store.delete_payment(dropped);
  store.delete_payment(dropped);
  t << "payment for missing "
    << outcome([&] { store.add_payment(999999, "2025-03-10", "1.00", ""); });
  t.end();
  // The id tells whether the refused payment used one up. A PostgreSQL sequence does not take back
  // a value drawn by a failed insert, while a rolled back insert in SQLite leaves no gap, so the
  // engines agree only if the refusal comes before an id is drawn.
  t << "payment after refused " << store.add_payment(ids[2], "2025-03-12", "1.00", "");
  t.end();
  // The last id belongs to no invoice and has no payments; asking for them must not throw.
  for (const std::int64_t id : {ids[0], ids[1], ids[2], std::int64_t{999999}}) {
    for (const PaymentRow& p : store.payments(id)) {
      t << "payment " << p.id << "|" << p.invoice_id << "|" << p.paid_on << "|" << p.amount << "|"
        << p.note;
      t.end();
    }
  }

  // The two periods share 2025-03-11, as the end of one and the start of the other. The payments
  // of that day therefore show whether both ends of a period are included.
  for (const auto& [from, to] :
       {std::pair{"2025-03-10", "2025-03-11"}, std::pair{"2025-03-11", "2025-12-31"}}) {
    for (const PaymentRow& p : store.list_payments(from, to)) {
      t << "received " << from << ".." << to << " " << p.id << "|" << p.invoice_id << "|"
        << p.paid_on << "|" << p.amount << "|" << p.note;
      t.end();
    }
  }
  for (const char* search : SEARCHES) record_lists(t, store, search);

  // The e-Faktura answers: one per invoice, one invoice per EUID, and an
  // invoice with one stays.
  const EfakturaRecord sent{ids[1], "019b8d43-7840-7433-b358-08891b53605c", "https://efakturatest.ujp.gov.mk/euid/1",
                            "2025-03-10T08:26:07.846Z", "01", "Испратена (Нова)", "2025-03-10T09:00:00"};
  // Not wrapped in outcome(), so it has to succeed; the refusals that follow are all measured
  // against this record.
  store.save_efaktura_record(sent);
  t << "efaktura again " << outcome([&] { store.save_efaktura_record(sent); });
  t.end();
  // Differs from the stored record in the invoice alone, so what is tried here is the EUID and not
  // the invoice's own record.
  EfakturaRecord same_euid = sent;
  same_euid.invoice_id = ids[3];
  t << "efaktura same euid " << outcome([&] { store.save_efaktura_record(same_euid); });
  t.end();
  EfakturaRecord missing = sent;
  missing.invoice_id = 999999;
  // A new EUID, so that the outcome comes from the missing invoice and not from an EUID that is
  // already taken.
  missing.euid = "019b8d43-7840-7433-b358-000000000000";
  t << "efaktura missing invoice " << outcome([&] { store.save_efaktura_record(missing); });
  t.end();
  store.update_efaktura_status(ids[1], "03", "Прифатена", "2025-03-11T10:00:00");
  // A status for an invoice that does not exist must pass without an exception. The records listed
  // below show that it did not create one.
  store.update_efaktura_status(999999, "03", "Прифатена", "2025-03-11T10:00:00");
  t << "delete sent " << outcome([&] { store.delete_invoice(ids[1]); });
  t.end();
  for (const auto& [id, r] : store.efaktura_records()) {
    t << "efaktura " << id << "|" << r.euid << "|" << r.qr_link << "|" << r.received_at << "|" << r.status_code
      << "|" << r.status_name << "|" << r.status_checked_at;
    t.end();
  }
  // ids[3] was the invoice in the attempt with a used EUID, so this also shows whether that
  // attempt left anything behind.
  t << "efaktura of unsent " << store.efaktura_record(ids[3]).has_value();
  t.end();
  // What an invoice keeps of its issue: kept through a correction unless
  // replaced, gone with the invoice; logos once by fingerprint, byte for byte.
  CompanyDetails seller;
  seller.name = "Товел ДООЕЛ";
  seller.place = "Скопје";
  // The first account is left blank and the second filled, so a store that closed the gap would
  // give it back in the wrong place.
  seller.accounts[1] = {"300000000012345", "Банка"};
  seller.vat_payer = false;
  // The length is given because the bytes hold a zero: a string made from the bare literal would
  // stop there, after four bytes of the seven. The zero and the byte 0xff try whether the logo
  // passes through the store as bytes and not as text.
  seller.logo = store.save_logo(std::string("\x89PNG\0\xff\x01", 7));
  // Saving the same bytes again gives the second fingerprint on the line, to be compared with the
  // first. The unknown fingerprint at the end must be answered with no value and not with an
  // error.
  t << "logo " << seller.logo << " " << store.save_logo(std::string("\x89PNG\0\xff\x01", 7)) << " "
    << store.logo(seller.logo).value_or("none").size() << " "
    << (store.logo(seller.logo) == std::string("\x89PNG\0\xff\x01", 7)) << " "
    << store.logo("0000").has_value();
  t.end();
  const std::int64_t issued = store.save_invoice(fields("200/2025", "Извоз"), {item("Извоз")},
                                                 IssueDetails{"2025-03-01", "DDV-7-I"}, seller);
  // Writes what the store keeps of an invoice's issue. The seller is optional, and his fields are
  // added to the line only when there is one, which the 0 or 1 before them announces.
  const auto record_issue = [&](std::int64_t id) {
    const IssueRecord r = store.issue_record(id);
    t << "issue " << id << "|" << r.details.supply_date << "|" << r.details.exemption_code << "|"
      << r.seller.has_value();
    if (r.seller) {
      t << "|" << r.seller->name << "|" << r.seller->place << "|" << r.seller->accounts[1].account
        << "|" << r.seller->accounts[1].bank << "|" << r.seller->vat_payer << "|" << r.seller->logo;
    }
    t.end();
  };
  // Three readings of one invoice: as saved, after a correction without a seller, and after one
  // with a changed seller. Both corrections pass blank details, so the lines also show what
  // becomes of the supply date and the exemption code apart from the seller.
  record_issue(issued);
  store.update_invoice(issued, fields("200/2025", "Извоз"), {item("Извоз")}, IssueDetails{},
                       nullptr);
  record_issue(issued);
  seller.name = "Товел ДООЕЛ Скопје";
  store.update_invoice(issued, fields("200/2025", "Извоз"), {item("Извоз")}, IssueDetails{},
                       &seller);
  record_issue(issued);
  // ids[1] was saved and corrected without details or seller, so this is the record of an invoice
  // that has none.
  record_issue(ids[1]);
  t << "issue of missing " << outcome([&] {
    store.update_invoice(999999, fields("999/2025", "X"), {item("y")}, IssueDetails{}, &seller);
  });
  t.end();
  // The record is read again after the delete, which must give an empty answer and not throw.
  store.delete_invoice(issued);
  record_issue(issued);
  // The listings are recorded once more with rounding off, because whether an invoice is unpaid
  // can depend on it. The setting is turned on again afterwards so that the rest of the script
  // runs with it.
  store.save_settings({{std::string(ROUND_PAYABLE_KEY), "0"}});
  t << "rounding " << store.list_invoices_with_payments("", true).round_payable;
  t.end();
  record_lists(t, store, "");
  store.save_settings({{std::string(ROUND_PAYABLE_KEY), "1"}});

  // Deleting: items and payments go with the invoice; ids never come back.
  store.delete_invoice(ids[0]);
  // As with payments, deleting an invoice that is already gone must pass quietly.
  store.delete_invoice(ids[0]);
  // The invoice with the highest id still present, since the later one with number 200/2025 was
  // deleted above. This is the case in which an id can come back: SQLite gives a plain row id as
  // the highest one present plus one, which here would be ids.back() again and turn the comparison
  // below into 0.
  store.delete_invoice(ids.back());
  const std::int64_t after = store.save_invoice(fields("100/2025", "Нов"), {item("Последна")});
  t << "after delete " << after << " " << (after > ids.back());
  t.end();
  // Three cases side by side: an invoice that was deleted, one whose delete was tried while it had
  // an e-Faktura record, and the newest one.
  record_invoice(t, store, ids[0]);
  record_invoice(t, store, ids[1]);
  record_invoice(t, store, after);
  t << "payments of deleted " << store.payments(ids[0]).size();
  t.end();

  // Read after the deletes and corrections, because they change who is known. ids[1] was renamed
  // and ids.back() deleted, so no invoice bears the name "ALPHA trade" any more.
  for (const KnownBuyer& b : store.known_buyers()) {
    t << "buyer " << b.name << "|" << b.address << "|" << b.tax_no << "|" << b.last_invoice_id;
    t.end();
  }
  for (const KnownItem& i : store.known_items()) {
    t << "known " << i.description << "|" << i.unit << "|" << i.price << "|" << i.vat_rate << "|"
      << i.last_invoice_id;
    t.end();
  }

  // A month, a single day with the same date at both ends, a whole year, and a year without an
  // invoice. The number "-5/2026" is on an invoice dated in March 2025, so the last call shows
  // whether a period goes by the issue date or by the number.
  record_reports(t, store, "2025-03-01", "2025-03-31");
  record_reports(t, store, "2025-03-05", "2025-03-05");
  record_reports(t, store, "2025-01-01", "2025-12-31");
  record_reports(t, store, "2026-01-01", "2026-12-31");
  record_lists(t, store, "");
  return t.lines();
}

TEST(StoreEngines, OneScriptGivesTheSameResultsRowForRowOnBothEngines) {
  std::vector<std::string> file, server;
  {
    // Each store has its own block, so the file store is closed and its directory removed before
    // the server's database is made.
    FreshStore store(Engine::file);
    file = run_script(*store);
  }
  {
    FreshStore store(Engine::server);
    server = run_script(*store);
  }
  // Two empty transcripts would be equal too, so the comparison counts only when the script has
  // really recorded something.
  ASSERT_GT(file.size(), 200u);
  // Goes to the end of the longer transcript, with a placeholder for the shorter, so that extra
  // lines fail as well. It stops at the first difference, because one missing line shifts all that
  // follow and would bury the cause.
  for (std::size_t i = 0; i < std::max(file.size(), server.size()); ++i) {
    const std::string f = i < file.size() ? file[i] : "(nothing)";
    const std::string s = i < server.size() ? server[i] : "(nothing)";
    ASSERT_EQ(f, s) << "line " << i;
  }
}

// ---------------------------------------------------------------------------
// Sharing one book: the behaviours each engine shows to a second handle, as
// a second copy of the program or a second PC has.

class SharedBook : public ::testing::TestWithParam<Engine> {
 protected:
  // GoogleTest builds the fixture anew for each test, so each starts with an empty book on its
  // engine. Handles that a test opens with second() are local to its body and close before this
  // one.
  FreshStore store_{GetParam()};
};

// The book must let one of the two saves through and give the other an integrity failure,
// whichever is first. Ten rounds with a new number each give the two threads more chances to meet.
TEST_P(SharedBook, TwoSavesOfOneNumberAtTheSameMomentStoreOneAndRefuseTheOther) {
  const std::unique_ptr<Store> other = store_.second();
  for (int round = 0; round < 10; ++round) {
    const std::string number = std::to_string(round) + "/2025";
    std::promise<void> go;
    // The gate both threads wait at. A shared future lets more than one thread wait for the same
    // promise, so one set_value() releases both and brings the saves close together.
    std::shared_future<void> start = go.get_future().share();
    const auto save = [&](Store& store) {
      start.wait();
      // The outcome is turned into text inside the thread, so a refused save arrives as a result
      // and not as an exception out of get().
      return outcome([&] {
        store.save_invoice(fields(number, "Купувач"), {item("a"), item("b")});
      });
    };
    // The launch policy is needed: without it the library may put the work off until get(), and
    // the two saves would run one after the other. Each thread has its own handle, passed by
    // std::ref because async would otherwise copy it.
    auto first = std::async(std::launch::async, save, std::ref(*store_));
    auto second = std::async(std::launch::async, save, std::ref(*other));
    go.set_value();
    // Which handle wins is not settled, so the results are sorted before comparing; "integrity"
    // comes before "ok".
    std::vector<std::string> results = {first.get(), second.get()};
    std::sort(results.begin(), results.end());
    EXPECT_EQ(results, (std::vector<std::string>{"integrity", "ok"})) << number;
  }
  const std::vector<InvoiceRow> rows = store_->list_invoices();
  ASSERT_EQ(rows.size(), 10u);
  // Two items on each invoice show that the winner was stored whole and that no item of the
  // refused save was added to it.
  for (const InvoiceRow& row : rows) EXPECT_EQ(store_->invoice(row.id).second.size(), 2u);
  // The rounds stored 0/2025 to 9/2025, so the highest is 9 and the next is 010, seen also by the
  // handle that may have lost.
  EXPECT_EQ(other->next_number(2025), "010/2025");
}

// The first handle still holds the id of an invoice that the second has deleted. Its correction
// must not bring the invoice back, and its payment must not be left hanging on nothing; both come
// back as integrity failures.
TEST_P(SharedBook, ACorrectionOrPaymentOfAnInvoiceTheOtherDeletedIsRefusedAndStoresNothing) {
  const std::unique_ptr<Store> other = store_.second();
  const std::int64_t id = store_->save_invoice(fields("001/2025", "Купувач"), {item("a")});
  EXPECT_TRUE(other->has_invoice(id));
  EXPECT_FALSE(other->has_invoice(id + 1));
  other->delete_invoice(id);
  EXPECT_FALSE(store_->has_invoice(id));
  EXPECT_EQ(outcome([&] { store_->update_invoice(id, fields("001/2025", "К"), {item("b")}); }),
            "integrity");
  EXPECT_EQ(outcome([&] { store_->add_payment(id, "2025-03-10", "1.00", ""); }), "integrity");
  EXPECT_TRUE(other->list_invoices().empty());
  // The row and the items are read separately, since a correction that stored its item before
  // failing would leave that item without an invoice.
  EXPECT_FALSE(store_->invoice(id).first.has_value());
  EXPECT_TRUE(store_->invoice(id).second.empty());
}

TEST_P(SharedBook, WhatOneHandleSavesTheOtherReadsAtItsNextOperation) {
  const std::unique_ptr<Store> other = store_.second();
  // Asked before anything is saved, so the second handle has already read the book once. A handle
  // that kept its first answer would give 001 again below.
  EXPECT_EQ(other->next_number(2025), "001/2025");
  const std::int64_t id = store_->save_invoice(fields("001/2025", "Купувач"), {item("a")});
  store_->save_settings({{"company_name", "Товел"}});
  EXPECT_EQ(other->next_number(2025), "002/2025");
  EXPECT_EQ(other->settings().at("company_name"), "Товел");
  other->add_payment(id, "2025-03-10", "118.00", "");
  // The payment made through the second handle covers the whole 118.00, so the first handle must
  // no longer find the invoice among the unpaid.
  EXPECT_TRUE(store_->list_invoices_with_payments("", true).rows.empty());
}

// A batch of PDFs reads its pages through a reader kept for the whole
// batch; it must read what is stored now and never keep a writer waiting.
TEST_P(SharedBook, APageReaderReadsWhatIsStoredAndKeepsNoWriterWaiting) {
  CompanyDetails seller{"Товел ДООЕЛ", "Скопје", "4030000000000", ""};
  seller.logo = store_->save_logo("\x89PNG not really a picture");
  const std::int64_t invoice = store_->save_invoice(fields("001/2025", "Купувач"), {item("a")});
  // The note's sums are negative and are set by hand, because fields() fills in the positive ones
  // of an invoice. They agree with the single item below, −2 × 50.00 = −100.00 with −18.00 VAT.
  InvoiceFields note_fields = fields("КО-001/2025", "Купувач", "2025-03-06", "-118.00");
  note_fields.kind = DocumentKind::credit_note;
  note_fields.refers_to = invoice;
  note_fields.reason_code = "C03";
  note_fields.reason = "Вратена стока";
  note_fields.subtotal = "-100.00";
  note_fields.vat_total = "-18.00";
  const ItemValues returned{"a", "пар.", "-2", "50.00", "18", "-100.00", "-18.00", "-118.00"};
  const std::int64_t note =
      store_->save_invoice(note_fields, {returned}, {"2025-03-04", ""}, seller);
  // Made before the invoice 002/2025 exists and before it is changed. The checks at the end rely
  // on that: they show that the reader gives the present state and not that of the moment it was
  // opened.
  const std::unique_ptr<PageReader> reader = store_->page_reader();

  // The page must agree with what the store itself gives for the same id, for an invoice saved
  // without a seller and for a note saved with one.
  for (const std::int64_t id : {invoice, note}) {
    const std::optional<PageRecord> page = reader->page(id);
    ASSERT_TRUE(page);
    const auto [row, items] = store_->invoice(id);
    EXPECT_EQ(page->invoice.number, row->number);
    EXPECT_EQ(page->invoice.reference_number, row->reference_number);
    ASSERT_EQ(page->items.size(), items.size());
    EXPECT_EQ(page->items[0].base, items[0].base);
    const IssueRecord issue = store_->issue_record(id);
    EXPECT_EQ(page->issue.details, issue.details);
    EXPECT_EQ(page->issue.seller, issue.seller);
  }
  EXPECT_EQ(reader->page(note)->invoice.reference_number, "001/2025");
  EXPECT_EQ(reader->page(note)->invoice.reference_kind, DocumentKind::invoice);
  EXPECT_EQ(reader->page(note)->issue.seller->name, "Товел ДООЕЛ");
  // An id that was not given out has no page, which is an empty answer and not an exception.
  EXPECT_FALSE(reader->page(note + 100));
  EXPECT_EQ(reader->logo(seller.logo), "\x89PNG not really a picture");
  EXPECT_FALSE(reader->logo("0000"));

  const std::int64_t open = store_->save_invoice(fields("002/2025", "Купувач"), {item("a")});
  // The reader has just read this invoice when the other handle changes it. Had it left its read
  // open, the write could be kept waiting or the next page could still show the old buyer; the
  // outcome "ok" and the new name rule out both.
  ASSERT_TRUE(reader->page(open));
  const std::unique_ptr<Store> other = store_.second();
  EXPECT_EQ(outcome([&] { other->update_invoice(open, fields("002/2025", "Друг"), {item("b")}); }),
            "ok");
  EXPECT_EQ(reader->page(open)->invoice.customer_name, "Друг");
  EXPECT_EQ(reader->page(open)->items[0].description, "b");
}

// Runs each test of the suite once for each engine, under names that end in /File and /Server.
// TEST_P alone only defines a test; it is this line that gives it parameters to run with.
INSTANTIATE_TEST_SUITE_P(Engines, SharedBook, ::testing::Values(Engine::file, Engine::server),
                         engine_name);

// ---------------------------------------------------------------------------
// Kinds of document: credit and debit notes, cancellations and pro-formas,
// with the rules each engine applies in its write transaction.

class KindsOfDocument : public ::testing::TestWithParam<Engine> {
 protected:
  // A document of `kind` with `items`, its sums added from them.
  InvoiceFields document(DocumentKind kind, std::string number, const std::vector<ItemValues>& items,
                         std::optional<std::int64_t> refers_to = std::nullopt,
                         std::string issue_date = "2026-03-05") {
    // A Decimal starts at zero, so a document without items gets zero sums. Adding up the stored
    // texts keeps the totals in step with the items, which matters here because the store checks
    // amounts before it accepts a document.
    Decimal subtotal, vat, total;
    for (const ItemValues& i : items) {
      subtotal += parse_decimal(i.base);
      vat += parse_decimal(i.vat_amount);
      total += parse_decimal(i.total);
    }
    InvoiceFields f = fields(std::move(number), "Купувач", std::move(issue_date));
    f.subtotal = subtotal.to_string();
    f.vat_total = vat.to_string();
    f.grand_total = total.to_string();
    f.kind = kind;
    f.refers_to = refers_to;
    // A reason is filled in only for the kinds for which refers_to_invoice() is true. An invoice
    // that refers to another document gets none, so a test that wants a correction sets
    // reason_code itself.
    if (refers_to_invoice(kind)) {
      f.reason_code = kind == DocumentKind::storno ? "S-3" : "C03";
      f.reason = "Вратена стока";
    }
    return f;
  }

  // The items go in twice, once for the document's sums and once to be stored, and so the two
  // can't disagree.
  std::int64_t save(DocumentKind kind, std::string number, const std::vector<ItemValues>& items,
                    std::optional<std::int64_t> refers_to = std::nullopt,
                    std::string issue_date = "2026-03-05") {
    return store_->save_invoice(document(kind, std::move(number), items, refers_to,
                                         std::move(issue_date)),
                                items);
  }

  // The text of the RefusedChange that `operation` throws; empty when it throws none.
  template <class Operation>
  static std::string refusal(Operation&& operation) {
    // Only a RefusedChange is taken as a refusal. Another failure, such as a number already in
    // use, leaves through here and fails the test, so it can't pass for the rule being tested. An
    // empty result means that the operation went through.
    try {
      operation();
    } catch (const RefusedChange& e) {
      return e.what();
    }
    return {};
  }

  FreshStore store_{GetParam()};
};

ItemValues priced(std::string description, std::string quantity, std::string price,
                  std::string rate) {
  return item_values(make_item(description, "пар.", quantity, price, rate));
}

// Turns the quantity and the sums round and leaves the price as it is, so 1 × 50.00 becomes −1 ×
// 50.00. Applied to items already credited it gives the positive ones back, which is how a note is
// cancelled further down.
std::vector<ItemValues> credited(const std::vector<ItemValues>& items) {
  std::vector<ItemValues> out;
  for (const ItemValues& i : items) out.push_back(negated(i));
  return out;
}

TEST_P(KindsOfDocument, EachSeriesCountsItsOwnPrefixAndYear) {
  const ItemValues a = priced("a", "1", "10", "18");
  const std::int64_t invoice = save(DocumentKind::invoice, "005/2026", {a});
  save(DocumentKind::debit_note, "КЗ-001/2026", {a}, invoice);
  save(DocumentKind::credit_note, "КО-003/2026", credited({a}), invoice);
  // Numbered and dated in 2025, so that the credit notes have two years in use; its 10 must not
  // raise the series of 2026, which stands at 3.
  save(DocumentKind::credit_note, "КО-010/2025", credited({a}), invoice, "2025-12-31");
  save(DocumentKind::proforma, "ПФ-7/2026", {a});
  // A cancellation shares the series of the invoices, so both are offered 006. "ПФ-7/2026" is read
  // as the number 7 and followed by 008 with its zeros. A year in which a series has no number yet
  // begins at 001.
  const struct {
    DocumentKind kind;
    int year;
    const char* expected;
  } cases[] = {
      {DocumentKind::invoice, 2026, "006/2026"},   {DocumentKind::storno, 2026, "006/2026"},
      {DocumentKind::credit_note, 2026, "КО-004/2026"}, {DocumentKind::credit_note, 2025, "КО-011/2025"},
      {DocumentKind::credit_note, 2027, "КО-001/2027"}, {DocumentKind::debit_note, 2026, "КЗ-002/2026"},
      {DocumentKind::proforma, 2026, "ПФ-008/2026"},   {DocumentKind::invoice, 2027, "001/2027"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(store_->next_number(c.kind, c.year), c.expected) << kind_name(c.kind) << " " << c.year;
  }
  EXPECT_EQ(store_->next_number(2026), "006/2026") << "the invoice series ignores the prefixed ones";
}

TEST_P(KindsOfDocument, KindReferenceAndReasonReadBackEverywhere) {
  const ItemValues a = priced("Услуга", "2", "50", "18");
  const std::int64_t invoice = save(DocumentKind::invoice, "005/2026", {a});
  const std::int64_t note = save(DocumentKind::credit_note, "КО-001/2026",
                                 credited({priced("Услуга", "1", "50", "18")}), invoice);
  // The number, date and kind of the invoice referred to are not passed when the note is saved.
  // They are found through refers_to when the note is read.
  const auto [row, items] = store_->invoice(note);
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->kind, DocumentKind::credit_note);
  EXPECT_EQ(row->refers_to, invoice);
  EXPECT_EQ(row->reason_code, "C03");
  EXPECT_EQ(row->reason, "Вратена стока");
  EXPECT_EQ(row->reference_number, "005/2026");
  EXPECT_EQ(row->reference_date, "2026-03-05");
  EXPECT_EQ(row->reference_kind, DocumentKind::invoice);
  // One piece at 50.00 with 18 % VAT is 59.00, negative on a credit note.
  EXPECT_EQ(row->grand_total, "-59.00");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].quantity, "-1");
  EXPECT_EQ(items[0].price, "50.00");
  EXPECT_EQ(store_->invoice(invoice).first->kind, DocumentKind::invoice);
  EXPECT_FALSE(store_->invoice(invoice).first->refers_to.has_value());

  const InvoiceList list = store_->list_invoices_with_payments();
  ASSERT_EQ(list.rows.size(), 2u);
  // Both documents have the same date, and the list puts the later one first. The ledger below
  // runs the other way, with the invoice at index 0 and the note at 1.
  EXPECT_EQ(list.rows[0].kind, DocumentKind::credit_note);
  EXPECT_EQ(list.rows[0].refers_to, invoice);
  EXPECT_EQ(list.rows[1].kind, DocumentKind::invoice);
  EXPECT_EQ(store_->list_invoice_summaries()[0].kind, DocumentKind::credit_note);
  const std::vector<InvoiceRow> notes = store_->referring_documents(invoice);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].number, "КО-001/2026");
  const std::vector<LedgerRow> ledger = store_->sales_ledger("2026-01-01", "2026-12-31");
  ASSERT_EQ(ledger.size(), 2u);
  EXPECT_EQ(ledger[1].kind, DocumentKind::credit_note);
  EXPECT_EQ(ledger[1].reference, "005/2026");
  // The reference is empty text for a document that refers to none, not an absent value.
  EXPECT_EQ(ledger[0].reference, "");
  // A cancellation of the note names the note, and the page says what it takes back.
  const std::int64_t voided =
      save(DocumentKind::storno, "006/2026", {priced("Услуга", "1", "50", "18")}, note);
  const std::optional<InvoiceRow> storno = store_->invoice(voided).first;
  ASSERT_TRUE(storno.has_value());
  EXPECT_EQ(storno->reference_number, "КО-001/2026");
  EXPECT_EQ(storno->reference_kind, DocumentKind::credit_note);
}

TEST_P(KindsOfDocument, ACreditNoteNeverTakesMoreThanTheInvoiceAndItsNotesLeave) {
  // 100.00 at 18 % and 200.00 at 10 %.
  const std::vector<ItemValues> sold = {priced("a", "2", "50", "18"), priced("b", "1", "200", "10")};
  const std::int64_t invoice = save(DocumentKind::invoice, "005/2026", sold);
  // Tries one credit note of a single item and returns the refusal, or empty text when the note
  // was stored. A stored note lowers what the following calls may take, so the order of the calls
  // below is part of the test.
  const auto credit = [&](const char* number, const char* amount, const char* rate) {
    return refusal([&] {
      save(DocumentKind::credit_note, number, credited({priced("Попуст", "1", amount, rate)}),
           invoice);
    });
  };
  // Takes 60.00 of the 100.00 at 18 %, which leaves 40.00. The next try is for a hundredth more,
  // and its refusal has to name the 40.00 that is left. The 200.00 at 10 % do not help, because
  // each rate is counted by itself.
  EXPECT_EQ(credit("КО-001/2026", "60", "18"), "");
  const std::string beyond = credit("КО-002/2026", "40.01", "18");
  EXPECT_NE(beyond.find("40.00 ден. основица"), std::string::npos) << beyond;
  EXPECT_NE(credit("КО-002/2026", "1", "5"), "") << "a rate the invoice does not have";
  // The number КО-002/2026 was refused twice and is still free, so a refused note does not use up
  // its number.
  EXPECT_EQ(credit("КО-002/2026", "40", "18"), "") << "exactly what is left";
  EXPECT_NE(credit("КО-003/2026", "0.01", "18"), "");
  // A debit note adds what a later credit note may take back.
  save(DocumentKind::debit_note, "КЗ-001/2026", {priced("Доплата", "1", "10", "18")}, invoice);
  // The 18 % part had nothing left; the debit note's 10.00 can now be credited, and exactly that
  // much.
  EXPECT_EQ(credit("КО-003/2026", "10", "18"), "");
  EXPECT_EQ(credit("КО-004/2026", "200", "10"), "");
  // A credit note with a positive amount, and one referring to nothing.
  EXPECT_NE(refusal([&] {
              save(DocumentKind::credit_note, "КО-005/2026", {priced("x", "1", "1", "10")}, invoice);
            }),
            "");
  EXPECT_NE(refusal([&] { save(DocumentKind::credit_note, "КО-005/2026", {}); }), "");
  // Stored are КО-001 to КО-004 and the debit note КЗ-001. The refused attempts must not add to
  // these five.
  EXPECT_EQ(store_->referring_documents(invoice).size(), 5u) << "a refused note was stored";

  // A correction of a note is checked without its own earlier version.
  const std::int64_t first = store_->referring_documents(invoice)[0].id;
  // At 18 % the invoice and its debit note come to 110.00, and the other two credit notes take
  // 40.00 and 10.00. That leaves 60.00 for this one, so 60.01 is refused; with its own earlier
  // 60.00 still counted, even the 50.00 below would not fit.
  const std::vector<ItemValues> more = credited({priced("Попуст", "1", "60.01", "18")});
  EXPECT_NE(refusal([&] {
              store_->update_invoice(first, document(DocumentKind::credit_note, "КО-001/2026",
                                                     more, invoice), more);
            }),
            "");
  const std::vector<ItemValues> less = credited({priced("Попуст", "1", "50", "18")});
  store_->update_invoice(first, document(DocumentKind::credit_note, "КО-001/2026", less, invoice),
                         less);
  // The corrected note is 50.00 and 9.00 VAT. The refused correction before it left nothing
  // behind.
  EXPECT_EQ(store_->invoice(first).first->grand_total, "-59.00");
}

TEST_P(KindsOfDocument, ACancellationEndsTheInvoiceForPaymentsNotesAndCorrections) {
  const std::vector<ItemValues> sold = {priced("a", "2", "50", "18"), priced("b", "1", "200", "5")};
  // An invoice with a note can't be cancelled, deleted or corrected. Each of the three refusals
  // must name the note by number, so that the user knows which document stands in the way.
  const std::int64_t noted = save(DocumentKind::invoice, "005/2026", sold);
  save(DocumentKind::debit_note, "КЗ-001/2026", {priced("c", "1", "1", "18")}, noted);
  const std::string with_note = refusal(
      [&] { save(DocumentKind::storno, "006/2026", credited(sold), noted); });
  EXPECT_NE(with_note.find("КЗ-001/2026"), std::string::npos) << with_note;
  const std::string deleting = refusal([&] { store_->delete_invoice(noted); });
  EXPECT_NE(deleting.find("Книжно задолжение КЗ-001/2026"), std::string::npos) << deleting;
  const std::string correcting = refusal(
      [&] { store_->update_invoice(noted, document(DocumentKind::invoice, "005/2026", sold), sold); });
  EXPECT_NE(correcting.find("КЗ-001/2026"), std::string::npos) << correcting;

  const std::int64_t invoice = save(DocumentKind::invoice, "007/2026", sold);
  // Only one of the two items is taken back, 118.00 of 328.00, and a cancellation of part of an
  // invoice is refused.
  EXPECT_NE(refusal([&] { save(DocumentKind::storno, "008/2026", credited({sold[0]}), invoice); }),
            "")
      << "a cancellation takes the whole invoice back";
  const std::int64_t storno = save(DocumentKind::storno, "008/2026", credited(sold), invoice);
  // 100.00 with 18 % is 118.00 and 200.00 with 5 % is 210.00, together 328.00, here with the sign
  // turned.
  EXPECT_EQ(store_->invoice(storno).first->grand_total, "-328.00");
  // From here on the invoice is closed: payments on it or on its cancellation, a credit note, a
  // second cancellation, a correction and a delete are each refused. The last two checks show that
  // none of the attempts changed the invoice.
  EXPECT_NE(refusal([&] { store_->add_payment(invoice, "2026-03-10", "1.00", ""); }), "");
  EXPECT_NE(refusal([&] { store_->add_payment(storno, "2026-03-10", "1.00", ""); }), "");
  EXPECT_NE(refusal([&] {
              save(DocumentKind::credit_note, "КО-001/2026", credited({sold[0]}), invoice);
            }),
            "");
  EXPECT_NE(refusal([&] { save(DocumentKind::storno, "009/2026", credited(sold), invoice); }), "");
  EXPECT_NE(refusal([&] {
              store_->update_invoice(invoice, document(DocumentKind::invoice, "007/2026", sold),
                                     sold);
            }),
            "");
  EXPECT_NE(refusal([&] { store_->delete_invoice(invoice); }), "");
  EXPECT_TRUE(store_->payments(invoice).empty());
  EXPECT_EQ(store_->invoice(invoice).first->grand_total, "328.00");
}

TEST_P(KindsOfDocument, AProformaOwesNothingAndBecomesOneInvoice) {
  const std::vector<ItemValues> offered = {priced("a", "3", "10", "18")};
  const std::int64_t proforma = save(DocumentKind::proforma, "ПФ-001/2026", offered);
  EXPECT_NE(refusal([&] { store_->add_payment(proforma, "2026-03-10", "1.00", ""); }), "");
  // A credit note needs a document that is owed, and a pro-forma is not.
  EXPECT_NE(refusal([&] { save(DocumentKind::credit_note, "КО-001/2026", credited(offered), proforma); }),
            "");
  // The same reference field that ties a note to its invoice ties the invoice to its pro-forma. A
  // second invoice from the same pro-forma is refused, which keeps one offer from being invoiced
  // twice.
  const std::int64_t invoice = save(DocumentKind::invoice, "001/2026", offered, proforma);
  EXPECT_NE(refusal([&] { save(DocumentKind::invoice, "002/2026", offered, proforma); }), "");
  const std::vector<InvoiceRow> issued = store_->referring_documents(proforma);
  ASSERT_EQ(issued.size(), 1u);
  EXPECT_EQ(issued[0].id, invoice);
  EXPECT_EQ(issued[0].number, "001/2026");
  // Accepted on the invoice for the full amount, 30.00 + 5.40, although the pro-forma with the
  // same items refused a payment.
  store_->add_payment(invoice, "2026-03-10", "35.40", "");
  // The pro-forma may go; the invoice issued from it stays.
  store_->delete_invoice(proforma);
  EXPECT_TRUE(store_->invoice(invoice).first.has_value());
}

// The reports add every tax document by plain addition: each sum equals the
// sum of the stored items of the invoices, notes and cancellations, pro-formas left out.
TEST_P(KindsOfDocument, EveryReportSumEqualsTheSumOfTheItemsOfTheTaxDocuments) {
  std::vector<std::pair<DocumentKind, std::vector<ItemValues>>> saved;
  // Saves a document and remembers its items, from which the expected sums are added up below. The
  // pro-forma goes through save() directly, so it is in the book but not in the expectation.
  const auto keep = [&](DocumentKind kind, std::string number, std::vector<ItemValues> items,
                        std::optional<std::int64_t> refers_to = std::nullopt) {
    saved.emplace_back(kind, items);
    return save(kind, std::move(number), items, refers_to);
  };
  // Quantities and prices whose products need rounding: 3 × 33.33 = 99.99, of which 18 % is
  // 17.9982. A report that worked out the VAT anew from a summed base, instead of adding the
  // stored amounts, could come out a hundredth apart.
  const std::vector<ItemValues> mixed = {priced("a", "3", "33.33", "18"),
                                         priced("b", "1.5", "19.99", "10"),
                                         priced("c", "7", "0.35", "5"), priced("d", "2", "120", "0")};
  const std::int64_t first = keep(DocumentKind::invoice, "001/2026", mixed);
  const std::int64_t second = keep(DocumentKind::invoice, "002/2026", mixed);
  const std::int64_t third = keep(DocumentKind::invoice, "003/2026", {mixed[0], mixed[2]});
  keep(DocumentKind::credit_note, "КО-001/2026", credited({priced("a", "1", "33.33", "18")}), first);
  keep(DocumentKind::credit_note, "КО-002/2026", credited(mixed), second);  // the whole invoice
  keep(DocumentKind::debit_note, "КЗ-001/2026", {priced("e", "1", "12.34", "10")}, first);
  keep(DocumentKind::storno, "004/2026", credited({mixed[0], mixed[2]}), third);
  save(DocumentKind::proforma, "ПФ-001/2026", {priced("f", "100", "999", "18")});

  std::map<std::string, std::pair<Decimal, Decimal>> by_rate;
  Decimal subtotal, vat, total;
  for (const auto& [kind, items] : saved) {
    for (const ItemValues& i : items) {
      // The rate is read as a number and written again before it serves as a key, here and in the
      // comparison below, so that the spelling of a rate doesn't matter.
      auto& [base, tax] = by_rate[parse_decimal(i.vat_rate).to_string()];
      base += parse_decimal(i.base);
      tax += parse_decimal(i.vat_amount);
      subtotal += parse_decimal(i.base);
      vat += parse_decimal(i.vat_amount);
      total += parse_decimal(i.total);
    }
  }
  const std::vector<LedgerRow> ledger = store_->sales_ledger("2026-01-01", "2026-12-31");
  ASSERT_EQ(ledger.size(), saved.size()) << "the pro-forma is no tax document";
  Decimal ledger_subtotal, ledger_vat, ledger_total;
  for (const LedgerRow& row : ledger) {
    ledger_subtotal += row.subtotal;
    ledger_vat += row.vat_total;
    ledger_total += row.grand_total;
  }
  EXPECT_EQ(ledger_subtotal, subtotal);
  EXPECT_EQ(ledger_vat, vat);
  EXPECT_EQ(ledger_total, total);
  const std::vector<VatBreakdownRow> summary = store_->vat_summary("2026-01-01", "2026-12-31");
  // With equal counts and a lookup that throws for an unknown rate, the loop below can neither
  // miss a rate nor pass over one too many.
  ASSERT_EQ(summary.size(), by_rate.size());
  for (const VatBreakdownRow& row : summary) {
    const auto& [base, tax] = by_rate.at(parse_decimal(row.rate).to_string());
    EXPECT_EQ(row.base, base) << row.rate;
    EXPECT_EQ(row.vat, tax) << row.rate;
  }
  EXPECT_EQ(vat_summary_of(ledger).size(), summary.size());
}

// What is owed nets an invoice with its notes and its cancellation; a
// pro-forma, a note and a cancellation owe nothing themselves.
TEST_P(KindsOfDocument, TheListOwesEachInvoiceWithItsNotesAndNamesThem) {
  const ItemValues a = priced("a", "10", "10", "18");  // 118.00
  const std::int64_t noted = save(DocumentKind::invoice, "001/2026", {a});
  save(DocumentKind::credit_note, "КО-001/2026", credited({priced("a", "2", "10", "18")}), noted);
  save(DocumentKind::debit_note, "КЗ-001/2026", {priced("b", "1", "5", "18")}, noted);
  store_->add_payment(noted, "2026-03-10", "50.00", "");
  const std::int64_t cancelled = save(DocumentKind::invoice, "002/2026", {a});
  save(DocumentKind::storno, "003/2026", credited({a}), cancelled);
  const std::int64_t offered = save(DocumentKind::proforma, "ПФ-001/2026", {a});
  // This invoice refers to the pro-forma, which must not be taken for a note: the 118.00 offered
  // does not change what is owed on it.
  const std::int64_t paid = save(DocumentKind::invoice, "004/2026", {a}, offered);
  store_->add_payment(paid, "2026-03-10", "100.00", "");
  // 118.00 − 23.60 + 5.90 − 50.00 on the first, nothing on the cancelled
  // one, 18.00 on the one from the pro-forma; rounded to the denar (the
  // company's default), the first invoice with its notes is 100.30 to pay
  // rounded once to 100, so 50.00 is owed on it.
  const struct {
    std::string search;
    bool only_unpaid;
    std::vector<std::string> numbers;
    const char* owed_exact;
    const char* owed_rounded;
  } cases[] = {
      {"", false,
       {"ПФ-001/2026", "КЗ-001/2026", "КО-001/2026", "001/2026", "002/2026", "003/2026",
        "004/2026"},
       "68.30", "68.00"},
      {"", true, {"001/2026", "004/2026"}, "68.30", "68.00"},
      {"001/", false, {"ПФ-001/2026", "КЗ-001/2026", "КО-001/2026", "001/2026"}, "50.30", "50.00"},
  };
  for (const auto& c : cases) {
    const InvoiceList list = store_->list_invoices_with_payments(c.search, c.only_unpaid);
    std::vector<std::string> numbers;
    for (const InvoiceListRow& row : list.rows) numbers.emplace_back(row.number);
    // Both sides are sorted because the test is about which documents are listed, not about their
    // order.
    std::sort(numbers.begin(), numbers.end());
    std::vector<std::string> expected = c.numbers;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(numbers, expected) << "search " << c.search << " unpaid " << c.only_unpaid;
    EXPECT_TRUE(list.round_payable);
    EXPECT_EQ(total_owed(list.rows, false), parse_decimal(c.owed_exact))
        << c.search << " " << c.only_unpaid;
    EXPECT_EQ(total_owed(list.rows, true), parse_decimal(c.owed_rounded))
        << c.search << " " << c.only_unpaid;
  }
  const InvoiceList list = store_->list_invoices_with_payments();
  // Finds a document's row in the unfiltered list. The result is used without a check for the end,
  // so the id must be that of a document saved above.
  const auto row = [&](std::int64_t id) {
    return *std::find_if(list.rows.begin(), list.rows.end(),
                         [id](const InvoiceListRow& r) { return r.id == id; });
  };
  EXPECT_EQ(row(noted).referring, "КО-001/2026, КЗ-001/2026");
  // −23.60 from the credit note and +5.90 from the debit note; with the invoice's 118.00 this
  // gives the 100.30 below.
  EXPECT_EQ(*row(noted).changes, parse_decimal("-17.70"));
  EXPECT_FALSE(row(noted).cancelled);
  EXPECT_EQ(*payable_total(row(noted), false), parse_decimal("100.30"));
  EXPECT_EQ(*payable_total(row(noted), true), parse_decimal("100.00"));
  EXPECT_EQ(row(cancelled).referring, "Сторнирана: 003/2026");
  EXPECT_TRUE(row(cancelled).cancelled);
  // Nothing was paid on it, but a cancelled invoice owes nothing and so counts as settled.
  EXPECT_TRUE(fully_paid(row(cancelled), true));
  EXPECT_EQ(row(offered).referring, "Фактурирана: 004/2026");
  // No value, as distinct from zero: a pro-forma has no sum to be paid at all, so neither changes
  // nor a payable total apply to it.
  EXPECT_FALSE(row(offered).changes.has_value());
  EXPECT_FALSE(payable_total(row(offered), true).has_value());
  EXPECT_TRUE(row(paid).referring.empty());
}

// A correction, an invoice that refers to another with a reason, replaces
// it in what is owed: the invoice comes to the correction's total, paid by
// its own payments, and the correction owes nothing of its own.
TEST_P(KindsOfDocument, ACorrectionReplacesTheInvoiceItRefersToInWhatIsOwed) {
  const std::int64_t original = save(DocumentKind::invoice, "001/2026", {priced("a", "1", "100", "18")});
  store_->add_payment(original, "2026-03-10", "50.00", "");
  const std::vector<ItemValues> lower = {priced("a", "1", "80", "18")};
  InvoiceFields f = document(DocumentKind::invoice, "002/2026", lower, original);
  // The reason code is what makes this a correction. Without one, an invoice that refers to
  // another document is the kind made from a pro-forma.
  f.reason_code = "C01";
  const std::int64_t correction = store_->save_invoice(f, lower);
  const InvoiceList list = store_->list_invoices_with_payments("", true);
  ASSERT_EQ(list.rows.size(), 1u) << "the correction is no more to be paid than a note";
  const InvoiceListRow& row = list.rows[0];
  EXPECT_EQ(row.id, original);
  EXPECT_EQ(row.referring, "Корегирана: 002/2026");
  EXPECT_EQ(*payable_total(row, false), parse_decimal("94.40"));
  // The correction comes to 80.00 + 14.40 = 94.40, and the 50.00 paid on the original before it
  // was corrected still counts, which leaves 44.40.
  EXPECT_EQ(total_owed(list.rows, false), parse_decimal("44.40"));
  const InvoiceList all = store_->list_invoices_with_payments();
  const auto self = std::find_if(all.rows.begin(), all.rows.end(),
                                 [&](const InvoiceListRow& r) { return r.id == correction; });
  ASSERT_NE(self, all.rows.end());
  EXPECT_TRUE(self->correction);
  EXPECT_FALSE(payable_total(*self, false).has_value());
  // Replaced once only.
  InvoiceFields again = document(DocumentKind::invoice, "003/2026", lower, original);
  again.reason_code = "C02";
  EXPECT_NE(refusal([&] { store_->save_invoice(again, lower); }).find("веќе корегирана"),
            std::string::npos);
}

// The store itself refuses a payment on a correction, whoever calls it: the
// correction is settled with the invoice it replaces.
TEST_P(KindsOfDocument, APaymentOnACorrectionIsRefusedAndStoresNothing) {
  const std::int64_t original =
      save(DocumentKind::invoice, "001/2026", {priced("a", "1", "100", "18")});
  const std::vector<ItemValues> lower = {priced("a", "1", "80", "18")};
  InvoiceFields f = document(DocumentKind::invoice, "002/2026", lower, original);
  f.reason_code = "C01";
  const std::int64_t correction = store_->save_invoice(f, lower);
  // The whole text is compared, because it has to tell the user where the payment belongs: it
  // names both the correction and the invoice it replaces.
  EXPECT_EQ(refusal([&] { store_->add_payment(correction, "2026-03-10", "10.00", ""); }),
            "Фактурата 002/2026 е корекција на фактурата 001/2026 и се пресметува со неа; "
            "плаќањето евидентирајте го на фактурата 001/2026.");
  EXPECT_TRUE(store_->payments(correction).empty());
  EXPECT_NO_THROW(store_->add_payment(original, "2026-03-10", "10.00", ""));
  EXPECT_EQ(store_->payments(original).size(), 1u);
}

// A sent note is voided by a storno of it whole and then issued again: the
// voided note and its storno change nothing of what a new note may take or
// of what is owed, and the book carries all of them.
TEST_P(KindsOfDocument, ANoteIsVoidedByAStornoAndIssuedAgain) {
  const std::int64_t invoice =
      save(DocumentKind::invoice, "001/2026", {priced("a", "1", "100", "18")});    // 118.00
  const std::vector<ItemValues> wrong = credited({priced("a", "1", "60", "18")});  // -70.80
  const std::int64_t note = save(DocumentKind::credit_note, "КО-001/2026", wrong, invoice);
  // The note took 60.00 and this storno gives back 30.00. Like an invoice, a note is voided as a
  // whole or not at all.
  EXPECT_NE(refusal([&] {
              save(DocumentKind::storno, "002/2026", {priced("a", "1", "30", "18")}, note);
            }).find("во целост"),
            std::string::npos);
  // The items are credited a second time, which makes them positive again: +70.80 against the
  // note's −70.80.
  const std::int64_t storno = save(DocumentKind::storno, "002/2026", credited(wrong), note);
  EXPECT_NE(refusal([&] {
              save(DocumentKind::storno, "003/2026", credited(wrong), note);
            }).find("веќе сторниран"),
            std::string::npos);
  // Credits the full 100.00. If the voided 60.00 were still counted, only 40.00 would be left and
  // this would be refused.
  EXPECT_EQ(refusal([&] {
              save(DocumentKind::credit_note, "КО-002/2026",
                   credited({priced("a", "1", "100", "18")}), invoice);
            }),
            "")
      << "the voided note leaves the whole invoice to credit";
  // The note just stored was there to try the limit and is removed again, which also frees its
  // number for the smaller note on the next line.
  store_->delete_invoice(store_->referring_documents(invoice).back().id);
  save(DocumentKind::credit_note, "КО-002/2026", credited({priced("a", "1", "10", "18")}), invoice);

  const InvoiceList list = store_->list_invoices_with_payments("", true);
  ASSERT_EQ(list.rows.size(), 1u);
  EXPECT_EQ(list.rows[0].id, invoice);
  // 118.00 less the 11.80 of the new note; the voided note and its storno cancel out.
  EXPECT_EQ(*payable_total(list.rows[0], false), parse_decimal("106.20"));
  EXPECT_TRUE(refusal([&] { store_->add_payment(storno, "2026-03-10", "1.00", ""); }).size() > 0);

  std::vector<std::string> rows;
  for (const LedgerRow& row : store_->sales_ledger("2026-01-01", "2026-12-31")) {
    rows.push_back(row.number + " " + std::string(kind_name(row.kind)) + " " + row.reference + " " +
                   row.grand_total.to_string());
  }
  // The two spaces after the first kind are the empty reference of an invoice. The voided note
  // keeps its row, and its storno refers to the note and not to the invoice.
  EXPECT_EQ(rows, (std::vector<std::string>{"001/2026 Фактура  118.00",
                                            "КО-001/2026 Книжно одобрение 001/2026 -70.80",
                                            "002/2026 Сторно КО-001/2026 70.80",
                                            "КО-002/2026 Книжно одобрение 001/2026 -11.80"}));
  const std::vector<VatBreakdownRow> summary = store_->vat_summary("2026-01-01", "2026-12-31");
  ASSERT_EQ(summary.size(), 1u);
  // 100.00 − 60.00 + 60.00 − 10.00 = 90.00, and in VAT 18.00 − 10.80 + 10.80 − 1.80 = 16.20.
  EXPECT_EQ(summary[0].base, parse_decimal("90.00"));
  EXPECT_EQ(summary[0].vat, parse_decimal("16.20"));
}

// The book takes a correction as what it changes: the replaced invoice keeps
// its row as issued, in its own period, and the correction's row, in its own
// period, holds the correction less the replaced invoice at every rate of
// either, so that the two come to the correction alone.
TEST_P(KindsOfDocument, TheBookCountsACorrectionAsWhatItChanges) {
  // Puts a ledger row into one line: number, the replaced invoice after an arrow, the three sums,
  // then each rate as base/VAT. The arrow is written for corrections alone, so a storno's row
  // shows just its number although it refers to an invoice too.
  const auto row_text = [](const LedgerRow& row) {
    std::string text = row.number;
    if (row.correction) text += " <- " + row.reference;
    text += " " + row.subtotal.to_string() + " " + row.vat_total.to_string() + " " +
            row.grand_total.to_string();
    for (const VatBreakdownRow& rate : row.by_rate) {
      text += " " + rate.rate + ":" + rate.base.to_string() + "/" + rate.vat.to_string();
    }
    return text;
  };
  const auto summary_text = [](const std::vector<VatBreakdownRow>& summary) {
    std::string text;
    for (const VatBreakdownRow& rate : summary) {
      text += (text.empty() ? "" : " ") + rate.rate + ":" + rate.base.to_string() + "/" +
              rate.vat.to_string();
    }
    return text;
  };
  struct Period {
    std::string from, to;
    std::vector<std::string> rows;
    std::string summary;
  };
  // The row of a correction is the new less the old: 80.00 − 100.00 = −20.00, with VAT 14.40 −
  // 18.00 = −3.60. A rate that only one of the two has counts as zero in the other, so 100.00
  // moved from 18 to 5 gives 5:100.00/5.00 and 18:-100.00/-18.00. Rates go up by number, 5 before
  // 18, and one that comes to nothing is still listed with zeros.
  const struct {
    const char* name;
    std::string year;
    std::vector<ItemValues> original;
    std::string original_date;
    std::vector<ItemValues> corrected;
    std::string corrected_date;
    std::vector<Period> periods;
    std::string cancelled_date{};  // of a storno of the corrected invoice; empty: none
  } cases[] = {
      {"lowered in the same month",
       "2031",
       {priced("a", "1", "100", "18")},
       "2031-03-05",
       {priced("a", "1", "80", "18")},
       "2031-03-20",
       {{"2031-03-01",
         "2031-03-31",
         {"001/2031 100.00 18.00 118.00 18:100.00/18.00",
          "002/2031 <- 001/2031 -20.00 -3.60 -23.60 18:-20.00/-3.60"},
         "18:80.00/14.40"}}},
      {"raised in a later month",
       "2032",
       {priced("a", "1", "100", "18")},
       "2032-03-05",
       {priced("a", "1", "150", "18")},
       "2032-04-02",
       {{"2032-04-01",
         "2032-04-30",
         {"002/2032 <- 001/2032 50.00 9.00 59.00 18:50.00/9.00"},
         "18:50.00/9.00"},
        {"2032-03-01",
         "2032-03-31",
         {"001/2032 100.00 18.00 118.00 18:100.00/18.00"},
         "18:100.00/18.00"},
        {"2032-01-01",
         "2032-12-31",
         {"001/2032 100.00 18.00 118.00 18:100.00/18.00",
          "002/2032 <- 001/2032 50.00 9.00 59.00 18:50.00/9.00"},
         "18:150.00/27.00"}}},
      {"moved to a rate the original did not have",
       "2033",
       {priced("a", "1", "100", "18")},
       "2033-05-10",
       {priced("a", "1", "100", "5")},
       "2033-06-01",
       {{"2033-06-01",
         "2033-06-30",
         {"002/2033 <- 001/2033 0.00 -13.00 -13.00 5:100.00/5.00 18:-100.00/-18.00"},
         "5:100.00/5.00 18:-100.00/-18.00"},
        {"2033-01-01",
         "2033-12-31",
         {"001/2033 100.00 18.00 118.00 18:100.00/18.00",
          "002/2033 <- 001/2033 0.00 -13.00 -13.00 5:100.00/5.00 18:-100.00/-18.00"},
         "5:100.00/5.00 18:0.00/0.00"}}},
      {"one rate dropped, the other unchanged, on the same day",
       "2034",
       {priced("a", "2", "50", "18"), priced("b", "1", "10", "5")},
       "2034-02-10",
       {priced("a", "2", "50", "18")},
       "2034-02-10",
       {{"2034-02-10",
         "2034-02-10",
         {"001/2034 110.00 18.50 128.50 5:10.00/0.50 18:100.00/18.00",
          "002/2034 <- 001/2034 -10.00 -0.50 -10.50 5:-10.00/-0.50 18:0.00/0.00"},
         "5:0.00/0.00 18:100.00/18.00"}}},
      {"corrected, then cancelled as corrected",
       "2035",
       {priced("a", "1", "100", "18")},
       "2035-01-10",
       {priced("a", "1", "80", "18")},
       "2035-02-01",
       {{"2035-03-01",
         "2035-03-31",
         {"003/2035 -80.00 -14.40 -94.40 18:-80.00/-14.40"},
         "18:-80.00/-14.40"},
        {"2035-01-01",
         "2035-12-31",
         {"001/2035 100.00 18.00 118.00 18:100.00/18.00",
          "002/2035 <- 001/2035 -20.00 -3.60 -23.60 18:-20.00/-3.60",
          "003/2035 -80.00 -14.40 -94.40 18:-80.00/-14.40"},
         "18:0.00/0.00"}},
       "2035-03-01"},
  };
  // The cases share one book. Each has its own year, in its numbers and in its periods, so no case
  // meets another's numbers or rows.
  for (const auto& c : cases) {
    const std::int64_t original =
        save(DocumentKind::invoice, "001/" + c.year, c.original, std::nullopt, c.original_date);
    InvoiceFields f =
        document(DocumentKind::invoice, "002/" + c.year, c.corrected, original, c.corrected_date);
    f.reason_code = "C01";
    store_->save_invoice(f, c.corrected);
    if (!c.cancelled_date.empty()) {
      // After the correction the invoice stands at 80.00, so a storno of the first 100.00 is
      // refused; the one that follows takes back 80.00 under the same number, which the refusal
      // left free.
      EXPECT_NE(refusal([&] {
                  save(DocumentKind::storno, "003/" + c.year, credited(c.original), original,
                       c.cancelled_date);
                }),
                "")
          << "a storno takes back the invoice as corrected, not as first issued";
      save(DocumentKind::storno, "003/" + c.year, credited(c.corrected), original,
           c.cancelled_date);
    }
    for (const Period& period : c.periods) {
      // Each period is read by itself. When the correction falls in a later month, the month of
      // the original must still show the original amount, and only a period that holds both shows
      // the two together.
      const std::vector<LedgerRow> ledger = store_->sales_ledger(period.from, period.to);
      std::vector<std::string> rows;
      for (const LedgerRow& row : ledger) rows.push_back(row_text(row));
      EXPECT_EQ(rows, period.rows) << c.name << ", " << period.from << " to " << period.to;
      const std::vector<VatBreakdownRow> summary = store_->vat_summary(period.from, period.to);
      EXPECT_EQ(summary_text(summary), period.summary)
          << c.name << ", " << period.from << " to " << period.to;
      // The summary worked out from the ledger rows must be the same as the one the store gives
      // for the period, so the two reports can't disagree.
      EXPECT_EQ(summary_text(vat_summary_of(ledger)), period.summary) << c.name;
    }
  }
}

// An invoice and its notes are one debt: a payment recorded on a debit or
// credit note counts on the invoice's row, whether the note is listed or the
// search leaves it out, and a later-dated one is expected there as well.
TEST_P(KindsOfDocument, APaymentOnANoteCountsOnItsInvoicesRow) {
  const ItemValues a = priced("a", "10", "10", "18");  // 118.00
  const ItemValues b = priced("b", "1", "10", "18");   // 11.80
  // 001 with its debit note, 129.80 to pay (130 rounded): paid 100.00 on
  // itself and 30.00 on the note. 002 with its own: 100.00 paid, 29.80 on
  // the note dated later. The notes' numbers cross, so that a search for one
  // invoice's number lists the other's note and not its own.
  const std::int64_t first = save(DocumentKind::invoice, "001/2026", {a});
  const std::int64_t second = save(DocumentKind::invoice, "002/2026", {a});
  const std::int64_t first_note = save(DocumentKind::debit_note, "КЗ-002/2026", {b}, first);
  const std::int64_t second_note = save(DocumentKind::debit_note, "КЗ-001/2026", {b}, second);
  store_->add_payment(first, "2026-03-10", "100.00", "");
  store_->add_payment(first_note, "2026-03-12", "30.00", "");
  store_->add_payment(second, "2026-03-10", "100.00", "");
  store_->add_payment(second_note, "2099-01-05", "29.80", "");
  // A fixed day, so that the result does not depend on when the test runs. The payment of 2099
  // lies after it and is therefore expected and not yet paid.
  const std::string today = "2026-06-30";
  struct Case {
    std::string search;
    bool only_unpaid;
    // number: paid, expected; for every row listed
    std::map<std::string, std::string> rows;
  };
  // In the search for 001/2026 the invoice still shows 100.00 + 30.00, although its note
  // КЗ-002/2026 is not listed. КЗ-001/2026 is found by the same search without its invoice
  // 002/2026, and so the 29.80 stays on the note's own row.
  const Case cases[] = {
      {"",
       false,
       {{"001/2026", "130.00 0"},
        {"002/2026", "100.00 29.80"},
        {"КЗ-001/2026", "0 0"},
        {"КЗ-002/2026", "0 0"}}},
      {"", true, {{"002/2026", "100.00 29.80"}}},
      // Its own note not listed: its payment still counts on the invoice; the
      // other's note listed without its invoice keeps what was paid on it.
      {"001/2026", false, {{"001/2026", "130.00 0"}, {"КЗ-001/2026", "0 29.80"}}},
      {"002/2026", true, {{"002/2026", "100.00 29.80"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("search " + c.search + (c.only_unpaid ? ", only unpaid" : ""));
    const InvoiceList list = store_->list_invoices_with_payments(c.search, c.only_unpaid, today);
    std::map<std::string, std::string> rows;
    // The number serves as the key, which works because a book holds each number once; a row that
    // was listed too many would make the maps unequal.
    for (const InvoiceListRow& row : list.rows) {
      rows[std::string(row.number)] =
          (row.paid ? row.paid->to_string() : "?") + " " + row.expected.to_string();
    }
    EXPECT_EQ(rows, c.rows);
  }
  const InvoiceList list = store_->list_invoices_with_payments("", false, today);
  // Rounded, the first invoice is settled, 130 against 130.00, and the second owes 130 − 100.00 =
  // 30.00. Exactly, the first is 0.20 over its 129.80, and that is not set off against the 29.80
  // of the second.
  EXPECT_EQ(total_owed(list.rows, true), parse_decimal("30.00"));
  EXPECT_EQ(total_owed(list.rows, false), parse_decimal("29.80"));
}

// The one listing the buyers' balances read gives each tax document what the
// invoice list with payments and the full listing gave between them: notes,
// a cancellation, a correction, a pro-forma and its invoice, a payment on a
// note, one dated later and one that is no number.
TEST_P(KindsOfDocument, TheReceivablesListingAgreesWithTheTwoInvoiceListings) {
  const ItemValues a = priced("a", "10", "10", "18");  // 118.00
  const ItemValues b = priced("b", "1", "10", "18");   // 11.80
  // Saves a document for a given buyer, with an address and a due date that differ between
  // documents, so that a listing which mixed up rows would be noticed.
  const auto save_for = [&](DocumentKind kind, std::string number,
                            const std::vector<ItemValues>& items,
                            std::optional<std::int64_t> refers_to, std::string buyer,
                            std::string tax_no, std::string issue_date = "2026-03-05",
                            std::string reason_code = {}) {
    InvoiceFields f = document(kind, std::move(number), items, refers_to, std::move(issue_date));
    f.customer_name = buyer;
    f.customer_tax_no = std::move(tax_no);
    f.customer_address = "ул. " + buyer + " 5\nСкопје";
    // The length is taken from f.number because number has been moved from by now. The remainder
    // plus one lies between 1 and 9, so the date has a valid two-digit day: the eight characters
    // of "001/2026" give the 9th of April.
    f.due_date = "2026-04-0" + std::to_string(f.number.size() % 9 + 1);
    if (!reason_code.empty()) f.reason_code = std::move(reason_code);
    return store_->save_invoice(f, items);
  };
  const std::int64_t noted =
      save_for(DocumentKind::invoice, "001/2026", {a}, {}, "Алфа", "4030000000001");
  const std::int64_t credit = save_for(DocumentKind::credit_note, "КО-001/2026", credited({b}),
                                       noted, "Алфа", " 4030000000001 ");
  const std::int64_t debit = save_for(DocumentKind::debit_note, "КЗ-001/2026", {b}, noted, "Алфа",
                                      "4030000000001", "2026-03-20");
  const std::int64_t cancelled = save_for(DocumentKind::invoice, "002/2026", {a}, {}, "Бета", "");
  // Paid before it is cancelled, because a cancelled invoice takes no payment. The same holds for
  // the credit note, whose payment comes before the storno that voids it.
  store_->add_payment(cancelled, "2026-03-06", "18.00", "");
  save_for(DocumentKind::storno, "003/2026", credited({a}), cancelled, "Бета", "");
  const std::int64_t original =
      save_for(DocumentKind::invoice, "004/2026", {a}, {}, "Гама", "4030000000003");
  const std::int64_t correction = save_for(DocumentKind::invoice, "005/2026", {b}, original,
                                           "Гама ДООЕЛ", "4030000000003", "2026-03-05", "C01");
  const std::int64_t offer = save_for(DocumentKind::proforma, "ПФ-001/2026", {a}, {}, "Делта", "");
  const std::int64_t from_offer =
      save_for(DocumentKind::invoice, "006/2026", {a}, offer, "Делта", "");
  const std::int64_t odd = save_for(DocumentKind::invoice, "007/2026", {b}, {}, "Ѓорѓи", "");
  store_->add_payment(noted, "2026-03-10", "50.00", "");
  store_->add_payment(credit, "2026-03-12", "0.005", "");
  store_->add_payment(debit, "2026-07-01", "11.80", "подоцна");
  store_->add_payment(original, "2026-03-10", "10.00", "");
  // A correction takes no payment of its own: it is paid on the invoice it corrects.
  store_->add_payment(original, "2026-03-11", "1.80", "");
  store_->add_payment(from_offer, "2026-03-10", "118", "");
  store_->add_payment(odd, "2026-03-10", "пет", "");
  // The credit note voided once its payment was recorded.
  save_for(DocumentKind::storno, "008/2026", {b}, credit, "Алфа", "4030000000001");
  // Rounding is on by default, so turning it off shows that the receivables carry the company's
  // setting and not a fixed one.
  store_->save_settings({{std::string(ROUND_PAYABLE_KEY), "0"}});

  // The day before the debit note's payment and the day of it, so the two listings are compared
  // both while it is expected and once it counts.
  for (const std::string today : {"2026-06-30", "2026-07-01"}) {
    SCOPED_TRACE("as of " + today);
    // What the two listings gave between them, tax documents in id order.
    const InvoiceList list = store_->list_invoices_with_payments("", false, today);
    // The list with payments is joined by id with the full listing, which supplies the buyer's tax
    // number and address.
    std::map<std::int64_t, InvoiceRow> full;
    for (InvoiceRow& row : store_->list_invoices()) full.emplace(row.id, std::move(row));
    std::vector<std::string> expected;
    // Both sides are written by the same function, so a difference in the text can come only from
    // the values.
    const auto line = [](std::int64_t id, DocumentKind kind, std::optional<std::int64_t> refers_to,
                         bool correction, std::string_view number, std::string_view issue_date,
                         std::string_view due_date, std::string_view name, std::string_view tax_no,
                         std::string_view address, std::string_view total,
                         std::string_view last_paid, const std::optional<Decimal>& paid) {
      std::ostringstream out;
      out << id << "|" << kind_key(kind) << "|" << refers_to.value_or(0) << "|" << correction << "|"
          << number << "|" << issue_date << "|" << due_date << "|" << name << "|" << tax_no << "|"
          << address << "|" << total << "|" << last_paid << "|"
          << (paid ? paid->to_string() : "unreadable");
      return out.str();
    };
    std::vector<const InvoiceListRow*> rows;
    for (const InvoiceListRow& row : list.rows)
      if (is_tax_document(row.kind)) rows.push_back(&row);
    // The receivables come in the order of their ids, while the invoice list has another order, so
    // its rows are sorted before they are compared.
    std::sort(rows.begin(), rows.end(), [](auto* x, auto* y) { return x->id < y->id; });
    for (const InvoiceListRow* r : rows) {
      const InvoiceRow& f = full.at(r->id);
      expected.push_back(line(r->id, r->kind, r->refers_to, r->correction, r->number, r->issue_date,
                              r->due_date, r->customer_name, f.customer_tax_no, f.customer_address,
                              r->grand_total, r->last_paid_on, r->paid));
    }
    const ReceivableList receivables = store_->list_receivables(today);
    EXPECT_FALSE(receivables.round_payable);
    std::vector<std::string> got;
    for (const ReceivableRow& r : receivables.rows) {
      got.push_back(line(r.id, r.kind, r.refers_to, r.correction, r.number, r.issue_date,
                         r.due_date, r.customer_name, r.customer_tax_no, r.customer_address,
                         r.grand_total, r.last_paid_on, r.paid));
    }
    EXPECT_EQ(got, expected);
    // Without the fixed count, two listings that both left out the same document would still
    // agree.
    ASSERT_EQ(got.size(), 10u) << "every document but the pro-forma";
  }
  // The sums themselves, by hand: the notes' payments on their invoice, none
  // on the correction, the later one only from its date.
  const ReceivableList before = store_->list_receivables("2026-06-30");
  const ReceivableList after = store_->list_receivables("2026-07-01");
  // Tells three cases apart: the paid sum, a sum that can't be read, and a document that is not
  // listed at all.
  const auto paid = [](const ReceivableList& l, std::int64_t id) {
    for (const ReceivableRow& r : l.rows)
      if (r.id == id) return r.paid ? r.paid->to_string() : std::string("unreadable");
    return std::string("missing");
  };
  // 50.00 on the invoice and 0.005 on its credit note, which counts although the note was voided
  // later. The debit note's 11.80 joins them on the 1st of July and makes 61.805.
  EXPECT_EQ(paid(before, noted), "50.005");
  EXPECT_EQ(paid(after, noted), "61.805");
  EXPECT_EQ(paid(before, credit), "0");
  // The two payments on the original, 10.00 + 1.80; they stay on its row although the correction
  // has replaced its amount.
  EXPECT_EQ(paid(before, original), "11.80");
  EXPECT_EQ(paid(before, correction), "0");
  EXPECT_EQ(paid(before, cancelled), "18.00");
  // One payment that is no number makes the whole sum unreadable, instead of being left out or
  // counted as zero.
  EXPECT_EQ(paid(before, odd), "unreadable");
}

// Two copies crediting one invoice at the same moment: the write transaction
// checks each against what the other stored, so together they never take
// more than the invoice, and each series' numbers are given once.
TEST_P(KindsOfDocument, TwoCopiesCreditingAtOnceNeverTakeMoreThanTheInvoice) {
  // Worth 100.00 before VAT, so exactly ten notes of 10.00 fit, whichever copy stores them.
  const std::int64_t invoice =
      save(DocumentKind::invoice, "001/2026", {priced("a", "10", "10", "18")});
  const std::unique_ptr<Store> other = store_.second();
  const auto credit_many = [&](Store& store) {
    int stored = 0;
    // The limit only keeps a broken run from going on for ever. A number is lost only when the
    // other copy has stored a note, and ten fit in all, so a copy reaches the refusal long before
    // forty attempts.
    for (int attempt = 0; attempt < 40; ++attempt) {
      const std::vector<ItemValues> items = credited({priced("a", "1", "10", "18")});
      // The number is asked for before the save begins, so the other copy can take it in between.
      // That is the integrity failure caught below, and the next round asks again.
      InvoiceFields f = document(DocumentKind::credit_note,
                                 store.next_number(DocumentKind::credit_note, 2026), items, invoice);
      try {
        store.save_invoice(f, items);
        ++stored;
      } catch (const IntegrityError&) {  // the other copy took the number: take the next
      } catch (const RefusedChange&) {
        // A refusal means that nothing is left to credit, and no later attempt could change that,
        // so the loop ends.
        break;
      }
    }
    return stored;
  };
  auto mine = std::async(std::launch::async, credit_many, std::ref(*store_));
  auto theirs = std::async(std::launch::async, credit_many, std::ref(*other));
  // How the ten are shared between the copies is left to chance; only the sum is certain.
  EXPECT_EQ(mine.get() + theirs.get(), 10);
  const std::vector<InvoiceRow> notes = store_->referring_documents(invoice);
  ASSERT_EQ(notes.size(), 10u);
  std::vector<std::string> numbers;
  for (const InvoiceRow& note : notes) numbers.push_back(note.number);
  std::sort(numbers.begin(), numbers.end());
  // Ten notes with different numbers from 001 to 010 leave no gap. Sorting them as text works
  // because the numbers are padded to the same length.
  EXPECT_EQ(numbers.front(), "КО-001/2026");
  EXPECT_EQ(numbers.back(), "КО-010/2026");
}

INSTANTIATE_TEST_SUITE_P(Engines, KindsOfDocument, ::testing::Values(Engine::file, Engine::server),
                         engine_name);

// ---------------------------------------------------------------------------
// The buyers' e-mail addresses, kept by tax number else by exact name.

class BuyerEmails : public ::testing::TestWithParam<Engine> {
 protected:
  FreshStore store_{GetParam()};
};

TEST_P(BuyerEmails, KeptByTaxNumberElseByExactNameAndReplacedBySaving) {
  // A buyer without a saved address gives empty text, not an error.
  EXPECT_EQ(store_->buyer_email("Алфа", "4030000000001"), "");
  // Saved with spaces around the tax number and found below without them, so the spaces do not
  // make another buyer.
  store_->save_buyer_email("Алфа ДООЕЛ", " 4030000000001 ", "alfa@alfa.mk");
  store_->save_buyer_email("Бета", "", "beta@beta.mk");
  // Another name under the same tax number is the same buyer; a name
  // without a tax number is its own, told apart by its exact text.
  EXPECT_EQ(store_->buyer_email("Алфа", "4030000000001"), "alfa@alfa.mk");
  EXPECT_EQ(store_->buyer_email("Бета", ""), "beta@beta.mk");
  // The name must match in its letter case too, unlike a tax number, which finds the buyer under
  // any name.
  EXPECT_EQ(store_->buyer_email("бета", ""), "");
  // With a tax number given, the name is not tried as a second choice, so the address saved for
  // "Бета" without one is not found.
  EXPECT_EQ(store_->buyer_email("Бета", "4030000000002"), "");
  // What one handle saves the other reads; a second save replaces the first.
  store_.second()->save_buyer_email("Алфа", "4030000000001", "kniga@alfa.mk");
  // The second save used a shorter name, yet it replaced the address for the longer one as well,
  // because both stand under the one tax number.
  EXPECT_EQ(store_->buyer_email("Алфа ДООЕЛ", "4030000000001"), "kniga@alfa.mk");
  EXPECT_EQ(store_.second()->buyer_email("Бета", ""), "beta@beta.mk");
}

INSTANTIATE_TEST_SUITE_P(Engines, BuyerEmails, ::testing::Values(Engine::file, Engine::server),
                         engine_name);

}  // namespace
}  // namespace fakturi
