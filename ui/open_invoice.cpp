#include "ui/open_invoice.h"

#include "core/paths.h"
#include "document/export.h"
#include "ui/failure_boxes.h"
#include "ui/mail_sending.h"
#include "ui/message_boxes.h"
#include "ui/string_conversions.h"
#include "workflows/mail.h"
#include "workflows/pdf_export.h"

#include <filesystem>
#include <optional>

namespace fakturi {
namespace {

// The invoice as read now; none, after telling the user, when the read failed
// or the invoice is gone.
std::optional<PdfSource> read_or_tell(const TabContext& context, std::int64_t id) {
  std::optional<PdfSource> source;
  try {
    source = read_pdf_source(context.db, id);
  } catch (const DatabaseError& e) {
    show_store_error(context.boxes(), StoreAction::read, e);
    return std::nullopt;
  }
  if (!source) show_invoice_missing(context.boxes());
  return source;
}

void tell_pdf_failed(const TabContext& context, const PdfSource& source) {
  context.boxes().error(QStringLiteral("Неуспешно создавање PDF"),
                        export_error_text(qstr(source.label()), std::current_exception()));
}

}  // namespace

void open_invoice(const TabContext& context, std::int64_t id) {
  const std::optional<PdfSource> source = read_or_tell(context, id);
  if (!source) return;
  try {
    write_and_open_pdf(*source, context.services.pdf_folder(), *context.services.desktop);
  } catch (...) {
    tell_pdf_failed(context, *source);
  }
}

void mail_invoice(const TabContext& context, std::int64_t id) {
  const std::optional<PdfSource> source = read_or_tell(context, id);
  if (!source) return;
  MailMessage message;
  try {
    message = prepare_invoice_mail(context.db, *source, context.services.pdf_folder());
  } catch (const DatabaseError& e) {
    show_store_error(context.boxes(), StoreAction::read, e);
    return;
  } catch (...) {
    tell_pdf_failed(context, *source);
    return;
  }
  send_by_mail(context, message);
}

}  // namespace fakturi
