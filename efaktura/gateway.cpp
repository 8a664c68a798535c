#include "efaktura/gateway.h"

#include "efaktura/json.h"

#include <curl/curl.h>

#include <mutex>
#include <thread>

namespace fakturi::efaktura {
namespace {

constexpr std::chrono::seconds ONE_REQUEST_EVERY{1};
constexpr const char* SERVER_TIME = "/einvoice_api/api/v1/server-time";
constexpr const char* SEND = "/JSONReceiver/api/v1/sales-invoices/send";
constexpr const char* CURRENT_STATUS = "/einvoice_api/api/v1/documents/sales-invoice/current-status";

bool is_uuid(const std::string& text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash != (c == '-')) return false;
    if (!dash && !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

bool is_timestamp(const std::string& t) {
  if (t.size() != 19 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':') return false;
  for (const std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})
    if (t[i] < '0' || t[i] > '9') return false;
  return true;
}

std::string member_text(const Json& j, const char* name) {
  const Json* m = j.find(name);
  if (!m || m->is_null()) return {};
  if (m->type() == Json::Type::string || m->type() == Json::Type::number) return m->text();
  return {};
}

[[noreturn]] void bad_answer() {
  throw GatewayError(GatewayError::Kind::bad_answer, "Одговорот од е-Фактура не може да се прочита.");
}

// An answer other than success: the code and text the gateway gave, as far
// as its shape (unpublished for the receiver) can be read.
[[noreturn]] void refuse(const HttpResponse& r) {
  if (r.status == 429) {
    const std::string wait = r.retry_after.empty() ? "1" : r.retry_after;
    throw GatewayError(GatewayError::Kind::too_many_requests,
                       "е-Фактура прима најмногу едно барање во секунда. Обидете се повторно за " + wait +
                           " секунди.",
                       "E4007");
  }
  std::string code, message;
  try {
    const Json j = Json::parse(r.body);
    const Json* status = j.find("errorStatus");
    const Json& from = status && status->type() == Json::Type::object ? *status : j;
    code = member_text(from, "errorCode");
    message = member_text(from, "errorMessage");
    if (message.empty()) message = member_text(from, "message");
  } catch (const JsonError&) {
  }
  if (message.size() > 300) message.resize(300);
  std::string text = "е-Фактура го одби барањето (HTTP " + std::to_string(r.status);
  if (!code.empty()) text += ", " + code;
  text += ")";
  if (!message.empty()) text += ": " + message;
  text += ".";
  throw GatewayError(GatewayError::Kind::rejected, text, code);
}

Json parse_answer(const HttpResponse& r) {
  if (r.status != 200) refuse(r);
  try {
    return Json::parse(r.body);
  } catch (const JsonError&) {
    bad_answer();
  }
}

// Why a request did not reach the gateway or brought no answer, as the
// user is told it: libcurl's own texts are English.
std::string network_failure(CURLcode rc) {
  switch (rc) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return "адресата на е-Фактура не е правилно напишана";
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "посредникот (proxy) на мрежата не е пронајден";
    case CURLE_COULDNT_RESOLVE_HOST:
      return "серверот не е пронајден; проверете ја адресата и врската со интернет";
    case CURLE_COULDNT_CONNECT:
      return "серверот не прифаќа врска";
    case CURLE_OPERATION_TIMEDOUT:
      return "серверот не одговори навреме";
    case CURLE_SSL_CONNECT_ERROR:
      return "безбедната врска со серверот не може да се воспостави";
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
      return "сертификатот на серверот не е потврден, па врската не е безбедна";
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      return "врската со серверот се прекина";
    case CURLE_GOT_NOTHING:
      return "серверот ја затвори врската без одговор";
    case CURLE_WRITE_ERROR:
      return "одговорот на серверот е преголем";
    default:
      return "грешка " + std::to_string(static_cast<int>(rc)) + " при праќањето";
  }
}

class CurlTransport final : public HttpTransport {
 public:
  CurlTransport() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  }

  HttpResponse send(const HttpRequest& request) override {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) throw GatewayError(GatewayError::Kind::network, "Врската со е-Фактура не може да се подготви.");
    struct curl_slist* list = nullptr;
    for (const auto& [name, value] : request.headers) list = curl_slist_append(list, (name + ": " + value).c_str());
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(list, curl_slist_free_all);

    HttpResponse response;
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // On Windows the system's own certificate store; elsewhere this has no effect.
    curl_easy_setopt(c, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 15L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    if (request.method == "POST") {
      curl_easy_setopt(c, CURLOPT_POST, 1L);
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &CurlTransport::on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &response);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &CurlTransport::on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &response);
    const CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK)
      throw GatewayError(GatewayError::Kind::network,
                         "Врската со е-Фактура не успеа: " + network_failure(rc) + ".");
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
    return response;
  }

 private:
  // Answers larger than this are no answer of the gateway.
  static constexpr std::size_t LONGEST_ANSWER = 4 << 20;

  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* r = static_cast<HttpResponse*>(user);
    if (r->body.size() + size * count > LONGEST_ANSWER) return 0;
    r->body.append(data, size * count);
    return size * count;
  }

  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* r = static_cast<HttpResponse*>(user);
    std::string_view line(data, size * count);
    constexpr std::string_view NAME = "retry-after:";
    if (line.size() > NAME.size()) {
      std::string lower(line.substr(0, NAME.size()));
      for (char& ch : lower) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
      if (lower == NAME) r->retry_after = std::string(strip_white_space(line.substr(NAME.size())));
    }
    return size * count;
  }
};

}  // namespace

