// The plumbing under every operation of Database: one connection per
// operation, transactions that roll back unless committed, fast SELECTs
// through SQLite's C API, and the order of the invoice list. Shared by the
// sources of the store; callers of the store never include it.
#pragma once

#include "core/database.h"
#include "core/document_rules.h"
#include "core/list_order.h"
#include "core/paths.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fakturi::store {

namespace fs = std::filesystem;

// Foreign keys are off by default in every new connection; without them the
// cascade from invoices to their items would not run. It must run outside a
// transaction, where it would be a no-op.
constexpr const char* ENABLE_FOREIGN_KEYS = R"sql(PRAGMA foreign_keys=ON)sql";

// Writes take the write lock at BEGIN. A deferred transaction would start as
// a reader and upgrade at its first write; when two copies of the program
// do that at once, SQLite refuses one upgrade with SQLITE_BUSY at once
// (waiting could deadlock) instead of letting it wait on the busy timeout.
constexpr const char* BEGIN_WRITE = R"sql(BEGIN IMMEDIATE)sql";
// Reads of more than one statement share one snapshot of the file.
constexpr const char* BEGIN_READ = R"sql(BEGIN DEFERRED)sql";
constexpr const char* COMMIT = R"sql(COMMIT)sql";
constexpr const char* ROLLBACK = R"sql(ROLLBACK)sql";

// SQLiteCpp's exceptions become ours; constraint failures of every kind
// (UNIQUE, NOT NULL, FOREIGN KEY, CHECK, triggers) are integrity violations.
[[noreturn]] inline void rethrow(const SQLite::Exception& e, const fs::path& path) {
  const int code = e.getErrorCode();
  if (code >= 0 && (code & 0xff) == SQLITE_CONSTRAINT) throw IntegrityError(e.what());
  // The lock stayed taken for longer than the busy timeout: another copy of
  // the program is writing, and the same action a little later succeeds.
  if (code >= 0 && ((code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED)) {
    throw DatabaseError(
        "Друга копија на програмата токму запишува во базата. Почекајте малку и обидете се "
        "повторно (" +
        path_utf8(path) + ").");
  }
  throw DatabaseError(std::string(e.what()) + ": " + path_utf8(path));
}

template <class Operation>
decltype(auto) guarded(const fs::path& path, Operation&& operation) {
  try {
    return operation();
  } catch (const SQLite::Exception& e) {
    rethrow(e, path);
  }
}

// SQLite counts the memory it holds under one mutex of the whole process
// unless told otherwise before it starts. The program never asks for that
// count, and threads reading the file at once (the PDFs of a period) would
// take turns at that mutex for every allocation. Called before each opening;
// only the first call, before SQLite has started, configures anything.
inline void skip_sqlite_memory_count() {
  static const int configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  static_cast<void>(configured);
}

// One connection for one operation: the file is created when missing, the
// busy timeout is set and foreign keys are on. Closed when it goes out of scope.
// A connection never leaves its operation, and so never its thread: SQLite
// need not lock a mutex around every call on it.
class Connection {
 public:
  explicit Connection(const fs::path& path, int mode = SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE)
      : db_((skip_sqlite_memory_count(), path_utf8(path)), mode | SQLite::OPEN_NOMUTEX,
            BUSY_TIMEOUT_MS) {
    db_.exec(ENABLE_FOREIGN_KEYS);
  }

  SQLite::Database& db() { return db_; }
  sqlite3* handle() const { return db_.getHandle(); }

 private:
  SQLite::Database db_;
};

// A transaction that is rolled back unless committed.
class Transaction {
 public:
  Transaction(Connection& connection, const char* begin) : connection_(connection) {
    connection_.db().exec(begin);
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  ~Transaction() {
    // SQLite itself ends the transaction after some failures (a full disk,
    // an I/O error); there is nothing left to roll back then.
    if (!committed_ && sqlite3_get_autocommit(connection_.handle()) == 0) {
      connection_.db().tryExec(ROLLBACK);
    }
  }

  void commit() {
    connection_.db().exec(COMMIT);
    committed_ = true;
  }

 private:
  Connection& connection_;
  bool committed_ = false;
};

// A SELECT read through the C API: SQLiteCpp's Column objects copy a shared
// pointer per value, which is most of the cost of reading many rows.
class Query {
 public:
  Query(Connection& connection, const char* sql) : db_(connection.handle()) {
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr);
    stmt_.reset(stmt);
    check(rc);
  }

  void bind(int index, std::string_view text) {
    // The text outlives the query, so SQLite need not copy it. A null data
    // pointer would bind NULL rather than the empty text.
    const char* data = text.data() != nullptr ? text.data() : "";
    check(sqlite3_bind_text64(stmt_.get(), index, data, text.size(), SQLITE_STATIC, SQLITE_UTF8));
  }
  void bind(int index, std::int64_t value) { check(sqlite3_bind_int64(stmt_.get(), index, value)); }

  // Makes the statement ready to run again; the bindings stay.
  void reset() { sqlite3_reset(stmt_.get()); }

  // Moves to the next row; false when there is none.
  bool step() {
    const int rc = sqlite3_step(stmt_.get());
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw SQLite::Exception(db_, rc);
  }

  // The index of the result column `name`; looked up once per statement.
  int column(std::string_view name) const {
    const int count = sqlite3_column_count(stmt_.get());
    for (int i = 0; i < count; ++i) {
      if (const char* n = sqlite3_column_name(stmt_.get(), i); n != nullptr && name == n) return i;
    }
    throw SQLite::Exception("no result column " + std::string(name));
  }

  std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_.get(), column); }
  bool is_null(int column) const { return sqlite3_column_type(stmt_.get(), column) == SQLITE_NULL; }
  // The integer of the column; none for NULL.
  std::optional<std::int64_t> optional_integer(int column) const {
    if (sqlite3_column_type(stmt_.get(), column) == SQLITE_NULL) return std::nullopt;
    return integer(column);
  }

  void text(int column, std::string& out) const {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_.get(), column));
    if (data == nullptr) {
      // NULL reads as the empty text; a null pointer can also mean that
      // SQLite ran out of memory converting the value.
      if (sqlite3_errcode(db_) == SQLITE_NOMEM) throw SQLite::Exception(db_, SQLITE_NOMEM);
      out.clear();
      return;
    }
    out.assign(data, static_cast<std::size_t>(sqlite3_column_bytes(stmt_.get(), column)));
  }
  // The text of the column, valid until the next step; NULL reads as "".
  std::string_view view(int column) const {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_.get(), column));
    if (data == nullptr) {
      if (sqlite3_errcode(db_) == SQLITE_NOMEM) throw SQLite::Exception(db_, SQLITE_NOMEM);
      return {};
    }
    return {data, static_cast<std::size_t>(sqlite3_column_bytes(stmt_.get(), column))};
  }
  std::string text(int column) const {
    std::string out;
    text(column, out);
    return out;
  }

 private:
  void check(int rc) const {
    if (rc != SQLITE_OK) throw SQLite::Exception(db_, rc);
  }

  struct Finalize {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
  };
  sqlite3* db_;
  std::unique_ptr<sqlite3_stmt, Finalize> stmt_;
};

