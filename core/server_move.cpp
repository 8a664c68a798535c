// Moving a book between a file and a server: every row of every table with
// its id, in one transaction on the receiving side, counted and summed on
// both sides before it counts as done.
#include "core/backup.h"
#include "core/database.h"
#include "core/paths.h"
#include "core/payment_status.h"
#include "core/server_store.h"
#include "core/server.h"
#include "core/server_connection.h"
#include "core/store_internal.h"
#include "platform/system.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace fakturi {
namespace {

namespace fs = std::filesystem;

// A table as both sides hold it: its columns in order, which of them are
// integers, and which hold amounts to sum.
struct Table {
  const char* name;
  std::vector<const char*> columns;
  std::vector<const char*> integers;
  std::vector<const char*> amounts;
  bool has_id;
  // Columns of bytes: hexadecimal on the way through the server's text.
  std::vector<const char*> binary{};
  // Columns that may hold no value, which goes through as no value.
  std::vector<const char*> nullable{};
  // Text columns a file gains when the program opens it, with an empty
  // default; a file not opened since reads as holding the default.
  std::vector<const char*> added_on_open{};
};

const std::array<Table, 8> TABLES = {{
    {"settings", {"key", "value"}, {}, {}, false},
    {"invoices",
     {"id", "number", "issue_date", "due_date", "customer_name", "customer_address",
      "customer_tax_no", "note", "subtotal", "vat_total", "grand_total", "created_at", "kind",
      "refers_to", "reason_code", "reason"},
     {"id", "refers_to"},
     {"subtotal", "vat_total", "grand_total"},
     true,
     {},
     {"refers_to"}},
    {"invoice_items",
     {"id", "invoice_id", "position", "description", "unit", "quantity", "price", "vat_rate",
      "base", "vat_amount", "total"},
     {"id", "invoice_id", "position"},
     {"quantity", "price", "base", "vat_amount", "total"},
     true},
    {"payments",
     {"id", "invoice_id", "paid_on", "amount", "note", "payment_type"},
     {"id", "invoice_id"},
     {"amount"},
     true,
     {},
     {},
     {"payment_type"}},
    // What each invoice keeps of its issue, and the logos its seller names.
    {"invoice_issue", {"invoice_id", "supply_date", "exemption_code"}, {"invoice_id"}, {}, false},
    {"invoice_seller",
     {"invoice_id", "name", "address", "tax_no", "contact", "place", "person", "bank_account_1",
      "bank_1", "bank_account_2", "bank_2", "bank_account_3", "bank_3", "vat_payer", "logo"},
     {"invoice_id", "vat_payer"},
     {},
     false},
    {"logos", {"fingerprint", "image"}, {}, {}, false, {"image"}},
    // The buyers' e-mail addresses.
    {"buyers", {"key", "tax_no", "name", "email"}, {}, {}, false},
}};

constexpr char HEX_DIGITS[] = "0123456789abcdef";

std::string to_hex(std::string_view bytes) {
  std::string hex;
  hex.reserve(2 * bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    hex += HEX_DIGITS[byte >> 4];
    hex += HEX_DIGITS[byte & 0xf];
  }
  return hex;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  throw DatabaseError("Сликата на серверот не е запишана како што треба.");
}

std::string from_hex(std::string_view hex) {
  if (hex.size() % 2 != 0) throw DatabaseError("Сликата на серверот не е запишана како што треба.");
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    bytes += static_cast<char>(hex_value(hex[i]) * 16 + hex_value(hex[i + 1]));
  }
  return bytes;
}

std::string column_list(const Table& table) {
  std::string list;
  for (const char* column : table.columns) {
    if (!list.empty()) list += ", ";
    list += column;
  }
  return list;
}

bool contains(const std::vector<const char*>& names, const char* name) {
  for (const char* n : names) {
    if (std::string_view(n) == name) return true;
  }
  return false;
}

// The columns as the server gives them: bytes as hexadecimal digits.
std::string server_column_list(const Table& table) {
  std::string list;
  for (const char* column : table.columns) {
    if (!list.empty()) list += ", ";
    list += contains(table.binary, column) ? std::string("encode(") + column + ", 'hex')" : column;
  }
  return list;
}

// Adds up the amount columns of rows as they pass, exactly.
class Sums {
 public:
  explicit Sums(const Table& table) : table_(table) {
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
      if (contains(table.amounts, table.columns[i])) columns_.push_back(i);
    }
    sums_.resize(columns_.size());
    unreadable_.resize(columns_.size());
  }

  // `value(i)` gives the text of column i of the row.
  template <class Value>
  void add(const Value& value) {
    ++rows_;
    for (std::size_t k = 0; k < columns_.size(); ++k) {
      if (const std::optional<Decimal> amount = stored_amount(value(columns_[k]))) {
        sums_[k] += *amount;
      } else {
        ++unreadable_[k];
      }
    }
  }

  void into(BookCounts& counts) const {
    counts.rows[table_.name] = rows_;
    for (std::size_t k = 0; k < columns_.size(); ++k) {
      std::string text = sums_[k].to_string();
      if (unreadable_[k] != 0) text += " +?" + std::to_string(unreadable_[k]);
      counts.sums[std::string(table_.name) + "." + table_.columns[columns_[k]]] = text;
    }
  }

 private:
  const Table& table_;
  std::vector<std::size_t> columns_;
  std::vector<Decimal> sums_;
  std::vector<std::int64_t> unreadable_;
  std::int64_t rows_ = 0;
};

