#include "ui/payment_dialog.h"

#include "core/amounts.h"
#include "core/dates.h"
#include "core/payment_status.h"
#include "ui/failure_boxes.h"
#include "ui/handler_guard.h"
#include "ui/macedonian_keyboard.h"
#include "ui/message_boxes.h"
#include "ui/string_conversions.h"
#include "ui/widgets.h"
#include "workflows/payments.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFont>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTreeView>
#include <QVBoxLayout>

#include <array>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fakturi {
namespace {

const QString CURRENCY = QStringLiteral(" ден.");

QString shown(std::string_view stored) { return qstr(display_amount(stored)); }
QString shown(const Decimal& value) { return qstr(display_amount(value)); }

// The payments of the invoice, oldest first: date, amount, payment type, note.
class PaymentTableModel final : public QAbstractTableModel {
 public:
  enum Column { date, amount, payment_type, note };
  static constexpr int COLUMN_COUNT = 4;

  explicit PaymentTableModel(QObject* parent) : QAbstractTableModel(parent) {}

  void set_payments(std::vector<PaymentRow> payments) {
    beginResetModel();
    payments_ = std::move(payments);
    endResetModel();
  }
  const std::vector<PaymentRow>& payments() const { return payments_; }

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(payments_.size());
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : COLUMN_COUNT;
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const PaymentRow& row = payments_[static_cast<std::size_t>(index.row())];
    if (role == Qt::TextAlignmentRole) {
      return (index.column() >= payment_type ? Qt::AlignLeft | Qt::AlignVCenter
                                             : Qt::AlignRight | Qt::AlignVCenter)
          .toInt();
    }
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
      case date:
        return qstr(date_to_display(row.paid_on));
      case amount:
        return shown(row.amount);
      case payment_type:
        return qstr(payment_type_text(row.payment_type));
      case note:
        // One line per payment: a note with line breaks shows them as spaces.
        return qstr(row.note).simplified();
      default:
        return {};
    }
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    static const std::array<QString, COLUMN_COUNT> HEADINGS = {
        QStringLiteral("Датум"), QStringLiteral("Износ"), QStringLiteral("Начин на плаќање"),
        QStringLiteral("Забелешка")};
    return column_heading(HEADINGS, section, orientation, role);
  }

 private:
  std::vector<PaymentRow> payments_;
};

// Keeps Enter in `watched` from reaching the dialog, whose default button
// would record what is still owed: a payment picked in the table is no
// payment typed.
class EnterStops final : public QObject {
 public:
  explicit EnterStops(QWidget* watched) : QObject(watched) { watched->installEventFilter(this); }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
  }
};

}  // namespace

struct PaymentDialog::Parts {
  QLabel* heading = nullptr;
  QLabel* sums = nullptr;
  QLabel* status = nullptr;
  QTreeView* table = nullptr;
  PaymentTableModel* model = nullptr;
  QLineEdit* date = nullptr;
  CharEntry* amount = nullptr;
  QComboBox* payment_type = nullptr;
  QLineEdit* note = nullptr;
  QPushButton* record_button = nullptr;
};

PaymentDialog::PaymentDialog(const TabContext& context, InvoiceRow invoice, QWidget* parent)
    : QDialog(parent),
      db_(context.db),
      boxes_(context.boxes()),
      invoice_(std::move(invoice)),
      parts_(std::make_unique<Parts>()) {
  setMinimumWidth(620);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(14, 14, 14, 14);
  layout->setSpacing(8);

  auto* heading = new QLabel(this);
  parts_->heading = heading;
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  heading->setWordWrap(true);
  layout->addWidget(heading);
  parts_->sums = new QLabel(this);
  parts_->status = new QLabel(this);
  parts_->status->setWordWrap(true);
  layout->addWidget(parts_->sums);
  layout->addWidget(parts_->status);

  auto* table = new QTreeView(this);
  parts_->table = table;
  parts_->model = new PaymentTableModel(table);
  table->setModel(parts_->model);
  table->setAccessibleName(QStringLiteral("Плаќања"));
  read_only_table(table, false);
  table->header()->setStretchLastSection(true);
  table->setColumnWidth(PaymentTableModel::date, 110);
  table->setColumnWidth(PaymentTableModel::amount, 140);
  table->setColumnWidth(PaymentTableModel::payment_type, 200);
  table->setMinimumHeight(160);
  new EnterStops(table);
  layout->addWidget(table, 1);

  auto* delete_row = new QHBoxLayout;
  delete_row->addStretch(1);
  // Enter presses a focused button; elsewhere the default, "Евидентирај плаќање".
  auto* delete_button = new QPushButton(QStringLiteral("Избриши плаќање"), this);
  delete_row->addWidget(delete_button);
  layout->addLayout(delete_row);

  auto* new_payment = new QGroupBox(QStringLiteral("Ново плаќање"), this);
  auto* form = new QFormLayout(new_payment);
  form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
  parts_->date = add_labelled_entry(form, QStringLiteral("Датум"), 12, new_payment);
  parts_->amount = add_labelled_entry(form, QStringLiteral("Износ"), 20, new_payment);
  {
    // The tax authority's list, after the choice of none: most payments
    // come through the bank, but the program does not guess.
    auto* types = new QComboBox(new_payment);
    parts_->payment_type = types;
    types->setAccessibleName(QStringLiteral("Начин на плаќање"));
    types->addItem(QStringLiteral("(не е наведен)"), QString());
    for (const PaymentType& type : payment_types()) {
      types->addItem(qstr(type.text), qstr(type.code));
    }
    auto* caption = new QLabel(QStringLiteral("Начин на плаќање"), new_payment);
    caption->setBuddy(types);
    form->addRow(caption, types);
  }
  parts_->note = add_labelled_entry(form, QStringLiteral("Забелешка"), 40, new_payment);
  auto* record_button = accent_button(QStringLiteral("Евидентирај плаќање"), new_payment);
  parts_->record_button = record_button;
  record_button->setDefault(true);
  record_button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  form->addRow(QString(), record_button);
  layout->addWidget(new_payment);

  auto* close_row = new QDialogButtonBox(this);
  close_row->addButton(QStringLiteral("Затвори"), QDialogButtonBox::RejectRole);
  layout->addWidget(close_row);

  const HandlerGuard& guard = context.guard;
  connect(record_button, &QPushButton::clicked, this, guard.slot([this] { record_payment(); }));
  connect(delete_button, &QPushButton::clicked, this, guard.slot([this] { delete_selected(); }));
  context.keyboard.bind(parts_->note);
  connect(close_row, &QDialogButtonBox::rejected, this, &QDialog::reject);

  parts_->date->setText(qstr(today_display()));
  reload();
  parts_->amount->setFocus();
  parts_->amount->selectAll();
}

