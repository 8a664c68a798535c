// The messages that go with a document sent by e-mail: the buyer's address
// as kept in the store, and the subject and short text of an invoice, a
// statement of open items and a reminder, in Macedonian.
#pragma once

#include "core/company.h"
#include "core/store.h"
#include "platform/mail.h"
#include "workflows/pdf_export.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace fakturi {

// Whether `address` reads as one e-mail address: a local part, "@", and a
// domain with a dot between two labels; no spaces, control characters,
// quotes, angle brackets or the separators of a list or a mailto link.
// Surrounding spaces are not allowed: the caller trims.
bool valid_email(std::string_view address);

// The message of an invoice (or of a note, a cancellation or a pro-forma,
// named by its kind) with its PDF attached.
MailMessage invoice_mail(const InvoiceRow& invoice, const CompanyDetails& company,
                         std::string to, std::filesystem::path pdf);

// The message of a statement of open items as at `as_at` (a storage date),
// asking for its confirmation within `reply_days`.
MailMessage statement_mail(const CompanyDetails& company, std::string_view as_at, int reply_days,
                           std::string to, std::filesystem::path pdf);

// The message of a reminder, asking for payment by `pay_by` (a storage date).
MailMessage reminder_mail(const CompanyDetails& company, std::string_view pay_by, std::string to,
                          std::filesystem::path pdf);

// Keeps `email`, as the form took it, for the buyer `name` and `tax_no` of
// an invoice just saved; an empty field keeps the address kept before.
// Throws DatabaseError.
void keep_buyer_email(Store& store, const std::string& name, const std::string& tax_no,
                      const std::string& email);

// The name and tax number a buyer key (buyer_key) stands for, as
// buyer_email takes them: a key by tax number gives no name.
struct KeyedBuyer {
  std::string name, tax_no;
};
KeyedBuyer buyer_of_key(std::string_view key);

// The message of the invoice `source` (read_pdf_source) to the buyer's
// address as kept, with its PDF written into `folder` as write_pdf writes it.
// Throws DatabaseError reading the address, before anything is written; then
// as write_pdf throws.
MailMessage prepare_invoice_mail(Store& store, const PdfSource& source,
                                 const std::filesystem::path& folder);

// The statement (write_statement) or the reminder (write_reminder) of the
// buyer under `key`, with its message to the buyer's address as kept.
// Throws as they do.
MailMessage prepare_statement_mail(Store& store, std::string_view key, std::string_view as_at,
                                   int reply_days, const std::filesystem::path& folder);
MailMessage prepare_reminder_mail(Store& store, std::string_view key, std::string_view as_at,
                                  const std::string& pay_by, const std::filesystem::path& folder);

}  // namespace fakturi
