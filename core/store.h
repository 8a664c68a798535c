// The invoice store as the rest of the program sees it: the record shapes,
// the failures and the operations, whatever engine keeps the records. Every
// operation that writes runs as one transaction, committed or rolled back
// whole. Above core/, code holds a Store& and includes only this header.
#pragma once

#include "core/amounts.h"
#include "core/company.h"
#include "core/document_kinds.h"
#include "core/items.h"
#include "core/vat.h"

#include <cstdint>
#include <map>
#include <memory>
#include <memory_resource>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fakturi {

// Any failure of the store: the file cannot be opened or created, is not a
// database, stays locked for longer than the busy timeout, the disk is full.
class DatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A rule of the schema refused a change: UNIQUE, NOT NULL or FOREIGN KEY.
class IntegrityError : public DatabaseError {
 public:
  using DatabaseError::DatabaseError;
};

// A change the rules of the kinds of document refuse, checked in the write
// transaction: a credit note beyond what its invoice leaves, a note to a
// cancelled invoice, a correction of an invoice with notes. The text says
// why, in Macedonian, for the user.
class RefusedChange : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The ten texts of an invoice header, in the order the store binds them,
// then the kind of document, the document it refers to (the invoice of a
// note or a cancellation, the pro-forma an invoice was issued from) and the
// reason of a note or a cancellation: a code of the e-invoice lists and text.
struct InvoiceFields {
  std::string number;
  std::string issue_date;
  std::string due_date;
  std::string customer_name;
  std::string customer_address;
  std::string customer_tax_no;
  std::string note;
  std::string subtotal;
  std::string vat_total;
  std::string grand_total;
  DocumentKind kind = DocumentKind::invoice;
  std::optional<std::int64_t> refers_to{};
  std::string reason_code{};
  std::string reason{};
};

// The store's text form of an item: the eight texts it writes to columns 4
// to 11 of `invoice_items`, in their order; made from an Item by item_values.
struct ItemValues {
  std::string description;
  std::string unit;
  std::string quantity;
  std::string price;
  std::string vat_rate;
  std::string base;
  std::string vat_amount;
  std::string total;
  // The e-invoice's tax indicator chosen for the item; empty: the one its
  // rate and the invoice's exemption ground give.
  std::string tax_indicator{};

  friend bool operator==(const ItemValues&, const ItemValues&) = default;
};

// The texts under which `item` is stored: the numbers as decimal texts, digits kept.
ItemValues item_values(const Item& item);
// The same for each of `items`, in order: what save_invoice and update_invoice take.
std::vector<ItemValues> item_values(const std::vector<Item>& items);

// One row of `invoices` as read back.
struct InvoiceRow {
  std::int64_t id = 0;
  std::string number;
  std::string issue_date;
  std::string due_date;
  std::string customer_name;
  std::string customer_address;
  std::string customer_tax_no;
  std::string note;
  std::string subtotal;
  std::string vat_total;
  std::string grand_total;
  std::string created_at;
  DocumentKind kind = DocumentKind::invoice;
  std::optional<std::int64_t> refers_to{};
  std::string reason_code{};
  std::string reason{};
  // The number and issue date of the document it refers to, as invoice(id)
  // reads them for the page; empty in lists and when there is none.
  std::string reference_number{};
  std::string reference_date{};
  // The kind of that document: a cancellation may take back a note.
  DocumentKind reference_kind = DocumentKind::invoice;
};

// One row of `invoice_items` as read back.
struct ItemRow {
  std::int64_t id = 0;
  std::int64_t invoice_id = 0;
  std::int64_t position = 0;
  std::string description;
  std::string unit;
  std::string quantity;
  std::string price;
  std::string vat_rate;
  std::string base;
  std::string vat_amount;
  std::string total;
  std::string tax_indicator{};  // as in ItemValues
};

// An item as stored, its texts read back exactly; nothing is recomputed.
// Throws InvalidInput for a number text that is no decimal.
Item item_from_row(const ItemRow& row);