// Where the file's AUTOINCREMENT of `table` stands: the largest id it ever gave.
std::int64_t file_sequence(store::Connection& connection, const char* table) {
  std::int64_t last = 0;
  {
    store::Query query(connection, "SELECT coalesce(max(seq), 0) FROM sqlite_sequence WHERE name = ?");
    query.bind(1, std::string_view(table));
    if (query.step()) last = query.integer(0);
  }
  const std::string sql = std::string("SELECT coalesce(max(id), 0) FROM ") + table;
  store::Query query(connection, sql.c_str());
  if (query.step()) last = std::max(last, query.integer(0));
  return last;
}

// Reads every row of `table` from the file; `each(value, null)` for each,
// where value(i) is the text of column i and null(i) tells a nullable column
// that holds no value.
template <class Each>
void for_each_file_row(store::Connection& connection, const Table& table, Each&& each) {
  std::string list;
  for (const char* column : table.columns) {
    if (!list.empty()) list += ", ";
    bool present = true;
    if (contains(table.added_on_open, column)) {
      store::Query probe(connection, "SELECT count(*) FROM pragma_table_info(?) WHERE name = ?");
      probe.bind(1, std::string_view(table.name));
      probe.bind(2, std::string_view(column));
      present = probe.step() && probe.integer(0) != 0;
    }
    list += present ? std::string(column) : std::string("'' AS ") + column;
  }
  const std::string sql = "SELECT " + list + " FROM " + table.name;
  store::Query query(connection, sql.c_str());
  std::vector<std::string> integers(table.columns.size());
  while (query.step()) {
    const auto null = [&](std::size_t i) {
      return contains(table.nullable, table.columns[i]) && query.is_null(static_cast<int>(i));
    };
    const auto value = [&](std::size_t i) -> std::string_view {
      if (contains(table.integers, table.columns[i])) {
        integers[i] = std::to_string(query.integer(static_cast<int>(i)));
        return integers[i];
      }
      return query.view(static_cast<int>(i));
    };
    each(value, null);
  }
}

// Counts and sums the server book's tables, read in the caller's transaction.
BookCounts count_server(server::Connection& connection) {
  BookCounts counts;
  for (const Table& table : TABLES) {
    const std::string sql = "SELECT " + server_column_list(table) + " FROM " + table.name;
    const server::Result result = connection.run(sql.c_str());
    Sums sums(table);
    for (int row = 0; row < result.rows(); ++row) {
      sums.add([&](std::size_t i) { return result.view(row, static_cast<int>(i)); });
    }
    sums.into(counts);
  }
  return counts;
}

constexpr const char* SET_SEQUENCE = R"sql(
SELECT setval(pg_get_serial_sequence($1::text, 'id'), $2::bigint)
)sql";

constexpr const char* SERVER_SEQUENCE = R"sql(
SELECT coalesce(pg_sequence_last_value(pg_get_serial_sequence($1::text, 'id')::regclass), 0)
)sql";

}  // namespace

BookCounts count_file_book(const fs::path& file) {
  check_schema(file);
  return store::guarded(file, [&] {
    store::Connection connection(file, SQLite::OPEN_READONLY);
    store::Transaction transaction(connection, store::BEGIN_READ);
    BookCounts counts;
    for (const Table& table : TABLES) {
      Sums sums(table);
      for_each_file_row(connection, table,
                        [&](const auto& value, const auto&) { sums.add(value); });
      sums.into(counts);
    }
    return counts;
  });
}

