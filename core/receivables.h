// Who owes what: the balances of each buyer over its invoices and payments,
// and the ageing of what is open as at a date. Exact, over records already
// read; the reading is in workflows/receivables.h.
#pragma once

#include "core/amounts.h"
#include "core/document_kinds.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fakturi {

// A payment as the balances need it: a storage date, an exact amount, its
// note and the text of its payment type ("Плаќање преку банка"; empty when
// none was given).
struct ReceivedPayment {
  std::string paid_on;
  Decimal amount;
  std::string note;
  std::string payment_type;
};

// A credit or debit note, or a cancellation, counted with the invoice it
// refers to: its amount signed as stored (a credit note and a cancellation
// are negative, so they lower what is owed).
struct ReceivedNote {
  std::int64_t id = 0;
  DocumentKind kind = DocumentKind::credit_note;
  std::string number, issue_date;
  Decimal amount;
};

// One invoice with what was paid on it: `paid` is the sum of its payments
// and `last_paid_on` the latest of their dates. `payments` lists them with
// their dates; for the ageing and the open items as at a date it may hold
// only those dated after it (none when `last_paid_on` is not), since what
// was paid by then is `paid` less those.
struct ReceivableDocument {
  std::int64_t id = 0;
  DocumentKind kind = DocumentKind::invoice;
  std::string number, issue_date, due_date, buyer_name, buyer_tax_no, buyer_address;
  Decimal amount;
  Decimal paid;
  std::string last_paid_on;
  std::vector<ReceivedPayment> payments;
  // The notes and cancellation that refer to it; what it owes counts them
  // from their issue dates on.
  std::vector<ReceivedNote> notes;
  // The company rounds the amount to pay to the whole denar: what the buyer
  // is asked for is the invoice and its notes added exactly, rounded once.
  bool round_payable = false;
};

// What `document` asks the buyer to pay with the notes issued on or before
// `as_at` (storage dates), and with all its notes: rounded to the denar once
// when the company rounds, as the list and the payments dialog count it.
Decimal amount_by(const ReceivableDocument& document, std::string_view as_at);
Decimal full_amount(const ReceivableDocument& document);

// The key under which a buyer's documents gather: its tax number where the
// invoice has one (spaces around it ignored), else its exact name.
std::string buyer_key(std::string_view name, std::string_view tax_no);

// A buyer's documents added up. `owed` adds what each invoice still owes
// (nothing for one paid in full or more), `overpaid` what invoices were paid
// beyond their amount; `late` is the owed part of invoices due before today,
// `oldest_late_due` the earliest due date among those (a storage date, empty
// when nothing is late).
struct BuyerBalance {
  std::string key, name, tax_no;  // the name and tax number of its latest invoice
  Decimal invoiced, paid, owed, late, overpaid;
  std::string oldest_late_due;
  int documents = 0;
};

// Every buyer of `documents` with its balance, in the order of their names
// (then keys); `today` is a storage date.
std::vector<BuyerBalance> buyer_balances(const std::vector<ReceivableDocument>& documents,
                                         std::string_view today);

// The balances of buyer_balances added up one document at a time, so that
// the documents need not all be kept at once; the order they come in does
// not matter.
class BalanceSums {
 public:
  explicit BalanceSums(std::string_view today);
  ~BalanceSums();
  BalanceSums(const BalanceSums&) = delete;
  BalanceSums& operator=(const BalanceSums&) = delete;

  void add(const ReceivableDocument& document);
  // What buyer_balances gives for the documents added.
  std::vector<BuyerBalance> take() &&;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Whether `search` is found in the buyer's name or tax number, letter case
// of the Latin and Cyrillic alphabets aside; an empty search finds every buyer.
bool buyer_matches(const BuyerBalance& balance, std::string_view search);

// What the buyers' table can be sorted by.
enum class BalanceColumn { name, tax_no, invoiced, paid, owed, late, oldest_late_due };

// Sorts `balances` by `column`, ascending or descending; rows equal in it
// keep their order. By the oldest late due date, a buyer with nothing late
// counts as later than every date.
void sort_balances(std::vector<BuyerBalance>& balances, BalanceColumn column, bool descending);

// The sums of the columns of `balances`; key, name and dates stay empty.
BuyerBalance balance_totals(const std::vector<BuyerBalance>& balances);

// The age past due of an open amount: not yet due (due on the date or later,
// or with no readable due date), 1–30, 31–60, 61–90 and over 90 days late.
enum class AgeBand { not_due, days_1_30, days_31_60, days_61_90, over_90 };
constexpr int age_band_count = 5;

// The band of an amount due on `due_date` as at `as_at` (storage dates).
AgeBand age_band(std::string_view due_date, std::string_view as_at);

// The headings of the bands: "Не е достасано", "1–30 дена", "31–60", "61–90", "над 90".
std::string_view age_band_text(AgeBand band);

struct AgeingRow {
  std::string key, name, tax_no;
  std::array<Decimal, age_band_count> bands{};
  Decimal total;
};

// What was open as at a date, by buyer and by band: each invoice issued on
// or before the date, less its payments made on or before it, where that
// leaves something owed. Buyers with nothing open are left out; the rows are
// in the order of the names.
struct Ageing {
  std::string as_at;
  std::vector<AgeingRow> rows;
  std::array<Decimal, age_band_count> totals{};
  Decimal total;
};

Ageing ageing(const std::vector<ReceivableDocument>& documents, std::string_view as_at);

// The ageing added up one document at a time, as BalanceSums adds balances.
class AgeingSums {
 public:
  explicit AgeingSums(std::string_view as_at);
  ~AgeingSums();
  AgeingSums(const AgeingSums&) = delete;
  AgeingSums& operator=(const AgeingSums&) = delete;