// The list's order, shared with its benchmark.
using fakturi::sort_newest_first;

// Creates the table of the e-Faktura answers where missing.
void add_efaktura_table(Connection& connection);
// Part of opening a file: creates the tables of the invoices' issue details,
// their sellers and the logos where they are missing.
void ensure_issue_tables(Connection& connection);

// Inside the transaction that saves invoice `id`: stores its issue details
// and, when given, its copy of the seller, replacing earlier ones.
void save_issue(Connection& connection, std::int64_t id, const IssueDetails& details,
                const CompanyDetails* seller);

// The issue details and the seller's copy of invoice `id`, as issue_record returns them.
IssueRecord read_issue(Connection& connection, std::int64_t id);
// The picture stored under `fingerprint`; none when there is none.
std::optional<std::string> read_logo(Connection& connection, std::string_view fingerprint);

// The header of the document `id`, kind and reference included; none when missing.
std::optional<InvoiceRow> invoice_header(Connection& connection, std::int64_t id);

// The documents whose reference is `id`, lowest id first, with their items
// when `with_items`.
std::vector<ReferringDocument> referring_documents(Connection& connection, std::int64_t id,
                                                   bool with_items);

// What the document `refers_to` is and what refers to it, items included:
// what check_document needs. Empty without a reference.
ReferenceState reference_state(Connection& connection, std::optional<std::int64_t> refers_to);

// Throws RefusedChange when the document `id` may not be replaced by `fields`
// and `items` (see check_correction and check_document); the kind of a
// document never changes. A missing id passes, for the update to refuse.
void check_update(Connection& connection, std::int64_t id, const InvoiceFields& fields,
                  const std::vector<ItemValues>& items);

// Throws RefusedChange when the invoice `id` may take no payment (check_payment).
void check_payment(Connection& connection, std::int64_t id);

}  // namespace fakturi::store
