#include "core/server_connection.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace fakturi::server {
namespace {

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// libpq's message without its trailing line break, for the parentheses.
std::string libpq_words(const char* message) {
  std::string text = message != nullptr ? message : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

constexpr const char* ROLLBACK = "ROLLBACK";

}  // namespace

ServerError connect_failure(PGconn* connection, const std::string& where) {
  const std::string words = libpq_words(PQerrorMessage(connection));
  const auto failure = [&](ServerFailure kind, const std::string& reason) {
    return ServerError(kind, "Не може да се поврзе со серверот " + where + ": " + reason + " (" +
                                 words + ")");
  };
  if (PQconnectionNeedsPassword(connection) != 0) {
    return failure(ServerFailure::password, "серверот бара лозинка.");
  }
  if (contains(words, "password authentication failed") ||
      contains(words, "authentication failed") || contains(words, "role \"")) {
    return failure(ServerFailure::password, "погрешна најава или лозинка.");
  }
  if (contains(words, "database \"") && contains(words, "does not exist")) {
    return failure(ServerFailure::no_database, "на серверот нема таква база на податоци.");
  }
  if (contains(words, "no pg_hba.conf entry")) {
    return failure(ServerFailure::password,
                   "серверот не дозволува оваа најава од овој компјутер или без шифрирање.");
  }
  if (contains(words, "certificate") || contains(words, "SSL") || contains(words, "ssl")) {
    return failure(ServerFailure::certificate,
                   "шифрираната врска не може да се воспостави или сертификатот на серверот не "
                   "може да се провери.");
  }
  if (contains(words, "Connection refused") || contains(words, "could not connect") ||
      contains(words, "timeout expired") || contains(words, "could not translate host name") ||
      contains(words, "No route to host") || contains(words, "Network is unreachable") ||
      contains(words, "server closed the connection") || contains(words, "Connection timed out")) {
    return failure(ServerFailure::unreachable, "серверот не е достапен.");
  }
  return failure(ServerFailure::other, "серверот ја одби врската.");
}

std::string text_array(const std::vector<std::string_view>& texts) {
  std::string out = "{";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i != 0) out += ',';
    out += '"';
    for (const char c : texts[i]) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  out += '}';
  return out;
}

int Result::column(const char* name) const {
  const int at = PQfnumber(result_.get(), name);
  if (at < 0) throw DatabaseError(std::string("the server returned no column ") + name);
  return at;
}

std::int64_t Result::integer(int row, int column) const { return to_integer(view(row, column)); }

std::int64_t Result::affected() const {
  const char* count = PQcmdTuples(result_.get());
  return count != nullptr && *count != '\0' ? to_integer(count) : 0;
}

Connection::Connection(const std::string& uri, const std::string& password,
                       const std::string& user) {
  const std::string timeout = std::to_string(CONNECT_TIMEOUT_SECONDS);
  const std::string options = "-c statement_timeout=" + std::to_string(STATEMENT_TIMEOUT_MS) +
                              " -c idle_in_transaction_session_timeout=" +
                              std::to_string(2 * STATEMENT_TIMEOUT_MS);
  // dbname first: the URI is expanded there, and the keywords after it override it.
  std::vector<const char*> keys = {"dbname",    "connect_timeout",  "options",
                                   "client_encoding", "application_name", "keepalives",
                                   "keepalives_idle", "keepalives_interval", "keepalives_count",
                                   "tcp_user_timeout"};
  std::vector<const char*> values = {uri.c_str(), timeout.c_str(), options.c_str(), "UTF8",
                                     "Tovel fakturi", "1", "10", "5", "3", "20000"};
  if (!password.empty()) {
    keys.push_back("password");
    values.push_back(password.c_str());
  }
  if (!user.empty()) {
    keys.push_back("user");
    values.push_back(user.c_str());
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);
  connection_ = PQconnectdbParams(keys.data(), values.data(), 1);
  if (connection_ == nullptr) {
    throw ServerError(ServerFailure::other, "Нема доволно меморија за врска со серверот.");
  }
  if (PQstatus(connection_) != CONNECTION_OK) {
    // Where, from the URI itself: a failed connection may not know its host.
    std::string place = "?";
    if (const std::optional<ServerLogin> login = parse_server_uri(uri)) {
      place = login->host + ":" + std::to_string(login->port);
    }
    ServerError error = connect_failure(connection_, place);
    PQfinish(connection_);
    connection_ = nullptr;
    throw error;
  }
  // The server's notices (a session ended by the administrator, say) would
  // go to the standard error; each failure that matters reaches us as a result.
  PQsetNoticeProcessor(connection_, [](void*, const char*) {}, nullptr);
}

