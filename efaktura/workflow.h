// What the user does with e-Faktura, over the store: check an invoice before
// it leaves, export it signed to a file, send it, ask its status.
#pragma once

#include "core/store.h"
#include "efaktura/document.h"
#include "efaktura/gateway.h"
#include "efaktura/signer.h"
#include "efaktura/validator.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fakturi::efaktura {

// The document of a stored invoice and what is wrong with it: its supply
// date, exemption ground and seller as at issue as the store keeps them, and
// the buyer's details `buyer_address`, or else those kept for the buyer.
struct Checked {
  Document document;
  std::vector<Problem> problems;
};

// The document of invoice `id` as it would leave now, checked. Throws
// DatabaseError; InvalidInput when the invoice is missing or a stored amount
// is no number.
Checked check_invoice(Store& store, std::int64_t id,
                      const std::optional<BuyerAddress>& buyer_address = std::nullopt);

// The problems the document of a draft would have if it were sent as the
// form is about to store it: `fields`, `items` and `details` as the store
// gets them, the buyer's details as the form holds them (none: those kept
// for the buyer),
// checked against the company's settings as they are now (a note or a
// cancellation refers to its invoice with the EUID the store holds for it).
// None for a pro-forma, which is no tax document, and while e-Faktura is off.
// Throws DatabaseError; InvalidInput for a stored amount that is no number.
std::vector<Problem> check_draft(Store& store, const InvoiceFields& fields,
                                 const std::vector<ItemValues>& items,
                                 const IssueDetails& details = {},
                                 const std::optional<BuyerAddress>& buyer_address = std::nullopt);

// Why an action on an invoice with e-Faktura does not go ahead.
enum class Refusal {
  none,          // it goes ahead
  off,           // e-Faktura is not turned on
  problems,      // the document does not pass the checks: `checked.problems` says why
  already_sent,  // the authority holds the invoice: it is sent once, and then corrected
                 // by a cancellation or a correction, never in place
  not_sent,      // never sent: the authority has no status for it
};

// Whether an action on an invoice goes ahead, and what it goes ahead with.
struct Readiness {
  Refusal refusal = Refusal::none;
  Checked checked;                       // the document as it would leave (export, send)
  std::optional<EfakturaRecord> record;  // the authority's answer kept for the invoice
  // The path of the certificate that signs, as the settings keep it; empty
  // while none is chosen.
  std::string certificate;
  // Before a change in place, with already_sent: whether a correction (a new
  // invoice replacing it) may be issued instead, which only an invoice allows.
  bool by_correction = false;
};

// Before invoice `id` is exported signed to a file: off, or problems.
// Throws DatabaseError; InvalidInput when the invoice is missing or a stored
// amount is no number.
Readiness ready_to_export(Store& store, std::int64_t id);

// Before invoice `id` is sent: off, problems, or already sent. Throws as
// ready_to_export.
Readiness ready_to_send(Store& store, std::int64_t id);

// Before the status of invoice `id` is asked: off, or not sent. Throws
// DatabaseError.
Readiness ready_for_status(Store& store, std::int64_t id);

// Before invoice `id` is changed in place (corrected in the form): already
// sent, with its record, whether or not e-Faktura is on now; then a
// correction replaces an invoice, and anything else is not changed. Throws
// DatabaseError.
Readiness ready_to_correct_in_place(Store& store, std::int64_t id);

// The file name suggested for the signed export of `document`:
// "е-Фактура <number as a file name>.json".
std::string export_file_name(const Document& document);

// This computer's local time as the gateway writes times: yyyy-MM-ddTHH:mm:ss.
std::string local_timestamp();

// Writes the signed request body {"requestTimestamp", "jws"} of `document`,
// stamped `timestamp`, to `path` whole or not at all. Throws SigningError,
// std::filesystem::filesystem_error.
void export_signed(const Document& document, const std::string& timestamp, Signer& signer,
                   const std::filesystem::path& path);

// Sends invoice `id` and records the gateway's answer. Throws InvalidInput
// (carrying the first problem) when the document does not pass the checks,
// IntegrityError when the invoice was sent already, GatewayError,
// SigningError, DatabaseError.
EfakturaRecord send_invoice(Store& store, std::int64_t id, GatewayClient& client, Signer& signer,
                            const std::optional<BuyerAddress>& buyer_address = std::nullopt);

// Asks the gateway for the status of invoice `id` and records it; none when
// the invoice was never sent. Throws GatewayError, SigningError, DatabaseError.
std::optional<DocumentStatus> refresh_status(Store& store, std::int64_t id, GatewayClient& client, Signer& signer);

// The client of the gateway and the e-УЈП ID that `settings` name, over
// `transport`. Throws GatewayError for a gateway address that is refused.
GatewayClient gateway_client(const std::map<std::string, std::string>& settings,
                             HttpTransport& transport);

}  // namespace fakturi::efaktura