// The three sums stored with `invoice`, read exactly. Throws InvalidInput for
// a text that is no decimal.
InvoiceSums stored_sums(const InvoiceRow& invoice);

// What the issued-invoices table shows of an invoice: the columns of
// `invoices` it needs, without the address, tax number, note and times.
struct InvoiceSummary {
  std::int64_t id = 0;
  std::string number;
  std::string issue_date;
  std::string customer_name;
  std::string subtotal;
  std::string vat_total;
  std::string grand_total;
  DocumentKind kind = DocumentKind::invoice;
  std::optional<std::int64_t> refers_to{};  // the document it refers to, as in InvoiceRow
};

// A buyer as the invoices remember it: one per distinct name (exact text),
// with the address and tax number of that buyer's invoice with the highest id.
struct KnownBuyer {
  std::string name;
  std::string address;
  std::string tax_no;
  std::int64_t last_invoice_id = 0;
};

// An article or service as the invoices remember it: one per distinct
// description (exact text), with unit, price and rate of its latest use
// (the highest invoice id, then the highest position).
struct KnownItem {
  std::string description;
  std::string unit;
  std::string price;
  std::string vat_rate;
  std::int64_t last_invoice_id = 0;
};

// One row of `payments` as read back: a sum received for an invoice, with
// `paid_on` a storage date and `amount` an amount text.
struct PaymentRow {
  std::int64_t id = 0, invoice_id = 0;
  std::string paid_on, amount, note;
  // The code of its payment type in the tax authority's list ("P10" ...);
  // empty when none was given.
  std::string payment_type;
};

// An invoice as the issued-invoices list shows it, with what has been paid on
// it. The texts lie in the storage of the InvoiceList that holds the row, and
// live as long as that list.
struct InvoiceListRow {
  std::int64_t id = 0;
  std::string_view number, issue_date, due_date, customer_name, subtotal, vat_total, grand_total;
  // The latest date among its payments up to the day of the listing; empty without any.
  std::string_view last_paid_on;
  std::string_view saved_by;  // the server login that saved it; empty in a file
  // The exact sum of the amounts of its payments dated up to the day of the
  // listing, 0 without any; none when one of its payments is no finite
  // decimal text, as in a file another program changed. A payment dated
  // later counts from its date on.
  std::optional<Decimal> paid;
  // The payments dated after the day of the listing: their exact sum, 0
  // without any, and the earliest of their dates.
  Decimal expected;
  std::string_view next_expected_on;
  DocumentKind kind = DocumentKind::invoice;
  std::optional<std::int64_t> refers_to{};  // the document it refers to, as in InvoiceRow
  // Of an invoice: the sum of the grand totals of its credit and debit notes
  // and its cancellation, none without any; `changes_unreadable` when one of
  // them is no finite decimal text.
  std::optional<Decimal> changes;
  bool changes_unreadable = false;
  bool cancelled = false;  // a cancellation refers to it
  // An invoice that corrects a sent one: it owes nothing of its own, and
  // what it changes counts with the invoice it corrects, as a note does
  // (that invoice's `changes` hold its total less the corrected one's).
  bool correction = false;
  // What refers to it, as the list shows it: "Сторнирана: 006/2026",
  // "КО-001/2026, КЗ-001/2026", "Фактурирана: 012/2026"; empty when nothing does.
  std::string_view referring;
};

// The rows of one listing, with one storage for all their texts: a list of
// a hundred thousand invoices is read, sorted and freed without allocating
// and moving a string per text. Moved, never copied, so that the rows' texts
// stay where they are.
class InvoiceList {
 public:
  InvoiceList();
  ~InvoiceList();
  InvoiceList(InvoiceList&&) noexcept;
  InvoiceList& operator=(InvoiceList&&) noexcept;

  // A copy of `text` in the list's storage, valid as long as the list.
  std::string_view keep(std::string_view text);

  std::vector<InvoiceListRow> rows;
  // Whether the company rounds the amount to pay to the denar, as its
  // settings said when the rows were read; what is owed is measured by it.
  bool round_payable = true;

 private:
  std::unique_ptr<std::pmr::monotonic_buffer_resource> texts_;
};