Connection::~Connection() {
  if (connection_ != nullptr) PQfinish(connection_);
}

bool Connection::alive() {
  if (PQstatus(connection_) != CONNECTION_OK) return false;
  // Reads, without waiting, what the server sent meanwhile. A server that
  // ended the session sent its reason and closed the socket: the first read
  // takes the reason, the second meets the end of the stream, which turns
  // the status bad. On a live connection both find nothing and return at once.
  for (int read = 0; read < 2; ++read) {
    if (PQconsumeInput(connection_) == 0) return false;
  }
  while (PGnotify* notice = PQnotifies(connection_)) PQfreemem(notice);
  return PQstatus(connection_) == CONNECTION_OK && PQtransactionStatus(connection_) == PQTRANS_IDLE;
}

std::string Connection::where() const {
  const char* host = PQhost(connection_);
  const char* port = PQport(connection_);
  const char* db = PQdb(connection_);
  return std::string(host != nullptr ? host : "?") + ":" + (port != nullptr ? port : "?") + "/" +
         (db != nullptr ? db : "?");
}

std::vector<const char*> Connection::values_of(const std::vector<Param>& params) {
  std::vector<const char*> values;
  values.reserve(params.size());
  for (const Param& param : params) {
    // libpq sends a text parameter up to its first NUL; rather than store a
    // cut text, refuse it.
    if (param.text().find('\0') != std::string::npos) {
      throw DatabaseError("Текстот содржи знак NUL, кој серверот не може да го зачува.");
    }
    values.push_back(param.text().c_str());
  }
  return values;
}

Result Connection::run(const char* sql, const std::vector<Param>& params) {
  const std::vector<const char*> values = values_of(params);
  PGresult* raw = PQexecParams(connection_, sql, static_cast<int>(values.size()), nullptr,
                               values.data(), nullptr, nullptr, 0);
  Result result(raw);
  check(raw);
  return result;
}

Result Connection::run_prepared(const char* sql, const std::vector<Param>& params) {
  const std::vector<const char*> values = values_of(params);
  auto found = prepared_.find(sql);
  if (found == prepared_.end()) {
    std::string name = "fakturi_" + std::to_string(prepared_.size() + 1);
    PGresult* raw = PQprepare(connection_, name.c_str(), sql, 0, nullptr);
    Result result(raw);
    check(raw);
    found = prepared_.emplace(sql, std::move(name)).first;
  }
  PGresult* raw = PQexecPrepared(connection_, found->second.c_str(),
                                 static_cast<int>(values.size()), values.data(), nullptr, nullptr,
                                 0);
  Result result(raw);
  check(raw);
  return result;
}

void Connection::run_script(const char* script) {
  PGresult* raw = PQexec(connection_, script);
  Result result(raw);
  check(raw);
}

void Connection::check(PGresult* raw) {
  const ExecStatusType status = raw != nullptr ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;

  const std::string words =
      libpq_words(raw != nullptr ? PQresultErrorMessage(raw) : PQerrorMessage(connection_));
  if (PQstatus(connection_) != CONNECTION_OK) {
    throw ServerError(ServerFailure::lost,
                      "Врската со серверот " + where() +
                          " се прекина; дејството не е завршено. Следното дејство повторно ќе "
                          "се поврзе. (" + words + ")");
  }
  const char* state = raw != nullptr ? PQresultErrorField(raw, PG_DIAG_SQLSTATE) : nullptr;
  const std::string_view code = state != nullptr ? state : "";
  if (code.substr(0, 2) == "23") throw IntegrityError(words);
  if (code == "57014") {
    throw ServerError(ServerFailure::unreachable,
                      "Серверот " + where() + " не одговори навреме; дејството не е завршено. (" +
                          words + ")");
  }
  if (code == "42501") {
    throw InsufficientPrivilege("Најавата „" + user() + "“ нема право на ова дејство на серверот. (" +
                                words + ")");
  }
  throw DatabaseError(words + ": " + where());
}

