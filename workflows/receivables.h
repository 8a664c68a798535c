// Reading the invoices and payments of the store for the buyers' balances
// and the ageing (core/receivables.h).
#pragma once

#include "core/receivables.h"
#include "core/store.h"
#include "document/batch_export.h"

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fakturi {

struct Receivables {
  std::vector<ReceivableDocument> documents;
  // Invoices left out because their amount or a payment is no number, as in
  // a file another program changed.
  int unreadable = 0;
};

// Every stored invoice with its payments. With `dated_after`, a storage
// date, each invoice paid later than it also gets its payments with their
// dates, as the ageing at that date needs; without, only the sums are read.
// Throws DatabaseError.
Receivables read_receivables(Store& store, std::string_view dated_after = {});

// Every stored invoice with all its payments and their dates and notes, as
// a buyer's card and the open items need them. Throws DatabaseError.
Receivables read_receivables_with_payments(Store& store);

// The balance of every buyer as of `today` (a storage date). Throws DatabaseError.
std::vector<BuyerBalance> read_buyer_balances(Store& store, std::string_view today);

// The ageing as at `as_at` (a storage date). Throws DatabaseError.
Ageing read_ageing(Store& store, std::string_view as_at);

// The card of the buyer under `key` (buyer_key). Throws DatabaseError.
BuyerCard read_buyer_card(Store& store, std::string_view key);

// The open items of the buyer under `key` as at `as_at`. Throws DatabaseError.
OpenItems read_open_items(Store& store, std::string_view key, std::string_view as_at);

// The days a buyer is given to confirm or dispute a statement unless the
// user chooses otherwise, and the bounds of the choice.
inline constexpr int DEFAULT_REPLY_DAYS = 8;
inline constexpr int MAX_REPLY_DAYS = 365;

// The statement of open items of the buyer under `key` as at `as_at`,
// written into `folder` (made when missing) under statement_file_name;
// returns the file. Throws DatabaseError, FontNotFound,
// std::filesystem::filesystem_error naming the path, PdfError.
std::filesystem::path write_statement(Store& store, std::string_view key, std::string_view as_at,
                                      int reply_days, const std::filesystem::path& folder);

// What write_statements did, and for how many buyers with a balance.
struct StatementsResult {
  BatchResult batch;
  int unreadable = 0;  // invoices left out, as in Receivables
};

// The statements of every buyer whose balance as at `as_at` is not zero,
// written into `folder` on the batch writer's threads. Throws as
// write_statement, before anything is written.
StatementsResult write_every_statement(Store& store, std::string_view as_at, int reply_days,
                                       const std::filesystem::path& folder,
                                       const BatchOptions& options = {});

// The payments received from `from` to `to` (storage dates, both included)
// with the number and buyer of the invoice each paid. Throws DatabaseError.
PaymentsReceived read_payments_received(Store& store, const std::string& from,
                                        const std::string& to);

// The reminder is refused: the buyer has nothing late as at the date.
class NothingLate : public std::runtime_error {
 public:
  NothingLate() : std::runtime_error("Купувачот нема задоцнети фактури.") {}
};

// The reminder of the late invoices of the buyer under `key` as at `as_at`,
// to be paid by `pay_by` (a storage date), written into `folder` under
// reminder_file_name; returns the file. Throws NothingLate when no invoice
// is late, and as write_statement.
std::filesystem::path write_reminder(Store& store, std::string_view key, std::string_view as_at,
                                     const std::string& pay_by,
                                     const std::filesystem::path& folder);

}  // namespace fakturi