  void add(const ReceivableDocument& document);
  // What ageing gives for the documents added.
  Ageing take() &&;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// One line of a buyer's card: an invoice, which adds to what the buyer
// owes, or a payment, which takes from it, with the balance after it.
struct CardLine {
  enum class Kind { invoice, note, payment };
  Kind kind = Kind::invoice;
  DocumentKind document_kind = DocumentKind::invoice;  // of an invoice or a note
  std::string date;      // storage date: the invoice's issue date, the payment's date
  std::string number;    // the document's number; for a payment, of the invoice it paid
  std::string reference;  // for a note, the number of its invoice
  std::string due_date;  // an invoice's
  std::string note;      // a payment's
  std::string payment_type;  // a payment's, as in ReceivedPayment
  std::int64_t invoice_id = 0;
  Decimal debit, credit, balance;
};

// A buyer's invoices, notes and payments in date order with the running
// balance (a note that lowers what is owed stands as a credit):
// `balance` is what was invoiced less what was paid (negative when the buyer
// paid more), `overpaid` what invoices were paid beyond their amounts.
struct BuyerCard {
  std::string key, name, address, tax_no;
  std::vector<CardLine> lines;
  Decimal invoiced, paid, balance, overpaid;
};

// The card of the buyer under `key` (buyer_key): on one date the invoices
// come first, then the notes, then the payments, each by id. Every payment must be in the
// documents' `payments`. Empty lines for a key no document has.
BuyerCard buyer_card(const std::vector<ReceivableDocument>& documents, std::string_view key);

// An invoice open as at a date: its amount, what was paid on it by then,
// and the difference, negative where it was paid more than its amount.
// `days_late` counts from the due date (0 when not yet due or the due date
// is no date).
struct OpenItem {
  std::int64_t id = 0;
  std::string number, issue_date, due_date;
  Decimal amount, paid, owed;
  long days_late = 0;
};

// A buyer's open items as at a date with their balance, the sum of `owed`.
struct OpenItems {
  std::string key, name, address, tax_no, as_at;
  std::vector<OpenItem> items;
  Decimal balance;
};

// The open items of the buyer under `key` as at `as_at`: the invoices issued
// on or before the date whose payments by the date differ from their amount,
// by issue date, then by id. The name, address and tax number are those of
// the buyer's latest invoice.
OpenItems open_items(const std::vector<ReceivableDocument>& documents, std::string_view key,
                     std::string_view as_at);

// The open items of every buyer whose balance as at `as_at` is not zero, in
// the order of the names.
std::vector<OpenItems> every_open_items(const std::vector<ReceivableDocument>& documents,
                                        std::string_view as_at);

// Of `open`, the items still owed and past their due date, the balance
// their sum: what a reminder lists.
OpenItems late_items(const OpenItems& open);

// A payment received, as the report of a period lists it: the number and
// buyer of the invoice it paid, the text of its payment type as in
// ReceivedPayment.
struct ReceivedPaymentLine {
  std::string paid_on, number, buyer_name, note, payment_type;  // paid_on a storage date
  Decimal amount;
};

struct PaymentsReceived {
  std::string from, to;                    // the period, storage dates
  std::vector<ReceivedPaymentLine> lines;  // oldest first (by date, then by id)
  Decimal total;
  int unreadable = 0;  // payments left out because their amount is no number
};

// The days from `from` to `to` (storage dates; negative when `to` is
// earlier). Throws InvalidInput when either is no date.
long days_between(std::string_view from, std::string_view to);

// The storage date `days` after `date` (a storage or display date). Throws
// InvalidInput when it is no date.
std::string date_plus_days(std::string_view date, long days);

}  // namespace fakturi