BookCounts move_book_to_server(const fs::path& file, const std::string& uri,
                               const std::string& password) {
  check_schema(file);
  server::Connection target(uri, password);
  server::ensure_schema(target);
  return store::guarded(file, [&] {
    store::Connection source(file, SQLite::OPEN_READONLY);
    // One snapshot of the file, however long the copy takes.
    store::Transaction read(source, store::BEGIN_READ);
    server::Transaction write(target, server::BEGIN_WRITE);
    // No other program writes invoices while the book moves in.
    target.run(
        "LOCK TABLE invoices, invoice_items, payments, settings, invoice_issue, invoice_seller, "
        "logos, buyers IN EXCLUSIVE MODE");
    if (target.run("SELECT count(*) FROM invoices").integer(0, 0) != 0) {
      throw ServerError(ServerFailure::other,
                        "Базата " + target.where() +
                            " веќе има фактури, па книгата не е преместена таму. Преместете ја "
                            "во празна база.");
    }
    // Settings the server may hold already give way to the file's.
    target.run("DELETE FROM settings");
    // So do the logos, which the company tab may have kept there, and the
    // buyers' addresses.
    target.run("DELETE FROM logos");
    target.run("DELETE FROM buyers");

    BookCounts from_file;
    for (const Table& table : TABLES) {
      Sums sums(table);
      const std::string copy = std::string("COPY ") + table.name + " (" + column_list(table) +
                               (std::string_view(table.name) == "invoices" ? ", saved_by" : "") +
                               ") FROM STDIN";
      target.copy_begin(copy.c_str());
      std::string chunk;
      for_each_file_row(source, table, [&](const auto& value, const auto& null) {
        sums.add(value);
        for (std::size_t i = 0; i < table.columns.size(); ++i) {
          if (i != 0) chunk += '\t';
          if (null(i)) {
            chunk += "\\N";
          } else if (contains(table.binary, table.columns[i])) {
            // bytea's hexadecimal input, its backslash doubled for COPY.
            chunk += "\\\\x";
            chunk += to_hex(value(i));
          } else {
            server::append_copy_text(chunk, value(i));
          }
        }
        // A moved invoice was saved by no login of the server.
        if (std::string_view(table.name) == "invoices") chunk += '\t';
        chunk += '\n';
        if (chunk.size() > (1u << 20)) {
          target.copy_send(chunk);
          chunk.clear();
        }
      });
      if (!chunk.empty()) target.copy_send(chunk);
      target.copy_end();
      sums.into(from_file);
      if (table.has_id) {
        const std::int64_t last = file_sequence(source, table.name);
        if (last > 0) target.run(SET_SEQUENCE, {table.name, last});
      }
    }

    const BookCounts on_server = count_server(target);
    if (on_server != from_file) {
      throw DatabaseError(
          "Преместувањето е откажано: бројот на редовите или збировите на серверот не се "
          "исти како во датотеката. Серверот остана каков што беше.");
    }
    write.commit();
    return on_server;
  });
}

void copy_server_book_to_file(const std::string& uri, const std::string& password,
                              const fs::path& destination) {
  server::Connection source(uri, password);
  server::ensure_schema(source);
  try {
    // "<name>.<16 hex digits>.tmp", the name remove_stale_leftovers knows, so
    // that the copy of an automatic backup killed halfway is cleaned up too.
    FileBeside beside(destination, "{name}.{random}.tmp");
    const fs::path& temporary = beside.path();
    // The file store makes the file with today's tables.
    { const Database created(temporary); }
    BookCounts from_server, in_file;
    store::guarded(temporary, [&] {
      server::Transaction read(source, server::BEGIN_READ);
      store::Connection target(temporary);
      store::Transaction write(target, store::BEGIN_WRITE);
      for (const Table& table : TABLES) {
        const std::string select = "SELECT " + server_column_list(table) + " FROM " + table.name +
                                   (table.has_id ? " ORDER BY id" : "");
        const server::Result rows = source.run(select.c_str());
        std::string insert = std::string("INSERT INTO ") + table.name + " (" +
                             column_list(table) + ") VALUES (";
        for (std::size_t i = 0; i < table.columns.size(); ++i) insert += i == 0 ? "?" : ", ?";
        insert += ")";
        SQLite::Statement statement(target.db(), insert);
        for (int row = 0; row < rows.rows(); ++row) {
          for (std::size_t i = 0; i < table.columns.size(); ++i) {
            const int column = static_cast<int>(i);
            if (contains(table.nullable, table.columns[i]) && rows.null(row, column)) {
              statement.bind(column + 1);
            } else if (contains(table.integers, table.columns[i])) {
              statement.bind(column + 1, static_cast<std::int64_t>(rows.integer(row, column)));
            } else if (contains(table.binary, table.columns[i])) {
              const std::string bytes = from_hex(rows.view(row, column));
              statement.bind(column + 1, bytes.data(), static_cast<int>(bytes.size()));
            } else {
              // As text: the pointer-and-size form of bind stores a BLOB.
              statement.bind(column + 1, rows.text(row, column));
            }
          }
          statement.exec();
          statement.reset();
        }
        if (table.has_id) {
          const std::int64_t last = source.run(SERVER_SEQUENCE, {table.name}).integer(0, 0);
          SQLite::Statement forget(target.db(), "DELETE FROM sqlite_sequence WHERE name = ?");
          forget.bind(1, table.name);
          forget.exec();
          if (last > 0) {
            SQLite::Statement keep(target.db(),
                                   "INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)");
            keep.bind(1, table.name);
            keep.bind(2, static_cast<std::int64_t>(last));
            keep.exec();
          }
        }
      }
      from_server = count_server(source);
      write.commit();
      read.commit();
    });
    in_file = count_file_book(temporary);
    if (in_file != from_server) {
      throw DatabaseError(
          "Копијата на книгата од серверот не е зачувана: бројот на редовите или збировите во "
          "датотеката не се исти како на серверот.");
    }
    beside.commit();
  } catch (const fs::filesystem_error& e) {
    throw DatabaseError(std::string("Копијата на книгата од серверот не е зачувана: ") + e.what());
  }
}

void back_up_book(Store& store, const fs::path& destination) {
  if (auto* server = dynamic_cast<ServerStore*>(&store)) {
    copy_server_book_to_file(server->uri(), server->password(), destination);
  } else {
    backup_database(utf8_path(store.location()), destination);
  }
}

}  // namespace fakturi
