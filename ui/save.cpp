// Saving the form: the checks, the invoice fields and items, the store, the
// confirmation, the optional PDF, and the reset for the next invoice.
#include "core/dates.h"
#include "ui/app.h"
#include "ui/failure_boxes.h"
#include "ui/message_boxes.h"
#include "ui/qt_text.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fakturi {
namespace {

std::string trimmed(const QLineEdit* field) { return utf8(field->text().trimmed()); }

}  // namespace

void App::save(bool print_after) {
  if (customer->text().trimmed().isEmpty()) {
    boxes().error(QStringLiteral("Недостасува купувач"),
                  QStringLiteral("Внесете назив на купувач."));
    return;
  }
  if (items->topLevelItemCount() == 0) {
    boxes().error(QStringLiteral("Нема ставки"), QStringLiteral("Додајте барем една ставка."));
    return;
  }
  std::string issue;
  std::string due;
  try {
    issue = date_to_storage(utf8(issue_date->text()));
    due = date_to_storage(utf8(due_date->text()));
  } catch (const InvalidInput& e) {
    boxes().error(QStringLiteral("Невалиден датум"), qstr(e.what()));
    return;
  }

  const Totals sums = totals();
  const InvoiceFields fields{
      trimmed(number),
      issue,
      due,
      trimmed(customer),
      trimmed(customer_address),
      trimmed(customer_tax),
      utf8(note->toPlainText().trimmed()),
      sums.bases.to_string(),
      sums.vat_amounts.to_string(),
      sums.totals.to_string(),
  };
  std::vector<ItemValues> values;
  values.reserve(static_cast<std::size_t>(items->topLevelItemCount()));
  for (int i = 0; i < items->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = items->topLevelItem(i);
    ItemValues item;
    for (int column = 0; column < static_cast<int>(item.size()); ++column) {
      item[static_cast<std::size_t>(column)] = utf8(row->text(column));
    }
    values.push_back(std::move(item));
  }

  std::int64_t id = 0;
  try {
    if (editing_id) {
      db.update_invoice(*editing_id, fields, values);
      id = *editing_id;
    } else {
      id = db.save_invoice(fields, values);
    }
  } catch (const IntegrityError&) {
    // The store refuses an update of a missing invoice the same way as a
    // duplicate number; only the first can be told apart by looking.
    bool missing = false;
    if (editing_id) {
      try {
        missing = !db.invoice(*editing_id).first.has_value();
      } catch (const DatabaseError& again) {
        show_store_error(boxes(), StoreAction::save, again);
        return;
      }
    }
    if (missing) {
      boxes().error(store_error_title(StoreAction::save),
                    QStringLiteral("Фактурата што ја корегирате повеќе не постои во базата."));
    } else {
      boxes().error(QStringLiteral("Постоечки број"),
                    QStringLiteral("Веќе постои фактура со овој број."));
    }
    return;
  } catch (const DatabaseError& e) {
    show_store_error(boxes(), StoreAction::save, e, QStringLiteral("Фактурата не е зачувана."));
    return;
  }

  boxes().information(QStringLiteral("Зачувано"),
                      QStringLiteral("Фактура ") + qstr(fields.number) +
                          QStringLiteral(" е зачувана во локалната база."));
  // The invoice is stored by now: even an export failure that open_invoice does
  // not show itself must not keep the stored invoice in the form.
  if (print_after) run_guarded([this, id] { open_invoice(id); });
  reset();
}

}  // namespace fakturi
