#include "efaktura/workflow.h"

#include "core/document_kinds.h"
#include "document/export.h"
#include "efaktura/from_invoice.h"
#include "efaktura/json.h"
#include "platform/system.h"

#include <ctime>

namespace fakturi::efaktura {

namespace {

// A storno of a corrected invoice takes back its correction, the document
// the authority now holds for it (which refuses one that refers to the
// corrected original): the reference becomes the correction's number, date
// and EUID, empty while the correction was not sent.
void refer_to_correction(Store& store, std::int64_t refers_to, InvoiceRow& storno,
                         std::string& euid) {
  for (const InvoiceRow& row : store.referring_documents(refers_to)) {
    if (row.kind != DocumentKind::invoice) continue;
    storno.reference_number = row.number;
    storno.reference_date = row.issue_date;
    const std::optional<EfakturaRecord> record = store.efaktura_record(row.id);
    euid = record ? record->euid : std::string();
  }
}

}  // namespace

Checked check_invoice(Store& store, std::int64_t id,
                      const std::optional<BuyerAddress>& buyer_address) {
  auto [invoice, items] = store.invoice(id);
  if (!invoice) throw InvalidInput("Фактурата повеќе не постои во базата.");
  const std::optional<BuyerAddress> buyer =
      buyer_address ? buyer_address
                    : store.buyer_address(invoice->customer_name, invoice->customer_tax_no);
  std::string original_euid;
  DocumentKind original_kind = DocumentKind::invoice;
  if (invoice->refers_to) {
    if (const auto original = store.efaktura_record(*invoice->refers_to))
      original_euid = original->euid;
    if (const auto original = store.invoice(*invoice->refers_to).first)
      original_kind = original->kind;
    if (invoice->kind == DocumentKind::storno && original_kind == DocumentKind::invoice) {
      refer_to_correction(store, *invoice->refers_to, *invoice, original_euid);
    }
  }
  Checked c;
  c.document =
      build_document(source_from_invoice(*invoice, items, store.settings(), buyer, original_euid,
                                         store.issue_record(id), original_kind),
                     local_timestamp());
  c.problems = validate(c.document);
  return c;
}

std::vector<Problem> check_draft(Store& store, const InvoiceFields& fields,
                                 const std::vector<ItemValues>& items, const IssueDetails& details,
                                 const std::optional<BuyerAddress>& buyer_address) {
  if (!einvoice_code(fields.kind)) return {};
  const std::map<std::string, std::string> settings = store.settings();
  if (!efaktura_settings(settings).enabled) return {};
  InvoiceRow invoice;
  invoice.number = fields.number;
  invoice.issue_date = fields.issue_date;
  invoice.due_date = fields.due_date;
  invoice.customer_name = fields.customer_name;
  invoice.customer_address = fields.customer_address;
  invoice.customer_tax_no = fields.customer_tax_no;
  invoice.note = fields.note;
  invoice.subtotal = fields.subtotal;
  invoice.vat_total = fields.vat_total;
  invoice.grand_total = fields.grand_total;
  invoice.kind = fields.kind;
  invoice.refers_to = fields.refers_to;
  invoice.reason_code = fields.reason_code;
  invoice.reason = fields.reason;
  std::string original_euid;
  DocumentKind original_kind = DocumentKind::invoice;
  if (fields.refers_to) {
    if (const std::optional<InvoiceRow> original = store.invoice(*fields.refers_to).first) {
      invoice.reference_number = original->number;
      invoice.reference_date = original->issue_date;
      original_kind = original->kind;
    }
    if (const auto record = store.efaktura_record(*fields.refers_to)) original_euid = record->euid;
    if (fields.kind == DocumentKind::storno && original_kind == DocumentKind::invoice) {
      refer_to_correction(store, *fields.refers_to, invoice, original_euid);
    }
  }
  std::vector<ItemRow> rows;
  std::int64_t position = 0;
  for (const ItemValues& item : items) {
    ItemRow row;
    row.position = ++position;
    row.description = item.description;
    row.unit = item.unit;
    row.quantity = item.quantity;
    row.price = item.price;
    row.vat_rate = item.vat_rate;
    row.base = item.base;
    row.vat_amount = item.vat_amount;
    row.total = item.total;
    row.tax_indicator = item.tax_indicator;
    rows.push_back(std::move(row));
  }
  const std::optional<BuyerAddress> buyer =
      buyer_address ? buyer_address
                    : store.buyer_address(fields.customer_name, fields.customer_tax_no);
  IssueRecord issue;
  issue.details = details;
  return validate(build_document(
      source_from_invoice(invoice, rows, settings, buyer, original_euid, issue, original_kind),
      local_timestamp()));
}

namespace {

// The readiness of invoice `id` while e-Faktura is on, with the certificate
// the settings name; off otherwise.
Readiness switched_on(Store& store) {
  const EfakturaSettings settings = efaktura_settings(store.settings());
  Readiness r;
  r.refusal = settings.enabled ? Refusal::none : Refusal::off;
  r.certificate = settings.certificate;
  return r;
}

}  // namespace

Readiness ready_to_export(Store& store, std::int64_t id) {
  Readiness r = switched_on(store);
  if (r.refusal != Refusal::none) return r;
  r.checked = check_invoice(store, id);
  if (!r.checked.problems.empty()) r.refusal = Refusal::problems;
  return r;
}

Readiness ready_to_send(Store& store, std::int64_t id) {
  Readiness r = ready_to_export(store, id);
  if (r.refusal != Refusal::none) return r;
  r.record = store.efaktura_record(id);
  if (r.record) r.refusal = Refusal::already_sent;
  return r;
}

Readiness ready_for_status(Store& store, std::int64_t id) {
  Readiness r = switched_on(store);
  if (r.refusal != Refusal::none) return r;
  r.record = store.efaktura_record(id);
  if (!r.record) r.refusal = Refusal::not_sent;
  return r;
}

Readiness ready_to_correct_in_place(Store& store, std::int64_t id) {
  Readiness r;
  r.record = store.efaktura_record(id);
  if (!r.record) return r;
  r.refusal = Refusal::already_sent;
  const std::optional<InvoiceRow> invoice = store.invoice(id).first;
  r.by_correction = invoice && invoice->kind == DocumentKind::invoice;
  return r;
}

std::string export_file_name(const Document& document) {
  return "е-Фактура " + safe_name(document.number) + ".json";
}

std::string local_timestamp() {
  const std::time_t now = std::time(nullptr);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", std::localtime(&now));
  return text;
}

void export_signed(const Document& document, const std::string& timestamp, Signer& signer,
                   const std::filesystem::path& path) {
  Document stamped = document;
  stamped.request_timestamp = timestamp;
  Json body = Json::object();
  body.set("requestTimestamp", Json::string(timestamp));
  body.set("jws", Json::string(make_jws(payload_json(stamped).dump(), signer)));
  write_file_atomically(path, body.dump() + "\n");
}

EfakturaRecord send_invoice(Store& store, std::int64_t id, GatewayClient& client, Signer& signer,
                            const std::optional<BuyerAddress>& buyer_address) {
  if (store.efaktura_record(id)) throw IntegrityError("Фактурата е веќе испратена во е-Фактура.");
  const Checked c = check_invoice(store, id, buyer_address);
  if (!c.problems.empty()) throw InvalidInput(c.problems.front().message);
  const SendReceipt receipt = client.send(c.document, signer);
  EfakturaRecord r;
  r.invoice_id = id;
  r.euid = receipt.euid;
  r.qr_link = receipt.qr_link;
  r.received_at = receipt.received_at;
  r.status_code = "01";
  if (const CodedText* s = CodeLists::find(code_lists().statuses, "01")) r.status_name = s->text;
  r.status_checked_at = local_timestamp();
  store.save_efaktura_record(r);
  return r;
}

std::optional<DocumentStatus> refresh_status(Store& store, std::int64_t id, GatewayClient& client, Signer& signer) {
  const auto record = store.efaktura_record(id);
  if (!record) return std::nullopt;
  const std::string edb = seller_from_settings(store.settings()).tin;
  const DocumentStatus status = client.current_status(record->euid, edb, signer);
  store.update_efaktura_status(id, status.code, status.name, local_timestamp());
  return status;
}

GatewayClient gateway_client(const std::map<std::string, std::string>& settings,
                             HttpTransport& transport) {
  const EfakturaSettings s = efaktura_settings(settings);
  return GatewayClient({s.gateway, s.eujp_id}, transport);
}

}  // namespace fakturi::efaktura
