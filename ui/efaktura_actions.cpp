#include "ui/efaktura_actions.h"

#include "core/paths.h"
#include "efaktura/workflow.h"
#include "ui/failure_boxes.h"
#include "ui/file_dialogs.h"
#include "ui/message_boxes.h"
#include "ui/string_conversions.h"

namespace fakturi {
namespace {

const QString TITLE = QStringLiteral("е-Фактура");

// The problems as the box shows them: the first ten, then how many more.
QString problems_text(const std::vector<efaktura::Problem>& problems) {
  return QStringLiteral("Документот не може да се испрати во е-Фактура додека не се поправи:\n") +
         problem_lines(problems, 10);
}

// A refusal the store told only after the action began.
efaktura::Readiness refused(efaktura::Refusal refusal) {
  efaktura::Readiness readiness;
  readiness.refusal = refusal;
  return readiness;
}

}  // namespace

QString problem_lines(const std::vector<efaktura::Problem>& problems, std::size_t shown) {
  QString text;
  for (std::size_t i = 0; i < problems.size() && i < shown; ++i) {
    text += QStringLiteral("\n• ") + qstr(problems[i].message);
  }
  if (problems.size() > shown) text += QStringLiteral("\n… и уште %1.").arg(problems.size() - shown);
  return text;
}

EfakturaActions::EfakturaActions(Store& store, MessageBoxes& boxes, FileDialogs* dialogs)
    : store_(store), boxes_(boxes), dialogs_(dialogs) {}

EfakturaActions::~EfakturaActions() = default;

bool EfakturaActions::goes_ahead_or_tell(const efaktura::Readiness& readiness) {
  switch (readiness.refusal) {
    case efaktura::Refusal::none:
      return true;
    case efaktura::Refusal::off:
      boxes_.information(
          TITLE, QStringLiteral(
                     "е-Фактура не е вклучена. Вклучете ја во картичката „Податоци за фирмата“."));
      return false;
    case efaktura::Refusal::problems:
      boxes_.error(TITLE, problems_text(readiness.checked.problems));
      return false;
    case efaktura::Refusal::already_sent:
      boxes_.information(TITLE, QStringLiteral("Фактурата е веќе испратена во е-Фактура."));
      return false;
    case efaktura::Refusal::not_sent:
      boxes_.information(TITLE, QStringLiteral("Фактурата не е испратена во е-Фактура."));
      return false;
  }
  return false;
}

efaktura::Signer* EfakturaActions::signer(const std::string& path) {
  if (path.empty()) {
    boxes_.error(TITLE, QStringLiteral("Изберете го сертификатот за потпишување во рамката „е-Фактура“."));
    return nullptr;
  }
  if (signer_ && signer_path_ == path) return signer_.get();
  const std::optional<QString> password =
      boxes_.ask_password(TITLE, QStringLiteral("Лозинка за сертификатот:"));
  if (!password) return nullptr;
  try {
    signer_ = efaktura::open_pkcs12(path, utf8(*password));
    signer_path_ = path;
  } catch (const efaktura::SigningError& e) {
    boxes_.error(TITLE, failure_text(e));
    return nullptr;
  }
  return signer_.get();
}

void EfakturaActions::export_invoice(std::int64_t id) {
  efaktura::Readiness ready;
  try {
    ready = efaktura::ready_to_export(store_, id);
  } catch (const DatabaseError& e) {
    show_store_error(boxes_, StoreAction::read, e);
    return;
  } catch (const InvalidInput& e) {
    boxes_.error(TITLE, failure_text(e));
    return;
  }
  if (!goes_ahead_or_tell(ready) || !dialogs_) return;
  const auto path =
      dialogs_->save_file(QStringLiteral("Извези за е-Фактура"),
                          utf8_path(efaktura::export_file_name(ready.checked.document)),
                          QStringLiteral("JSON (*.json)"));
  if (!path) return;
  efaktura::Signer* s = signer(ready.certificate);
  if (!s) return;
  try {
    efaktura::export_signed(ready.checked.document, efaktura::local_timestamp(), *s, *path);
  } catch (const efaktura::SigningError& e) {
    boxes_.error(TITLE, failure_text(e));
    return;
  } catch (const std::filesystem::filesystem_error& e) {
    boxes_.error(TITLE, file_not_written_text(e));
    return;
  }
  boxes_.information(TITLE, QStringLiteral("Потпишаниот документ е запишан во %1.").arg(qpath(*path)));
}

void EfakturaActions::send_invoice(std::int64_t id) {
  try {
    const efaktura::Readiness ready = efaktura::ready_to_send(store_, id);
    if (!goes_ahead_or_tell(ready)) return;
    efaktura::Signer* s = signer(ready.certificate);
    if (!s) return;
    const auto transport = efaktura::curl_transport();
    efaktura::GatewayClient client = efaktura::gateway_client(store_.settings(), *transport);
    const EfakturaRecord r = efaktura::send_invoice(store_, id, client, *s);
    boxes_.information(TITLE, QStringLiteral("е-Фактура го прими документот.\nEUID: %1").arg(qstr(r.euid)));
  } catch (const efaktura::GatewayError& e) {
    boxes_.error(TITLE, failure_text(e));
  } catch (const efaktura::SigningError& e) {
    boxes_.error(TITLE, failure_text(e));
  } catch (const IntegrityError&) {
    // Sent meanwhile by another running copy.
    goes_ahead_or_tell(refused(efaktura::Refusal::already_sent));
  } catch (const DatabaseError& e) {
    show_store_error(boxes_, StoreAction::save, e);
  } catch (const InvalidInput& e) {
    boxes_.error(TITLE, failure_text(e));
  }
}

void EfakturaActions::refresh_status(std::int64_t id) {
  try {
    const efaktura::Readiness ready = efaktura::ready_for_status(store_, id);
    if (!goes_ahead_or_tell(ready)) return;
    efaktura::Signer* s = signer(ready.certificate);
    if (!s) return;
    const auto transport = efaktura::curl_transport();
    efaktura::GatewayClient client = efaktura::gateway_client(store_.settings(), *transport);
    const auto status = efaktura::refresh_status(store_, id, client, *s);
    if (!status) {
      goes_ahead_or_tell(refused(efaktura::Refusal::not_sent));
      return;
    }
    boxes_.information(TITLE,
                       QStringLiteral("Статус е-Фактура: %1 (%2)\nEUID: %3")
                           .arg(qstr(status->name), qstr(status->code), qstr(ready.record->euid)));
  } catch (const efaktura::GatewayError& e) {
    boxes_.error(TITLE, failure_text(e));
  } catch (const efaktura::SigningError& e) {
    boxes_.error(TITLE, failure_text(e));
  } catch (const DatabaseError& e) {
    show_store_error(boxes_, StoreAction::read, e);
  }
}

bool EfakturaActions::refuse_correction(std::int64_t id) {
  efaktura::Readiness ready;
  try {
    ready = efaktura::ready_to_correct_in_place(store_, id);
  } catch (const DatabaseError& e) {
    show_store_error(boxes_, StoreAction::read, e);
    return true;
  }
  if (ready.refusal == efaktura::Refusal::none) return false;
  boxes_.error(
      QStringLiteral("Фактурата не може да се корегира"),
      QStringLiteral("Фактурата е испратена во е-Фактура (EUID %1). Се поправа само со сторно или "
                     "корекција, не со измена на место.")
          .arg(qstr(ready.record->euid)));
  return true;
}

}  // namespace fakturi
