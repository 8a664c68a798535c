#include "workflows/mail.h"

#include "core/amounts.h"
#include "core/dates.h"
#include "core/document_kinds.h"
#include "workflows/receivables.h"

#include <utility>

namespace fakturi {
namespace {

// The closing of every message: the greeting and the company's name.
std::string signed_by(const CompanyDetails& company) {
  std::string closing = "\n\nСо почит,";
  if (!company.name.empty()) closing += "\n" + company.name;
  return closing + "\n";
}

// "<subject> — <company>", or the subject alone without a company name.
std::string with_company(std::string subject, const CompanyDetails& company) {
  if (!company.name.empty()) subject += " — " + company.name;
  return subject;
}

bool label_character(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c >= 0x80;
}

}  // namespace

bool valid_email(std::string_view address) {
  const std::size_t at = address.find('@');
  if (at == std::string_view::npos || at == 0 || address.find('@', at + 1) != address.npos) {
    return false;
  }
  const std::string_view local = address.substr(0, at);
  const std::string_view domain = address.substr(at + 1);
  if (local.front() == '-' || local.front() == '.' || local.back() == '.' ||
      local.find("..") != local.npos) {
    return false;
  }
  for (const unsigned char c : local) {
    if (c <= ' ' || c == 0x7F || c == '"' || c == '\'' || c == '(' || c == ')' || c == ',' ||
        c == ':' || c == ';' || c == '<' || c == '>' || c == '[' || c == ']' || c == '\\' ||
        c == '?' || c == '&') {
      return false;
    }
  }
  // Labels of letters, digits and hyphens, at least two of them.
  std::size_t labels = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = domain.find('.', start);
    const std::string_view label = domain.substr(start, dot == domain.npos ? domain.npos : dot - start);
    if (label.empty() || label.front() == '-' || label.back() == '-') return false;
    for (const unsigned char c : label) {
      if (!label_character(c)) return false;
    }
    ++labels;
    if (dot == domain.npos) break;
    start = dot + 1;
  }
  return labels >= 2;
}

MailMessage invoice_mail(const InvoiceRow& invoice, const CompanyDetails& company,
                         std::string to, std::filesystem::path pdf) {
  const std::string name(kind_name(invoice.kind));
  // A credit note and a cancellation are stored negative; their pages show
  // the reduction as a positive amount, and so does the message.
  std::string_view amount = invoice.grand_total;
  if ((invoice.kind == DocumentKind::credit_note || invoice.kind == DocumentKind::storno) &&
      amount.starts_with('-')) {
    amount.remove_prefix(1);
  }
  std::string body = "Почитувани,\n\nВо прилог Ви испраќаме документ: " + name + " бр. " +
                     invoice.number + " од " + date_to_display(invoice.issue_date) +
                     ", на износ од " + display_amount(amount) + " ден.";
  if (invoice.kind == DocumentKind::invoice || invoice.kind == DocumentKind::debit_note) {
    if (!invoice.due_date.empty()) {
      body += "\nРок на плаќање: " + date_to_display(invoice.due_date) + ".";
    }
  }
  return {std::move(to), with_company(name + " бр. " + invoice.number, company),
          body + signed_by(company), std::move(pdf)};
}

MailMessage statement_mail(const CompanyDetails& company, std::string_view as_at, int reply_days,
                           std::string to, std::filesystem::path pdf) {
  const std::string date = date_to_display(as_at);
  std::string body = "Почитувани,\n\nВо прилог Ви го испраќаме изводот на отворени ставки (ИОС) "
                     "на ден " +
                     date + ". Ве молиме салдото да го потврдите или оспорите во рок од " +
                     std::to_string(reply_days) + (reply_days == 1 ? " ден." : " дена.");
  return {std::move(to), with_company("Извод на отворени ставки на ден " + date, company),
          body + signed_by(company), std::move(pdf)};
}

MailMessage reminder_mail(const CompanyDetails& company, std::string_view pay_by, std::string to,
                          std::filesystem::path pdf) {
  std::string body = "Почитувани,\n\nВо прилог Ви испраќаме опомена за фактурите чиј рок на "
                     "плаќање помина. Ве молиме долгот да го платите најдоцна до " +
                     date_to_display(pay_by) +
                     ". Ако веќе сте платиле, сметајте ја оваа опомена за беспредметна.";
  return {std::move(to), with_company("Опомена за неплатени фактури", company),
          body + signed_by(company), std::move(pdf)};
}

void keep_buyer_email(Store& store, const std::string& name, const std::string& tax_no,
                      const std::string& email) {
  if (!email.empty()) store.save_buyer_email(name, tax_no, email);
}

KeyedBuyer buyer_of_key(std::string_view key) {
  constexpr std::string_view BY_TAX = "ЕДБ ";
  constexpr std::string_view BY_NAME = "Име ";
  if (key.starts_with(BY_TAX)) return {"", std::string(key.substr(BY_TAX.size()))};
  if (key.starts_with(BY_NAME)) return {std::string(key.substr(BY_NAME.size())), ""};
  return {std::string(key), ""};
}

MailMessage prepare_invoice_mail(Store& store, const PdfSource& source,
                                 const std::filesystem::path& folder) {
  std::string to = store.buyer_email(source.invoice.customer_name, source.invoice.customer_tax_no);
  std::filesystem::path pdf = write_pdf(source, folder);
  return invoice_mail(source.invoice, source.page.seller, std::move(to), std::move(pdf));
}

MailMessage prepare_statement_mail(Store& store, std::string_view key, std::string_view as_at,
                                   int reply_days, const std::filesystem::path& folder) {
  std::filesystem::path pdf = write_statement(store, key, as_at, reply_days, folder);
  const KeyedBuyer buyer = buyer_of_key(key);
  return statement_mail(store.company_details(), as_at, reply_days,
                        store.buyer_email(buyer.name, buyer.tax_no), std::move(pdf));
}

MailMessage prepare_reminder_mail(Store& store, std::string_view key, std::string_view as_at,
                                  const std::string& pay_by, const std::filesystem::path& folder) {
  std::filesystem::path pdf = write_reminder(store, key, as_at, pay_by, folder);
  const KeyedBuyer buyer = buyer_of_key(key);
  return reminder_mail(store.company_details(), pay_by,
                       store.buyer_email(buyer.name, buyer.tax_no), std::move(pdf));
}

}  // namespace fakturi
