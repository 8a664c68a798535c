#include "workflows/invoice_saving.h"

#include "core/amounts.h"
#include "core/dates.h"
#include "core/document_rules.h"
#include "workflows/mail.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace fakturi {
namespace {

std::string trimmed(std::string_view text) { return std::string(strip_white_space(text)); }

// The next suggested number of the year the invoice is issued in (of this
// year when the date holds none), or nothing when the store cannot give it:
// the outcome it goes with is told all the same.
std::string free_number(Store& store, const InvoiceFields& fields) {
  int year = 0;
  const std::string& date = fields.issue_date;
  if (date.size() >= 4 && std::all_of(date.begin(), date.begin() + 4,
                                      [](unsigned char c) { return std::isdigit(c); })) {
    year = std::stoi(date.substr(0, 4));
  }
  try {
    return store.next_number(fields.kind, year > 0 ? year : current_year());
  } catch (const DatabaseError&) {
    return {};
  }
}

}  // namespace

CheckedDraft check_draft(const InvoiceDraft& draft) {
  CheckedDraft checked;
  if (strip_white_space(draft.customer_name).empty()) {
    checked.problem = DraftProblem::no_buyer;
    return checked;
  }
  if (draft.items.empty()) {
    checked.problem = DraftProblem::no_items;
    return checked;
  }
  std::string issue, due, supply;
  try {
    issue = date_to_storage(draft.issue_date);
    due = date_to_storage(draft.due_date);
    // Blank: supplied on the day of issue.
    if (!strip_white_space(draft.supply_date).empty()) {
      supply = date_to_storage(draft.supply_date);
    }
  } catch (const InvalidInput& e) {
    checked.problem = DraftProblem::bad_date;
    checked.date_error = e.what();
    return checked;
  }
  checked.customer_email = trimmed(draft.customer_email);
  if (!checked.customer_email.empty() && !valid_email(checked.customer_email)) {
    checked.problem = DraftProblem::bad_email;
    return checked;
  }
  const InvoiceSums sums = invoice_sums(draft.items);
  checked.fields = {
      trimmed(draft.number),
      std::move(issue),
      std::move(due),
      trimmed(draft.customer_name),
      trimmed(draft.customer_address),
      trimmed(draft.customer_tax_no),
      trimmed(draft.note),
      sums.subtotal.to_string(),
      sums.vat_total.to_string(),
      sums.grand_total.to_string(),
  };
  checked.items.reserve(draft.items.size());
  for (const Item& item : draft.items) checked.items.push_back(item_values(item));
  checked.details = {std::move(supply), draft.exemption_code};
  return checked;
}

LoadedInvoice loaded_invoice(const InvoiceRow& row, const std::vector<ItemRow>& items,
                             const IssueDetails& details) {
  LoadedInvoice loaded{
      row.id,
      {row.number, row.issue_date, row.due_date, row.customer_name, row.customer_address,
       row.customer_tax_no, row.note, row.subtotal, row.vat_total, row.grand_total,
       details.supply_date, details.exemption_code}};
  for (const ItemRow& item : items) {
    for (const std::string* text :
         {&item.description, &item.unit, &item.quantity, &item.price, &item.vat_rate, &item.base,
          &item.vat_amount, &item.total, &item.tax_indicator}) {
      loaded.texts.push_back(*text);
    }
  }
  return loaded;
}

CorrectionLoad load_for_correction(Store& store, std::int64_t id) {
  auto [row, rows] = store.invoice(id);
  CorrectionLoad load;
  if (!row) return load;
  load.invoice = std::move(*row);
  try {
    load.items.reserve(rows.size());
    for (const ItemRow& item : rows) load.items.push_back(item_from_row(item));
  } catch (const InvalidInput&) {
    load.kind = CorrectionLoad::unreadable;
    load.items.clear();
    return load;
  }
  // The form holds a credit note's items as the reductions they are.
  if (load.invoice.kind == DocumentKind::credit_note) {
    for (Item& item : load.items) {
      item.quantity = -item.quantity;
      item.base = -item.base;
      item.vat_amount = -item.vat_amount;
      item.total = -item.total;
    }
  }
  load.kind = CorrectionLoad::ready;
  load.details = store.issue_record(id).details;
  load.loaded = loaded_invoice(load.invoice, rows, load.details);
  return load;
}

namespace {

// What the store gets of a document the form holds: a credit note's
// reductions, positive in the form, negative with its sums.
std::pair<InvoiceFields, std::vector<ItemValues>> as_stored(const InvoiceFields& fields,
                                                            const std::vector<ItemValues>& items) {
  if (fields.kind != DocumentKind::credit_note) return {fields, items};
  InvoiceFields stored = fields;
  stored.subtotal = negated_number(fields.subtotal);
  stored.vat_total = negated_number(fields.vat_total);
  stored.grand_total = negated_number(fields.grand_total);
  std::vector<ItemValues> negative;
  negative.reserve(items.size());
  for (const ItemValues& item : items) negative.push_back(negated(item));
  return {std::move(stored), std::move(negative)};
}

}  // namespace

SaveOutcome save_invoice(Store& store, const InvoiceFields& form_fields,
                         const std::vector<ItemValues>& form_items, const LoadedInvoice* correcting,
                         bool replace_changes, const IssueChoice& issue) {
  const auto [fields, items] = as_stored(form_fields, form_items);
  SaveOutcome outcome;
  try {
    if (!correcting) {
      // The invoice keeps the seller's details of today, which its page
      // prints however the company's details change later.
      outcome.id = store.save_invoice(fields, items, issue.details, store.company_details());
      return outcome;
    }
    const auto [stored, rows] = store.invoice(correcting->id);
    if (!stored) {
      outcome.kind = SaveOutcome::gone;
      outcome.free_number = free_number(store, fields);
      return outcome;
    }
    if (!replace_changes &&
        loaded_invoice(*stored, rows, store.issue_record(correcting->id).details).texts !=
            correcting->texts) {
      outcome.kind = SaveOutcome::changed_elsewhere;
      outcome.stored_number = stored->number;
      return outcome;
    }
    if (issue.today_company) {
      const CompanyDetails today = store.company_details();
      store.update_invoice(correcting->id, fields, items, issue.details, &today);
    } else {
      store.update_invoice(correcting->id, fields, items, issue.details, nullptr);
    }
    outcome.id = correcting->id;
    return outcome;
  } catch (const RefusedChange& e) {
    outcome.kind = SaveOutcome::refused;
    outcome.refusal = e.what();
    return outcome;
  } catch (const IntegrityError&) {
    // The store refuses a number another invoice has the same way as the
    // update of an invoice deleted since it was read; only looking tells.
  }
  const bool gone = correcting && !store.has_invoice(correcting->id);
  outcome.kind = gone ? SaveOutcome::gone : SaveOutcome::number_taken;
  outcome.free_number = free_number(store, fields);
  return outcome;
}

}  // namespace fakturi
