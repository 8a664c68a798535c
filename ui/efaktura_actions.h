// What the list of issued invoices does with e-Faktura: export an invoice as
// its signed document to a file, send it to the gateway, ask its status, and
// keep an invoice the authority holds from being corrected in place. What
// may go ahead is efaktura/workflow.h's to say; these ask and show.
#pragma once

#include "core/store.h"
#include "efaktura/validator.h"
#include "efaktura/workflow.h"

#include <QString>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fakturi {

namespace efaktura {
class Signer;
}

class FileDialogs;
class MessageBoxes;

// The problems of a document as a box lists them, each on a line of its own
// ("\n• ..."): the first `shown`, then how many more ("\n… и уште 3.").
QString problem_lines(const std::vector<efaktura::Problem>& problems, std::size_t shown);

class EfakturaActions {
 public:
  // Not owned; they must outlive the actions. Without `dialogs` nothing is
  // exported. The certificate's password is asked in `boxes`.
  EfakturaActions(Store& store, MessageBoxes& boxes, FileDialogs* dialogs);
  ~EfakturaActions();

  // "Извези за е-Фактура…": checks the invoice and shows what is wrong, or
  // asks for a file and writes the signed document there.
  void export_invoice(std::int64_t id);
  // "Испрати во е-Фактура": checks, signs, sends and records the answer.
  void send_invoice(std::int64_t id);
  // "Статус е-Фактура": asks the gateway and shows the status it recorded.
  void refresh_status(std::int64_t id);
  // True, after telling the user, when the invoice has an EUID: it is
  // corrected by a storno or a correction, never in place.
  bool refuse_correction(std::int64_t id);

 private:
  // True when `readiness` lets the action go ahead; else tells the user why not.
  bool goes_ahead_or_tell(const efaktura::Readiness& readiness);
  // The certificate at `path`, opened with a password asked the first time
  // in a run; the password itself is never kept. None when no certificate is
  // chosen, or when cancelled or refused (told).
  efaktura::Signer* signer(const std::string& path);

  Store& store_;
  MessageBoxes& boxes_;
  FileDialogs* dialogs_;
  std::string signer_path_;
  std::unique_ptr<efaktura::Signer> signer_;
};

}  // namespace fakturi