// A tax document as the buyers' balances and the ageing count it: its
// header texts, the buyer's tax number and address, its grand total as
// stored, and its payments summed as in InvoiceListRow (those dated up to
// the day of the listing; a payment on a note or cancellation, or on a
// correction, counts on the row of the invoice it refers to). The texts lie
// in the storage of the ReceivableList that holds the row.
struct ReceivableRow {
  std::int64_t id = 0;
  DocumentKind kind = DocumentKind::invoice;
  std::optional<std::int64_t> refers_to{};
  bool correction = false;  // as in InvoiceListRow
  std::string_view number, issue_date, due_date, customer_name, customer_tax_no, customer_address,
      grand_total;
  std::string_view last_paid_on;  // as in InvoiceListRow
  std::optional<Decimal> paid;    // as in InvoiceListRow
};

// The rows of list_receivables with the storage of their texts; moved, never copied.
struct ReceivableList {
  std::vector<ReceivableRow> rows;
  bool round_payable = true;  // as in InvoiceList
  InvoiceList texts;          // holds the rows' texts; its own rows stay empty
};

// One invoice of the book of issued invoices: its header texts, the VAT of
// its items by rate (grouped as vat_summary groups them), and its stored sums
// read exactly.
//
// A correction (an invoice that replaces a sent one) enters the book in its
// own period as what it changes: its row carries its own number and date, the
// replaced invoice's number as `reference`, and the correction's sums and VAT
// by rate less the replaced invoice's, at every rate of either. The replaced
// invoice keeps its own row, as issued, in its own period.
struct LedgerRow {
  std::int64_t id = 0;
  DocumentKind kind = DocumentKind::invoice;
  // The number of the invoice a note, cancellation or correction refers to.
  std::string reference;
  bool correction = false;  // an invoice that replaces `reference`: its amounts are the difference
  std::string number, issue_date, due_date, customer_name, customer_tax_no;
  std::vector<VatBreakdownRow> by_rate;
  Decimal subtotal, vat_total, grand_total;
};

// What the tax authority's e-invoice gateway answered for an invoice it
// accepted, and the document's status there as last asked. Times are as the
// gateway gave them.
struct EfakturaRecord {
  std::int64_t invoice_id = 0;
  std::string euid, qr_link, received_at;
  std::string status_code, status_name, status_checked_at;
};

// The buyer's details an e-invoice needs beyond the invoice's header, kept
// with the buyer (as its e-mail address is) and offered again for it: the
// address in four parts, the country and the VAT number.
struct BuyerAddress {
  std::string street, number, postal_code, city;
  std::string country_code;  // ISO alpha-2 (MK); empty: MK
  std::string vat_number;    // "МК" and the ЕДБ for a VAT payer; empty: none

  // True when no part is given.
  bool empty() const {
    return street.empty() && number.empty() && postal_code.empty() && city.empty() &&
           country_code.empty() && vat_number.empty();
  }
  friend bool operator==(const BuyerAddress&, const BuyerAddress&) = default;
};

// What an invoice keeps of its issue besides its header and items.
struct IssueDetails {
  std::string supply_date;     // storage date of the supply; empty: the issue date
  std::string exemption_code;  // the tax indicator of the ground for no VAT; empty: none

  friend bool operator==(const IssueDetails&, const IssueDetails&) = default;
};

// An invoice's issue as stored: its details (empty for an invoice saved
// before they were kept) and the seller's details as they were when it was
// issued (none for such an invoice, whose page prints today's details).
struct IssueRecord {
  IssueDetails details;
  std::optional<CompanyDetails> seller;  // round_payable is not kept with it
};

// The largest logo the store keeps, in bytes, and what a larger one is told.
inline constexpr std::size_t MAX_LOGO_BYTES = 8 * 1024 * 1024;
inline constexpr const char* LOGO_TOO_LARGE_MESSAGE = "Сликата е поголема од 8 MB.";

// An invoice as its page needs it: its row, its items by position and its
// issue record, read in one snapshot of the store.
struct PageRecord {
  InvoiceRow invoice;
  std::vector<ItemRow> items;
  IssueRecord issue;
};