PaymentDialog::~PaymentDialog() = default;

bool PaymentDialog::reload(bool offer_owed, const QString& what_failed) {
  const std::string today = today_storage();
  try {
    show_account(read_account(db_, invoice_, today), offer_owed);
    return true;
  } catch (const DatabaseError& e) {
    show_store_error(boxes_, StoreAction::read, e, what_failed);
  }
  // Unknown when the payments cannot be read: none paid would be a wrong
  // status and would offer the whole total to record again.
  PaymentAccount unread = account_of(invoice_, {}, today);
  unread.paid.reset();
  unread.status.reset();
  unread.payable.reset();
  show_account(unread, false);
  if (offer_owed) parts_->amount->clear();
  return false;
}

void PaymentDialog::show_account(const PaymentAccount& account, bool offer_owed) {
  // Once the invoice is gone, what was read last stays, and recording tells that it is gone.
  if (!account.invoice_gone) invoice_ = account.invoice;
  setWindowTitle(QStringLiteral("Плаќања — фактура ") + qstr(invoice_.number));
  parts_->heading->setText(QStringLiteral("Фактура ") + qstr(invoice_.number) +
                           QStringLiteral(" — ") + qstr(invoice_.customer_name));
  parts_->model->set_payments(account.payments);

  QString sums = QStringLiteral("Вкупно: ") + shown(invoice_.grand_total) + CURRENCY;
  // What is owed is measured against the amount to pay, shown when it differs.
  const std::optional<Decimal> exact_total = stored_amount(invoice_.grand_total);
  if (account.payable && exact_total && *account.payable != *exact_total) {
    sums += QStringLiteral("     За плаќање: ") + shown(*account.payable) + CURRENCY;
  }
  if (account.paid) {
    sums += QStringLiteral("     Платено: ") + shown(*account.paid) + CURRENCY;
  }
  if (!account.status) {
    parts_->sums->setText(sums);
    parts_->status->clear();
    parts_->amount->set_hint(QString());
    return;
  }
  const PaymentStatus& status = *account.status;
  sums += QStringLiteral("     Останува: ") + shown(status.owed) + CURRENCY;
  parts_->sums->setText(sums);

  QString state = QStringLiteral("Статус: ") + qstr(state_text(status.state));
  if (status.state == PaymentState::overpaid) {
    state += QStringLiteral(", за ") + shown(account.overpaid_by) + CURRENCY;
  }
  if (status.overdue) {
    state +=
        QStringLiteral(" — рокот за плаќање истече на ") + qstr(date_to_display(invoice_.due_date));
  }
  parts_->status->setText(state);
  // What is owed is a hint in the empty field; only on opening (and after a
  // deletion) does the field hold it, so that no second press records it unasked.
  parts_->amount->set_hint(status.owed.is_zero()
                               ? QString()
                               : QStringLiteral("Останува ") + shown(status.owed) + CURRENCY);
  if (offer_owed) {
    parts_->amount->setText(status.owed.is_zero() ? QString()
                                                  : qstr(money(status.owed).to_string()));
  }
}

