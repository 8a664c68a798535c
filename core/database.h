// The file store: one SQLite file holding the invoices, their items and the
// company details. Every operation opens its own connection and, where it
// writes, runs as one transaction that is committed or rolled back whole.
// Only core/ includes this header; the rest of the program sees core/store.h.
#pragma once

#include "core/numbering.h"
#include "core/schema.h"
#include "core/store.h"

#include <boost/multiprecision/cpp_int.hpp>

#include <array>
#include <cstdint>
#include <filesystem>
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

// How long a connection waits for a lock held by another connection.
inline constexpr int BUSY_TIMEOUT_MS = 5000;

class Database : public Store {
 public:
  // Opens (creating when missing) the file at `path` and ensures the tables.
  // Throws DatabaseError when the file cannot be opened, is not a database, or
  // a table of the program lacks one of its columns (see check_schema); such
  // a file is left as it was.
  explicit Database(std::filesystem::path path);

  const std::filesystem::path& path() const { return path_; }
  std::string location() const override;
  std::unique_ptr<Store> reopen() const override;
  // Reads each page in a read transaction of its own over one connection
  // kept open. Throws DatabaseError when the file cannot be opened.
  std::unique_ptr<PageReader> page_reader() override;

  // Creates the tables `settings`, `invoices`, `invoice_items` and `payments`
  // where missing; existing tables are left exactly as they are. Throws
  // DatabaseError, changing nothing, when a table lacks a column the program
  // reads or writes: the file is not one of this program's databases.
  void init() override;

  // Every key and value of the settings table. Throws DatabaseError.
  std::map<std::string, std::string> settings() override;

  // Inserts or replaces each pair, in order, in one transaction. Throws DatabaseError.
  void save_settings(const std::vector<std::pair<std::string, std::string>>& values) override;

  // The suggested number for the next invoice of the current year: one more
  // than the largest whole number before the first "/" of this year's
  // numbers (those a restore took away included, in the file store), at
  // least three characters, then "/" and the year (011/2025).
  std::string next_number() override;
  // The same for the given year.
  std::string next_number(int year) override;
  // The suggested number of the next document of `kind` in `year`: its
  // series' prefix, then as above over the numbers with that prefix
  // (КО-004/2026 after КО-003/2026). Invoices and cancellations share one series.
  std::string next_number(DocumentKind kind, int year) override;


  // Stores a new invoice with its items at positions 1..n; returns its id.
  // Throws IntegrityError for a number that another invoice has, DatabaseError
  // for other failures; nothing is stored then.
  std::int64_t save_invoice(const InvoiceFields& fields,
                            const std::vector<ItemValues>& items) override;

  // Replaces the header and the items of invoice `id`; `id` and `created_at` stay.
  // Throws IntegrityError for a number that another invoice has or when no
  // invoice has this id, DatabaseError for other failures; nothing changes then.
  void update_invoice(std::int64_t id, const InvoiceFields& fields,
                      const std::vector<ItemValues>& items) override;

  std::int64_t save_invoice(const InvoiceFields& fields, const std::vector<ItemValues>& items,
                            const IssueDetails& details, const CompanyDetails& seller) override;
  void update_invoice(std::int64_t id, const InvoiceFields& fields,
                      const std::vector<ItemValues>& items, const IssueDetails& details,
                      const CompanyDetails* seller) override;
  IssueRecord issue_record(std::int64_t id) override;
  std::string save_logo(std::string_view image) override;
  std::optional<std::string> logo(std::string_view fingerprint) override;

  // Deletes the invoice and, through the cascade, its items. A missing id is no failure.
  void delete_invoice(std::int64_t id) override;

  // Invoices whose number or buyer name matches "%" + search + "%" under
  // SQLite's LIKE (search used unchanged, "%" and "_" are wildcards), newest
  // issue date first, then highest id first. Throws DatabaseError.
  std::vector<InvoiceRow> list_invoices(std::string_view search = "") override;

  // The same invoices in the same order as list_invoices, with only the
  // columns a list shows: reading half the texts makes it about twice as fast
  // over a large file. Throws DatabaseError.
  std::vector<InvoiceSummary> list_invoice_summaries(std::string_view search = "") override;