// Reads the pages of many invoices one after another, as a batch of PDFs
// does, without opening the store anew for every read. Used on one thread
// at a time; it holds no lock between its calls, so other handles write
// meanwhile.
class PageReader {
 public:
  virtual ~PageReader() = default;
  // Invoice `id` as its page needs it; none when it is missing.
  // Throws DatabaseError.
  virtual std::optional<PageRecord> page(std::int64_t id) = 0;
  // The picture of this fingerprint (Store::logo). Throws DatabaseError.
  virtual std::optional<std::string> logo(std::string_view fingerprint) = 0;
};

class Store {
 public:
  virtual ~Store() = default;

  // Where the store is: the file path as UTF-8, or the server and database.
  virtual std::string location() const = 0;

  // A new, independent handle on the same store, for work on another thread.
  // Throws DatabaseError when it cannot be opened.
  virtual std::unique_ptr<Store> reopen() const = 0;

  // A reader of pages over this handle, which must outlive it. This one
  // reads through the handle's own operations, one after another; an engine
  // may read each page in one snapshot through a connection kept open.
  // Throws DatabaseError when it cannot be opened.
  virtual std::unique_ptr<PageReader> page_reader();

  // Creates the tables `settings`, `invoices`, `invoice_items` and `payments`
  // where missing; existing tables are left exactly as they are. Throws
  // DatabaseError, changing nothing, when a table lacks a column the program
  // reads or writes: the file is not one of this program's databases.
  virtual void init() = 0;

  // Every key and value of the settings table. Throws DatabaseError.
  virtual std::map<std::string, std::string> settings() = 0;

  // The company's details among the settings. Throws DatabaseError.
  CompanyDetails company_details() { return fakturi::company_details(settings()); }

  // Inserts or replaces each pair, in order, in one transaction. Throws DatabaseError.
  virtual void save_settings(const std::vector<std::pair<std::string, std::string>>& values) = 0;

  // The suggested number for the next invoice of the current year: one more
  // than the largest whole number before the first "/" of this year's
  // numbers (those a restore took away included, in the file store), at
  // least three characters, then "/" and the year (011/2025).
  virtual std::string next_number() = 0;
  // The same for the given year.
  virtual std::string next_number(int year) = 0;
  // The suggested number of the next document of `kind` in `year`: its
  // series' prefix, then as above over the numbers with that prefix
  // (КО-004/2026 after КО-003/2026). Invoices and cancellations share one series.
  virtual std::string next_number(DocumentKind kind, int year) = 0;

  // Stores a new invoice with its items at positions 1..n; returns its id.
  // Throws IntegrityError for a number that another invoice has, RefusedChange
  // when the kind's rules refuse the document (see check_document in
  // core/document_rules.h), DatabaseError for other failures; nothing is stored then.
  virtual std::int64_t save_invoice(const InvoiceFields& fields,
                                    const std::vector<ItemValues>& items) = 0;

  // Replaces the header and the items of invoice `id`; `id` and `created_at` stay.
  // Throws IntegrityError for a number that another invoice has or when no
  // invoice has this id, RefusedChange when notes or a cancellation refer to
  // the invoice, the kind would change or the kind's rules refuse the new
  // version, DatabaseError for other failures; nothing changes then.
  virtual void update_invoice(std::int64_t id, const InvoiceFields& fields,
                              const std::vector<ItemValues>& items) = 0;

  // save_invoice, keeping with the invoice its issue details and `seller`,
  // the copy of the company's details its page prints, in the same transaction.
  virtual std::int64_t save_invoice(const InvoiceFields& fields,
                                    const std::vector<ItemValues>& items,
                                    const IssueDetails& details, const CompanyDetails& seller) = 0;

  // update_invoice, replacing the issue details; the stored copy of the
  // seller is replaced by `seller` when given, else kept (an invoice saved
  // without one keeps printing today's details). Throws as update_invoice.
  virtual void update_invoice(std::int64_t id, const InvoiceFields& fields,
                              const std::vector<ItemValues>& items, const IssueDetails& details,
                              const CompanyDetails* seller) = 0;

