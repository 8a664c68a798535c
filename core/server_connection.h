// The plumbing under the server store: one libpq connection with its
// timeouts, statements run with bound parameters only, results read by
// column, transactions that roll back unless committed, and libpq's failures
// turned into the store's. Shared by the server store's sources.
#pragma once

#include "core/server.h"
#include "core/store.h"

#include <libpq-fe.h>

#include <charconv>
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace fakturi::server {

// How long connecting may take before the server counts as unreachable, and
// how long one statement may run: the window never waits longer on a dead
// network or a stuck server.
inline constexpr int CONNECT_TIMEOUT_SECONDS = 10;
inline constexpr int STATEMENT_TIMEOUT_MS = 30000;

// The Macedonian reason for a failed connection attempt, from libpq's message
// and what the connection knows about the password.
ServerError connect_failure(PGconn* connection, const std::string& where);

// The login may not do what a statement asked (no right on a table, no right
// to create one).
class InsufficientPrivilege : public DatabaseError {
 public:
  using DatabaseError::DatabaseError;
};

// A parameter of a statement, as the text libpq sends.
class Param {
 public:
  Param(std::string_view text) : text_(text) {}   // NOLINT: parameters convert implicitly
  Param(const std::string& text) : text_(text) {}  // NOLINT
  Param(const char* text) : text_(text) {}         // NOLINT
  Param(std::int64_t value) : text_(std::to_string(value)) {}  // NOLINT
  Param(int value) : text_(std::to_string(value)) {}           // NOLINT

  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// A PostgreSQL text array holding `texts`, for binding a whole list in one parameter.
std::string text_array(const std::vector<std::string_view>& texts);

// A statement's result, freed with it. Columns are found by name.
class Result {
 public:
  explicit Result(PGresult* result) : result_(result) {}

  int rows() const { return PQntuples(result_.get()); }
  int column(const char* name) const;
  bool null(int row, int column) const { return PQgetisnull(result_.get(), row, column) != 0; }
  std::string_view view(int row, int column) const {
    return {PQgetvalue(result_.get(), row, column),
            static_cast<std::size_t>(PQgetlength(result_.get(), row, column))};
  }
  std::string text(int row, int column) const { return std::string(view(row, column)); }
  std::int64_t integer(int row, int column) const;
  std::int64_t affected() const;

 private:
  struct Clear {
    void operator()(PGresult* result) const { PQclear(result); }
  };
  std::unique_ptr<PGresult, Clear> result_;
};

// One connection to the server. Not shared between threads.
class Connection {
 public:
  // Connects to `uri`; a non-empty `password` and `user` replace the URI's.
  // Throws ServerError with the reason.
  Connection(const std::string& uri, const std::string& password, const std::string& user = {});
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // False once the server has dropped the connection: what it sent while
  // the connection lay idle is read first, so a restart of the server since
  // the last operation shows here before a statement is sent.
  bool alive();

  // Runs `sql` with `params` bound as texts. Throws IntegrityError when a
  // rule of the schema refuses the change, ServerError (lost) when the
  // connection broke, DatabaseError otherwise.
  Result run(const char* sql, const std::vector<Param>& params = {});

  // Runs `sql` as run does, through a statement that this connection prepares
  // the first time it meets the text and reuses after: the server parses and
  // plans it once. For the fixed statements that run again and again.
  Result run_prepared(const char* sql, const std::vector<Param>& params = {});

  // Runs the statements of `script`, which has no parameters, one after the
  // other. Throws as run.
  void run_script(const char* script);

  // COPY ... FROM STDIN: `sql` starts it, `send` hands over rows in COPY's
  // text format, `end` finishes it. Throws as run.
  void copy_begin(const char* sql);
  void copy_send(std::string_view data);
  void copy_end();

  // COPY ... TO STDOUT: runs `sql` and calls `row(fields)` for every row,
  // with the row's fields unescaped from COPY's text format (valid during
  // the call). For reading many rows: no result holds them all at once.
  // Throws as run.
  void copy_out(const char* sql,
                const std::function<void(const std::vector<std::string_view>&)>& row);

  // The login of this connection, as the server knows it.
  std::string user() const { return PQuser(connection_); }
  // host:port/database, for messages.
  std::string where() const;

 private:
  // Throws the store's failure for `raw`, a result that failed, or nothing
  // when it succeeded.
  void check(PGresult* raw);
  // The parameters' texts for libpq. Throws DatabaseError for a text with a NUL.
  static std::vector<const char*> values_of(const std::vector<Param>& params);

  PGconn* connection_ = nullptr;
  // The statements prepared on this connection: their text, and their names.
  std::unordered_map<std::string, std::string> prepared_;
};

// A transaction that is rolled back unless committed. `begin` is the
// statement that opens it.
class Transaction {
 public:
  Transaction(Connection& connection, const char* begin);
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();
  void commit();

 private:
  Connection& connection_;
  bool open_ = true;
};

// `text` as a value of COPY's text format.
void append_copy_text(std::string& out, std::string_view text);

// Reads that see one state of the book.
inline constexpr const char* BEGIN_READ = "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY";
inline constexpr const char* BEGIN_WRITE = "BEGIN";

// Checks the schema of the database on `connection`, creating it in an
// empty database. Throws ServerError: not_our_schema for a database of
// another program (other tables, a version table not of this program's shape,
// columns missing, not UTF8), no_tables, schema_too_old.
void ensure_schema(Connection& connection);

// Checks the schema as ensure_schema does, changing nothing. Returns the
// number of invoices, or none for an empty database. Throws ServerError
// (not_our_schema, schema_too_old).
std::optional<std::int64_t> check_schema(Connection& connection);

// Creates or upgrades the schema, for a login that may change tables.
void upgrade_schema(Connection& connection);

inline std::int64_t to_integer(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    throw DatabaseError("the server returned no integer: " + std::string(text));
  }
  return value;
}

}  // namespace fakturi::server