void PaymentDialog::record_payment() {
  // A press while one is being recorded, or one on the empty field just
  // after a payment was recorded, is the second half of a double click or
  // of Enter pressed twice: nothing the user typed is left to record.
  if (recording_) return;
  if (just_recorded_ && parts_->amount->text().trimmed().isEmpty()) return;
  just_recorded_ = false;
  recording_ = true;
  parts_->record_button->setEnabled(false);
  const auto done = qScopeGuard([this] {
    recording_ = false;
    parts_->record_button->setEnabled(true);
  });

  const TypedPayment typed{utf8(parts_->date->text()), utf8(parts_->amount->text()),
                           utf8(parts_->note->text()),
                           utf8(parts_->payment_type->currentData().toString())};
  const std::string today = today_storage();
  const QString not_saved = QStringLiteral("Плаќањето не е зачувано во базата.");
  const QString confirm_title = QStringLiteral("Потврда за плаќање");
  const QString confirm = QStringLiteral("\n\nДа се евидентира плаќањето?");
  PaymentConsent consent;
  for (;;) {
    PaymentOutcome outcome;
    try {
      outcome = fakturi::record_payment(db_, invoice_.id, typed, consent, today);
    } catch (const PaymentReadError& e) {
      show_store_error(boxes_, StoreAction::read, e, not_saved);
      return;
    } catch (const DatabaseError& e) {
      show_store_error(boxes_, StoreAction::save, e, not_saved);
      return;
    }
    // What the questions are asked against is shown behind them.
    if (outcome.account && !outcome.account->invoice_gone) show_account(*outcome.account, false);
    switch (outcome.kind) {
      case PaymentOutcome::recorded:
        parts_->amount->clear();
        parts_->note->clear();
        reload(false);
        just_recorded_ = true;
        emit payments_changed();
        return;
      case PaymentOutcome::bad_date:
        boxes_.error(QStringLiteral("Невалиден датум"), qstr(outcome.date_error));
        return;
      case PaymentOutcome::bad_amount:
        boxes_.error(QStringLiteral("Невалиден износ"),
                     QStringLiteral("Внесете позитивен износ на плаќањето, на пример 1 234.50."));
        return;
      case PaymentOutcome::too_many_decimals:
        boxes_.error(QStringLiteral("Невалиден износ"),
                     QStringLiteral("Износот „%1“ има повеќе од две децимали. Внесете го со "
                                    "најмногу две децимали, на пример 1 234.50.")
                         .arg(parts_->amount->text().trimmed()));
        return;
      case PaymentOutcome::ask_after_today:
        if (!boxes_.ask_yes_no(confirm_title,
                               QStringLiteral("Датумот на плаќањето ") +
                                   qstr(date_to_display(outcome.paid_on)) +
                                   QStringLiteral(" е по денешниот датум (") +
                                   qstr(date_to_display(today)) + QStringLiteral(").") + confirm)) {
          return;
        }
        consent.dated_after_today = true;
        break;
      case PaymentOutcome::ask_before_issue:
        if (!boxes_.ask_yes_no(confirm_title,
                               QStringLiteral("Датумот на плаќањето ") +
                                   qstr(date_to_display(outcome.paid_on)) +
                                   QStringLiteral(" е пред датумот на издавање на фактурата (") +
                                   qstr(date_to_display(outcome.issue_date)) +
                                   QStringLiteral(").") + confirm)) {
          return;
        }
        consent.dated_before_issue = true;
        break;
      case PaymentOutcome::ask_more_than_owed:
        if (!boxes_.ask_yes_no(confirm_title,
                               QStringLiteral("Износот ") + shown(outcome.amount) +
                                   CURRENCY +
                                   QStringLiteral(" е поголем од она што останува да се плати (") +
                                   shown(outcome.owed) + CURRENCY + QStringLiteral(").") +
                                   confirm)) {
          return;
        }
        consent.more_than_owed = true;
        break;
      case PaymentOutcome::gone:
        show_invoice_missing(boxes_);
        return;
    }
  }
}

void PaymentDialog::delete_selected() {
  const QModelIndexList selected = parts_->table->selectionModel()->selectedRows();
  if (selected.isEmpty()) {
    boxes_.information(QStringLiteral("Изберете плаќање"),
                       QStringLiteral("Изберете плаќање за бришење."));
    return;
  }
  const PaymentRow payment =
      parts_->model->payments().at(static_cast<std::size_t>(selected.front().row()));
  const QString question = QStringLiteral("Сигурно сакате да го избришете плаќањето од ") +
                           qstr(date_to_display(payment.paid_on)) + QStringLiteral(" на ") +
                           shown(payment.amount) + CURRENCY +
                           QStringLiteral("?\n\nОва не може да се врати.");
  if (!boxes_.ask_yes_no(QStringLiteral("Потврда за бришење"), question)) return;
  try {
    fakturi::delete_payment(db_, payment.id);
  } catch (const DatabaseError& e) {
    show_store_error(boxes_, StoreAction::remove, e,
                     QStringLiteral("Плаќањето не е избришано од базата."));
    return;
  }
  reload();
  emit payments_changed();
}

}  // namespace fakturi