void Connection::copy_begin(const char* sql) {
  PGresult* raw = PQexec(connection_, sql);
  Result result(raw);
  if (raw != nullptr && PQresultStatus(raw) == PGRES_COPY_IN) return;
  check(raw);
  throw DatabaseError(std::string("the server did not start copying: ") + sql);
}

void Connection::copy_send(std::string_view data) {
  if (PQputCopyData(connection_, data.data(), static_cast<int>(data.size())) != 1) {
    PGresult* raw = PQgetResult(connection_);
    Result result(raw);
    check(raw);
    throw DatabaseError("copying to the server failed: " + libpq_words(PQerrorMessage(connection_)));
  }
}

void Connection::copy_end() {
  if (PQputCopyEnd(connection_, nullptr) != 1) {
    throw DatabaseError("copying to the server failed: " + libpq_words(PQerrorMessage(connection_)));
  }
  bool failed = false;
  std::string words;
  while (PGresult* raw = PQgetResult(connection_)) {
    Result result(raw);
    if (PQresultStatus(raw) != PGRES_COMMAND_OK && !failed) {
      failed = true;
      try {
        check(raw);
      } catch (const DatabaseError& e) {
        words = e.what();
      }
    }
  }
  if (failed) throw DatabaseError(words);
}

void Connection::copy_out(const char* sql,
                          const std::function<void(const std::vector<std::string_view>&)>& row) {
  PGresult* raw = PQexec(connection_, sql);
  {
    Result result(raw);
    if (raw == nullptr || PQresultStatus(raw) != PGRES_COPY_OUT) {
      check(raw);
      throw DatabaseError(std::string("the server did not start copying: ") + sql);
    }
  }
  std::vector<std::string_view> fields;
  std::string unescaped;
  std::vector<std::size_t> ends;
  for (;;) {
    char* buffer = nullptr;
    const int length = PQgetCopyData(connection_, &buffer, 0);
    if (length < 0) break;
    std::unique_ptr<char, void (*)(void*)> owned(buffer, PQfreemem);
    std::string_view line(buffer, static_cast<std::size_t>(length));
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    fields.clear();
    if (line.find('\\') == std::string_view::npos) {
      // Nothing escaped, as in most rows: the fields are the line's own parts.
      std::size_t start = 0;
      for (std::size_t tab; (tab = line.find('\t', start)) != std::string_view::npos;
           start = tab + 1) {
        fields.push_back(line.substr(start, tab - start));
      }
      fields.push_back(line.substr(start));
      row(fields);
      continue;
    }
    // Fields go into one buffer, unescaped; the views are made once it is whole.
    unescaped.clear();
    ends.clear();
    for (std::size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      if (c == '\t') {
        ends.push_back(unescaped.size());
      } else if (c == '\\' && i + 1 < line.size()) {
        const char e = line[++i];
        switch (e) {
          case 'n': unescaped += '\n'; break;
          case 'r': unescaped += '\r'; break;
          case 't': unescaped += '\t'; break;
          case 'b': unescaped += '\b'; break;
          case 'f': unescaped += '\f'; break;
          case 'v': unescaped += '\v'; break;
          default: unescaped += e;
        }
      } else {
        unescaped += c;
      }
    }
    ends.push_back(unescaped.size());
    std::size_t start = 0;
    for (const std::size_t end : ends) {
      fields.emplace_back(unescaped.data() + start, end - start);
      start = end;
    }
    row(fields);
  }
  PGresult* last = nullptr;
  bool failed = false;
  std::string words;
  while ((last = PQgetResult(connection_)) != nullptr) {
    Result result(last);
    if (PQresultStatus(last) != PGRES_COMMAND_OK && !failed) {
      failed = true;
      try {
        check(last);
      } catch (const DatabaseError& e) {
        words = e.what();
      }
    }
  }
  if (failed) throw DatabaseError(words);
  if (PQstatus(connection_) != CONNECTION_OK) check(nullptr);
}

void append_copy_text(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
}

Transaction::Transaction(Connection& connection, const char* begin) : connection_(connection) {
  connection_.run(begin);
}

Transaction::~Transaction() {
  if (!open_) return;
  try {
    connection_.run(ROLLBACK);
  } catch (const DatabaseError&) {
    // A broken connection has ended the transaction on the server already.
  }
}

void Transaction::commit() {
  open_ = false;
  connection_.run("COMMIT");
}

}  // namespace fakturi::server