std::unique_ptr<HttpTransport> curl_transport() { return std::make_unique<CurlTransport>(); }

std::string checked_base_url(const std::string& url) {
  std::string base = url;
  while (!base.empty() && base.back() == '/') base.pop_back();
  auto host_of = [&](std::size_t scheme) {
    const std::string rest = base.substr(scheme);
    return rest.substr(0, rest.find_first_of("/?#"));
  };
  if (base.starts_with("https://") && host_of(8).size() > 0 && base.find_first_of(" \t\r\n") == std::string::npos)
    return base;
  if (base.starts_with("http://")) {
    std::string host = host_of(7);
    const std::size_t colon = host.rfind(':');
    if (colon != std::string::npos && host.back() != ']') host = host.substr(0, colon);
    if (host == "127.0.0.1" || host == "localhost" || host.starts_with("[::1]")) return base;
  }
  throw GatewayError(GatewayError::Kind::address,
                     "Адресата на е-Фактура мора да почнува со https:// (незаштитена врска е дозволена само до "
                     "овој компјутер).");
}

GatewayClient::GatewayClient(GatewaySettings settings, HttpTransport& transport)
    : settings_(std::move(settings)), transport_(transport) {
  settings_.base_url = checked_base_url(settings_.base_url);
}

HttpResponse GatewayClient::request(HttpRequest request) {
  // The second counts from the previous answer, which came after the gateway
  // received that request: so the gateway never sees two within a second.
  if (any_request_) std::this_thread::sleep_until(last_request_ + ONE_REQUEST_EVERY);
  request.headers.emplace_back("Accept", "application/json");
  if (request.method == "POST") request.headers.emplace_back("Content-Type", "application/json");
  struct Mark {
    GatewayClient& client;
    ~Mark() {
      client.any_request_ = true;
      client.last_request_ = std::chrono::steady_clock::now();
    }
  } mark{*this};
  return transport_.send(request);
}

std::vector<std::pair<std::string, std::string>> GatewayClient::identity(const std::string& edb) const {
  return {{"X-EUJP-ID", settings_.eujp_id}, {"X-EDB", edb}};
}

std::string GatewayClient::server_time() {
  // The clock is read with the identity headers alone, as the lists are.
  const Json j = parse_answer(request({"GET", settings_.base_url + SERVER_TIME, identity({}), {}}));
  std::string t = member_text(j, "timestamp");
  if (t.size() > 19) t.resize(19);  // fractions of a second, where given
  if (!is_timestamp(t)) bad_answer();
  return t;
}

SendReceipt GatewayClient::send(Document document, Signer& signer) {
  document.request_timestamp = server_time();
  const std::string jws = make_jws(payload_json(document).dump(), signer);
  Json body = Json::object();
  body.set("requestTimestamp", Json::string(document.request_timestamp));
  body.set("jws", Json::string(jws));
  auto headers = identity(document.seller.tin);
  headers.emplace_back("X-SERIAL-NUMBER", signer.certificate_serial());
  headers.emplace_back("X-DOC-TYPE-CODE", document.doc_type);
  const Json j = parse_answer(request({"POST", settings_.base_url + SEND, headers, body.dump()}));
  SendReceipt receipt;
  receipt.euid = member_text(j, "euid");
  receipt.qr_link = member_text(j, "qr_link");
  receipt.message = member_text(j, "message");
  receipt.received_at = member_text(j, "timestamp");
  if (!is_uuid(receipt.euid)) bad_answer();
  // The link is printed as a QR code on the invoice: a web address and nothing else.
  if (!receipt.qr_link.starts_with("https://") && !receipt.qr_link.starts_with("http://")) bad_answer();
  if (receipt.qr_link.size() > 500 || receipt.message.size() > 500 || receipt.received_at.size() > 40) bad_answer();
  return receipt;
}

DocumentStatus GatewayClient::current_status(const std::string& euid, const std::string& edb, Signer& signer) {
  Json payload = Json::object();
  payload.set("requestTimestamp", Json::string(server_time()));
  payload.set("euid", Json::string(euid));
  Json body = Json::object();
  body.set("jws", Json::string(make_jws(payload.dump(), signer)));
  auto headers = identity(edb);
  headers.emplace_back("X-SERIAL-NUMBER", signer.certificate_serial());
  const Json j = parse_answer(request({"POST", settings_.base_url + CURRENT_STATUS, headers, body.dump()}));
  const Json* status = j.find("docStatus");
  if (!status || status->type() != Json::Type::object) bad_answer();
  DocumentStatus out{member_text(*status, "statusCode"), member_text(*status, "statusName")};
  if (out.code.empty() || out.code.size() > 10 || out.name.size() > 200) bad_answer();
  return out;
}

}  // namespace fakturi::efaktura