  // The issue details and the seller's copy of invoice `id`; empty details
  // and no seller for an invoice saved without them, or a missing one.
  // Throws DatabaseError.
  virtual IssueRecord issue_record(std::int64_t id) = 0;

  // Keeps the image once under its fingerprint (SHA-256, hex), which it
  // returns. Throws InvalidInput for an image larger than MAX_LOGO_BYTES,
  // DatabaseError.
  virtual std::string save_logo(std::string_view image) = 0;

  // The image kept under `fingerprint`; none when there is none. Throws DatabaseError.
  virtual std::optional<std::string> logo(std::string_view fingerprint) = 0;

  // Deletes the invoice and, through the cascade, its items. A missing id is no
  // failure. Throws RefusedChange, naming them, while notes or a cancellation
  // refer to it.
  virtual void delete_invoice(std::int64_t id) = 0;

  // Invoices whose number or buyer name matches "%" + search + "%" under
  // SQLite's LIKE (search used unchanged, "%" and "_" are wildcards), newest
  // issue date first, then highest id first. Throws DatabaseError.
  virtual std::vector<InvoiceRow> list_invoices(std::string_view search = "") = 0;

  // The same invoices in the same order as list_invoices, with only the
  // columns a list shows: reading half the texts makes it about twice as fast
  // over a large file. Throws DatabaseError.
  virtual std::vector<InvoiceSummary> list_invoice_summaries(std::string_view search = "") = 0;

  // The invoice with this id (none when missing) and its items by position.
  virtual std::pair<std::optional<InvoiceRow>, std::vector<ItemRow>> invoice(std::int64_t id) = 0;

  // True when an invoice with this id is stored; reads nothing else.
  virtual bool has_invoice(std::int64_t id) = 0;

  // The documents that refer to the document `id`, lowest id first: its
  // credit and debit notes and its cancellation, or the invoice issued from
  // a pro-forma. Headers only. Throws DatabaseError.
  virtual std::vector<InvoiceRow> referring_documents(std::int64_t id) = 0;

  // Every buyer of the stored invoices, most recently invoiced first.
  // Reads in one read transaction. Throws DatabaseError.
  virtual std::vector<KnownBuyer> known_buyers() = 0;

  // Every item description of the stored invoices, most recently used first
  // (within one invoice, the later position first). Reads in one read
  // transaction. Throws DatabaseError.
  virtual std::vector<KnownItem> known_items() = 0;

  // The e-mail address kept for the buyer of `name` and `tax_no`: under its
  // tax number where it has one (spaces around it ignored), else under its
  // exact name, as the buyers' balances group invoices. Empty when none is
  // kept. Throws DatabaseError.
  virtual std::string buyer_email(const std::string& name, const std::string& tax_no) = 0;

  // Keeps `email` as that buyer's address, replacing the one kept before; an
  // empty text keeps none. Throws DatabaseError.
  virtual void save_buyer_email(const std::string& name, const std::string& tax_no,
                                const std::string& email) = 0;

  // The address parts, country and VAT number kept for the buyer of `name`
  // and `tax_no`, under the key buyer_email uses; none when none are kept.
  // Throws DatabaseError.
  virtual std::optional<BuyerAddress> buyer_address(const std::string& name,
                                                    const std::string& tax_no) = 0;

  // Keeps `address` for that buyer, replacing what was kept before and
  // leaving its e-mail address as it is. Throws DatabaseError.
  virtual void save_buyer_address(const std::string& name, const std::string& tax_no,
                                  const BuyerAddress& address) = 0;

  // Records a payment of `amount` received on `paid_on` for the invoice and
  // returns its id; the texts are stored as given, `payment_type` the code of
  // the tax authority's list or empty for none given. Throws IntegrityError
  // when no invoice has the id, RefusedChange for a pro-forma, a cancellation
  // or a cancelled invoice, DatabaseError for other failures.
  virtual std::int64_t add_payment(std::int64_t invoice_id, const std::string& paid_on,
                                   const std::string& amount, const std::string& note,
                                   const std::string& payment_type = {}) = 0;

