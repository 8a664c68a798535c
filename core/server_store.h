// The server store: the invoice book in a PostgreSQL database, reached
// through libpq. Every operation has the meaning it has in the file store
// (core/database.h) and writes as one transaction; the store keeps one
// connection, checks it before each operation and opens a new one when the
// server dropped it. Only core/ includes this header.
#pragma once

#include "core/server.h"
#include "core/store.h"

#include <memory>
#include <string>

namespace fakturi {

namespace server {
class Connection;
}

class ServerStore : public Store {
 public:
  // Connects to `uri` with `password` and checks the schema, creating it in
  // an empty database. Throws ServerError.
  ServerStore(std::string uri, std::string password);
  ~ServerStore() override;

  // postgresql://user@host:port/database, without the password.
  std::string location() const override;
  std::unique_ptr<Store> reopen() const override;

  void init() override;
  std::map<std::string, std::string> settings() override;
  void save_settings(const std::vector<std::pair<std::string, std::string>>& values) override;
  std::string next_number() override;
  std::string next_number(int year) override;
  // The suggested number of the next document of `kind` in `year`: its
  // series' prefix, then as above over the numbers with that prefix
  // (КО-004/2026 after КО-003/2026). Invoices and cancellations share one series.
  std::string next_number(DocumentKind kind, int year) override;

  std::int64_t save_invoice(const InvoiceFields& fields,
                            const std::vector<ItemValues>& items) override;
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
  void delete_invoice(std::int64_t id) override;
  std::vector<InvoiceRow> list_invoices(std::string_view search = "") override;
  std::vector<InvoiceSummary> list_invoice_summaries(std::string_view search = "") override;
  std::pair<std::optional<InvoiceRow>, std::vector<ItemRow>> invoice(std::int64_t id) override;
  bool has_invoice(std::int64_t id) override;

  // The documents that refer to the document `id`, lowest id first: its
  // credit and debit notes and its cancellation, or the invoice issued from
  // a pro-forma. Headers only. Throws DatabaseError.
  std::vector<InvoiceRow> referring_documents(std::int64_t id) override;
  std::vector<KnownBuyer> known_buyers() override;
  std::vector<KnownItem> known_items() override;
  std::string buyer_email(const std::string& name, const std::string& tax_no) override;
  void save_buyer_email(const std::string& name, const std::string& tax_no,
                        const std::string& email) override;
  std::optional<BuyerAddress> buyer_address(const std::string& name,
                                            const std::string& tax_no) override;
  void save_buyer_address(const std::string& name, const std::string& tax_no,
                          const BuyerAddress& address) override;
  std::int64_t add_payment(std::int64_t invoice_id, const std::string& paid_on,
                           const std::string& amount, const std::string& note,
                           const std::string& payment_type = {}) override;
  void delete_payment(std::int64_t payment_id) override;
  std::vector<PaymentRow> payments(std::int64_t invoice_id) override;
  void save_efaktura_record(const EfakturaRecord& record) override;
  void update_efaktura_status(std::int64_t invoice_id, const std::string& code, const std::string& name,
                              const std::string& checked_at) override;
  std::optional<EfakturaRecord> efaktura_record(std::int64_t invoice_id) override;
  std::map<std::int64_t, EfakturaRecord> efaktura_records() override;
  std::vector<PaymentRow> list_payments(const std::string& from, const std::string& to) override;
  InvoiceList list_invoices_with_payments(std::string_view search = "", bool only_unpaid = false,
                                          std::string_view today = "") override;
  ReceivableList list_receivables(std::string_view today = "") override;
  std::vector<LedgerRow> sales_ledger(const std::string& from, const std::string& to) override;
  std::vector<VatBreakdownRow> vat_summary(const std::string& from, const std::string& to) override;

  // The URI and password it connects with, for a second connection of the
  // same login (a backup's snapshot).
  const std::string& uri() const { return uri_; }
  const std::string& password() const { return password_; }

 private:
  // The save and the update, with the issue details and the seller's copy
  // when given (else the invoice's issue rows are left as they are). The save
  // takes both or neither.
  std::int64_t insert_invoice(const InvoiceFields& fields, const std::vector<ItemValues>& items,
                              const IssueDetails* details, const CompanyDetails* seller);
  void replace_invoice(std::int64_t id, const InvoiceFields& fields,
                       const std::vector<ItemValues>& items, const IssueDetails* details,
                       const CompanyDetails* seller);

  // The connection, opened anew when there is none or the server dropped it.
  server::Connection& connection();
  // A second connection, for reading beside the first in the same snapshot.
  server::Connection& side_connection();

  std::string uri_;
  std::string password_;
  std::unique_ptr<server::Connection> connection_;
  std::unique_ptr<server::Connection> side_;
};

}  // namespace fakturi
