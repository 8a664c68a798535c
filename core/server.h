// The invoice book on a database server, as the window and the workflows see
// it: where a server book is (a connection URI), what can go wrong when
// connecting, the check behind "Провери ја врската", the upgrade of an older
// schema and the move of a file's book onto the server. The store itself is
// reached through open_store (core/store.h) like the file's.
#pragma once

#include "core/store.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace fakturi {

// How a connection is encrypted. verify_full checks the server's certificate
// against `root_certificate`; require encrypts without knowing whom it talks
// to; none leaves it to libpq (encrypted where the server offers it), which
// only a URI given by hand asks for.
enum class ServerEncryption { verify_full, require, none };

// Where a server book is. The password is never part of it.
struct ServerLogin {
  std::string host;
  int port = 5432;
  std::string database = "fakturi";
  std::string user;
  ServerEncryption encryption = ServerEncryption::verify_full;
  std::string root_certificate;  // the server's (or its authority's) certificate file, UTF-8

  bool operator==(const ServerLogin&) const = default;
};

// The libpq URI of `login`: postgresql://user@host:port/database?sslmode=...,
// with every part percent-encoded.
std::string server_uri(const ServerLogin& login);

// True when `location` names a server (a postgresql:// or postgres:// URI)
// rather than a file.
bool is_server_location(std::string_view location);

// The login that `uri` names; none when it is no server URI libpq can read.
// A password in the URI is dropped.
std::optional<ServerLogin> parse_server_uri(std::string_view uri);

// Why a server book could not be opened, for the window to offer the right way out.
enum class ServerFailure {
  unreachable,     // no answer: wrong host or port, the server down, the network away, a timeout
  password,        // the server refused the login or its password, or asked for one not given
  no_database,     // the server has no database of that name
  certificate,     // the encryption could not be set up or the certificate not verified
  not_our_schema,  // the database holds tables of another program, or is not in UTF8
  no_tables,       // an empty database and a login that may not create the tables
  schema_too_old,  // the tables are of an earlier version; upgrade_server_schema brings them up
  lost,            // the connection broke during an operation
  other,
};

// A failure of a server book, with its Macedonian text (the server's own
// words in parentheses where they help) and its kind.
class ServerError : public DatabaseError {
 public:
  ServerError(ServerFailure failure, const std::string& text)
      : DatabaseError(text), failure_(failure) {}
  ServerFailure failure() const { return failure_; }

 private:
  ServerFailure failure_;
};

// The schema version this program writes and reads on a server.
inline constexpr int SERVER_SCHEMA_VERSION = 6;

// Tries the server book at `uri` with `password` without changing anything:
// connects, and checks the database as opening it would. Returns a Macedonian
// sentence saying what was found (the book with its number of invoices, or
// an empty database whose tables opening will create). Throws ServerError
// with the reason otherwise.
std::string check_server(const std::string& uri, const std::string& password);

// Opens the server book at `uri` with `password` (empty: none, or libpq's own
// sources such as a password file), creating the tables in an empty database.
// Throws ServerError with the reason, the database left untouched.
std::unique_ptr<Store> open_server_store(const std::string& uri, const std::string& password);

// Brings the tables of the server book at `uri` up to SERVER_SCHEMA_VERSION
// (or creates them in an empty database) under the login `owner` with
// `owner_password`, a login that may change tables; both are used for this
// one connection and kept nowhere. Throws ServerError.
void upgrade_server_schema(const std::string& uri, const std::string& owner,
                           const std::string& owner_password);

// What a book holds, counted the same way on both sides of a move: the rows
// of each table, and the exact sum of each amount column ("invoices.subtotal"
// and so on; a text that is no number counted apart after a "+?").
struct BookCounts {
  std::map<std::string, std::int64_t> rows;
  std::map<std::string, std::string> sums;

  bool operator==(const BookCounts&) const = default;
};

// Copies every row of the file book at `file` (ids, numbers, dates, times,
// items, payments, settings, and where each id sequence stands) into the
// server book at `uri`, creating its tables when the database is empty, in
// one transaction: the counts and sums of both sides are compared before the
// commit, and the copy is committed only when they agree. Returns them.
// Throws ServerError (other) when the server book already holds an invoice,
// DatabaseError when the file is no sound book of this program, the sides
// disagree or a step fails; the server book is then as it was.
BookCounts move_book_to_server(const std::filesystem::path& file, const std::string& uri,
                               const std::string& password);

// Writes the server book at `uri`, as one snapshot, to `destination` as an
// ordinary file book of this program (what the file store creates, with the
// same ids and where each id sequence stands), so that it can be inspected,
// kept and restored like any backup. The file is written beside
// `destination` under another name, checked, and only then renamed over it.
// Throws DatabaseError; `destination` is then as it was.
void copy_server_book_to_file(const std::string& uri, const std::string& password,
                              const std::filesystem::path& destination);

// Backs up the book `store` to `destination` as a file book: a file store
// through SQLite's online backup (backup_database), a server store through
// copy_server_book_to_file. Throws DatabaseError as they do.
void back_up_book(Store& store, const std::filesystem::path& destination);

// The counts and sums of the file book at `file`, as move_book_to_server
// compares them. Throws DatabaseError.
BookCounts count_file_book(const std::filesystem::path& file);

}  // namespace fakturi