  // Deletes the payment. A missing id is no failure. Throws DatabaseError.
  virtual void delete_payment(std::int64_t payment_id) = 0;

  // The payments of the invoice, oldest first (by date, then by id); none for
  // a missing invoice. Throws DatabaseError.
  virtual std::vector<PaymentRow> payments(std::int64_t invoice_id) = 0;

  // The payments received from `from` to `to` (storage dates, both included,
  // compared as the stored texts), oldest first (by date, then by id), read
  // in one transaction. Throws DatabaseError.
  virtual std::vector<PaymentRow> list_payments(const std::string& from, const std::string& to) = 0;

  // The invoices of list_invoice_summaries(search), in its order, each with
  // its due date and its payments summed, read in one snapshot: those dated
  // up to `today` (a storage date; today's local date when empty) as paid,
  // later ones as expected. With `only_unpaid`, only those not fully paid
  // by `today` (paid less than the amount to pay, the grand total rounded to
  // the denar when the company rounds it) and those whose amounts cannot be
  // read. Throws DatabaseError.
  virtual InvoiceList list_invoices_with_payments(std::string_view search = "",
                                                  bool only_unpaid = false,
                                                  std::string_view today = "") = 0;

  // Every tax document (pro-formas left out), lowest id first, with its
  // payments summed as list_invoices_with_payments sums them for the same
  // `today`, read in one snapshot: what the buyers' balances need, without
  // the columns they do not. Throws DatabaseError.
  virtual ReceivableList list_receivables(std::string_view today = "") = 0;

  // The invoices issued from `from` to `to` (storage dates, both included,
  // compared as the stored texts), oldest issue date first, then lowest id,
  // read in one transaction. Throws DatabaseError, and InvalidInput for a
  // stored amount or rate that is no number (the program never stores one).
  virtual std::vector<LedgerRow> sales_ledger(const std::string& from, const std::string& to) = 0;

  // The VAT of the items of those invoices by rate, summed exactly: rates
  // equal as numbers (18 and 18.0) are one row, named by the shortest form
  // (RateGrouping::value), smaller rates first. A correction counts as what
  // it changes, the items of the invoice it replaces taken away, as in
  // sales_ledger. Throws as sales_ledger.
  virtual std::vector<VatBreakdownRow> vat_summary(const std::string& from,
                                                   const std::string& to) = 0;

  // Records the gateway's answer for an invoice. Throws IntegrityError when
  // the invoice is missing or already has one (an EUID is never replaced),
  // DatabaseError for other failures. An invoice with a record can no longer
  // be deleted (IntegrityError): the authority keeps it.
  virtual void save_efaktura_record(const EfakturaRecord& record) = 0;

  // Replaces the status of the invoice's record; no record, no change.
  // Throws DatabaseError.
  virtual void update_efaktura_status(std::int64_t invoice_id, const std::string& code, const std::string& name,
                                      const std::string& checked_at) = 0;

  // The record of the invoice, or none. Throws DatabaseError.
  virtual std::optional<EfakturaRecord> efaktura_record(std::int64_t invoice_id) = 0;

  // Every record, by invoice id, for the list. Throws DatabaseError.
  virtual std::map<std::int64_t, EfakturaRecord> efaktura_records() = 0;
};

// The distinct rates of the rows' breakdowns, in breakdown order: the rate
// columns of a ledger.
std::vector<std::string> ledger_rates(const std::vector<LedgerRow>& ledger);

// The VAT by rate of the ledger's rows, added up exactly: what vat_summary
// gives for the same period, without reading the file again.
std::vector<VatBreakdownRow> vat_summary_of(const std::vector<LedgerRow>& ledger);

// Opens the store at `location`: a postgresql:// URI as the server store,
// logging in with `password` (see core/server.h), and anything else as the
// path of a file (created when missing, the tables ensured). Throws
// DatabaseError as the engine's constructor does.
std::unique_ptr<Store> open_store(const std::string& location, const std::string& password = {});

}  // namespace fakturi