  // The invoice with this id (none when missing) and its items by position.
  std::pair<std::optional<InvoiceRow>, std::vector<ItemRow>> invoice(std::int64_t id) override;
  bool has_invoice(std::int64_t id) override;

  // The documents that refer to the document `id`, lowest id first: its
  // credit and debit notes and its cancellation, or the invoice issued from
  // a pro-forma. Headers only. Throws DatabaseError.
  std::vector<InvoiceRow> referring_documents(std::int64_t id) override;

  // Every buyer of the stored invoices, most recently invoiced first.
  // Reads in one read transaction. Throws DatabaseError.
  std::vector<KnownBuyer> known_buyers() override;

  // Every item description of the stored invoices, most recently used first
  // (within one invoice, the later position first). Reads in one read
  // transaction. Throws DatabaseError.
  std::vector<KnownItem> known_items() override;
  std::string buyer_email(const std::string& name, const std::string& tax_no) override;
  void save_buyer_email(const std::string& name, const std::string& tax_no,
                        const std::string& email) override;
  std::optional<BuyerAddress> buyer_address(const std::string& name,
                                            const std::string& tax_no) override;
  void save_buyer_address(const std::string& name, const std::string& tax_no,
                          const BuyerAddress& address) override;

  // Records a payment of `amount` received on `paid_on` for the invoice and
  // returns its id; the texts are stored as given. Throws IntegrityError when
  // no invoice has the id, DatabaseError for other failures.
  std::int64_t add_payment(std::int64_t invoice_id, const std::string& paid_on,
                           const std::string& amount, const std::string& note,
                           const std::string& payment_type = {}) override;

  // Deletes the payment. A missing id is no failure. Throws DatabaseError.
  void delete_payment(std::int64_t payment_id) override;

  // The payments of the invoice, oldest first (by date, then by id); none for
  // a missing invoice. Throws DatabaseError.
  std::vector<PaymentRow> payments(std::int64_t invoice_id) override;

  // The payments received from `from` to `to` (storage dates, both included,
  // compared as the stored texts), oldest first (by date, then by id), read
  // in one transaction. Throws DatabaseError.
  std::vector<PaymentRow> list_payments(const std::string& from, const std::string& to) override;

  // The invoices of list_invoice_summaries(search), in its order, each with
  // its due date and its payments summed, read in one snapshot: those dated
  // up to `today` (a storage date; today's local date when empty) as paid,
  // later ones as expected. With `only_unpaid`, only those not fully paid
  // by `today` (paid less than the grand total) and those whose amounts
  // cannot be read. Throws DatabaseError.
  InvoiceList list_invoices_with_payments(std::string_view search = "", bool only_unpaid = false,
                                          std::string_view today = "") override;
  ReceivableList list_receivables(std::string_view today = "") override;

  // The invoices issued from `from` to `to` (storage dates, both included,
  // compared as the stored texts), oldest issue date first, then lowest id,
  // read in one transaction. Throws DatabaseError, and InvalidInput for a
  // stored amount or rate that is no number (the program never stores one).
  std::vector<LedgerRow> sales_ledger(const std::string& from, const std::string& to) override;

  // The VAT of the items of those invoices by rate, summed exactly: rates
  // equal as numbers (18 and 18.0) are one row, named by the shortest form
  // (RateGrouping::value), smaller rates first. Throws as sales_ledger.
  std::vector<VatBreakdownRow> vat_summary(const std::string& from, const std::string& to) override;

  void save_efaktura_record(const EfakturaRecord& record) override;
  void update_efaktura_status(std::int64_t invoice_id, const std::string& code, const std::string& name,
                              const std::string& checked_at) override;
  std::optional<EfakturaRecord> efaktura_record(std::int64_t invoice_id) override;
  std::map<std::int64_t, EfakturaRecord> efaktura_records() override;

 private:
  // The saves above, with the issue details and the seller's copy where given.
  std::int64_t insert_invoice(const InvoiceFields& fields, const std::vector<ItemValues>& items,
                              const IssueDetails* details, const CompanyDetails* seller);
  void replace_invoice(std::int64_t id, const InvoiceFields& fields,
                       const std::vector<ItemValues>& items, const IssueDetails* details,
                       const CompanyDetails* seller);

  std::filesystem::path path_;
};

}  // namespace fakturi
