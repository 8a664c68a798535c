#include "ui/note_dialog.h"

#include "core/amounts.h"
#include "core/dates.h"
#include "ui/failure_boxes.h"
#include "ui/handler_guard.h"
#include "ui/macedonian_keyboard.h"
#include "ui/message_boxes.h"
#include "ui/string_conversions.h"
#include "ui/widgets.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFont>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace fakturi {
namespace {

const QString CURRENCY = QStringLiteral(" ден.");

// The invoice's items, each with the two values the user may type: the
// quantity returned (added) and the reduction (increase) of its unit price.
class NoteItemModel final : public QAbstractTableModel {
 public:
  enum Column { description, unit, quantity, price, rate, change_quantity, change_price };
  static constexpr int COLUMN_COUNT = 7;

  NoteItemModel(std::vector<ItemRow> items, bool credit, QObject* parent)
      : QAbstractTableModel(parent),
        items_(std::move(items)),
        credit_(credit),
        quantities_(items_.size()),
        prices_(items_.size()) {}

  // The values typed, row by row: (quantity, price change).
  const std::vector<QString>& quantities() const { return quantities_; }
  const std::vector<QString>& prices() const { return prices_; }

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : COLUMN_COUNT;
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.column() == change_quantity || index.column() == change_price) {
      flags |= Qt::ItemIsEditable;
    }
    return flags;
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const auto row = static_cast<std::size_t>(index.row());
    if (role == Qt::TextAlignmentRole) {
      return (index.column() == description ? Qt::AlignLeft | Qt::AlignVCenter
                                            : Qt::AlignRight | Qt::AlignVCenter)
          .toInt();
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    const ItemRow& item = items_[row];
    switch (index.column()) {
      case description:
        return qstr(item.description);
      case unit:
        return qstr(item.unit);
      case quantity:
        return qstr(item.quantity);
      case price:
        return qstr(display_amount(item.price));
      case rate:
        return qstr(item.vat_rate);
      case change_quantity:
        return quantities_[row];
      case change_price:
        return prices_[row];
      default:
        return {};
    }
  }

  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    if (role != Qt::EditRole || !index.isValid() || index.row() >= rowCount()) return false;
    const auto row = static_cast<std::size_t>(index.row());
    if (index.column() == change_quantity) {
      quantities_[row] = value.toString().trimmed();
    } else if (index.column() == change_price) {
      prices_[row] = value.toString().trimmed();
    } else {
      return false;
    }
    emit dataChanged(index, index);
    return true;
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    const std::array<QString, COLUMN_COUNT> headings = {
        QStringLiteral("Опис"),
        QStringLiteral("Ед. мера"),
        QStringLiteral("Количина"),
        QStringLiteral("Цена"),
        QStringLiteral("ДДВ %"),
        credit_ ? QStringLiteral("Вратена количина") : QStringLiteral("Додадена количина"),
        credit_ ? QStringLiteral("Намалување на цена") : QStringLiteral("Зголемување на цена")};
    return column_heading(headings, section, orientation, role);
  }

 private:
  std::vector<ItemRow> items_;
  bool credit_;
  std::vector<QString> quantities_;
  std::vector<QString> prices_;
};

// The amounts at a rate added to the note: amount without VAT, rate, description.
class AmountModel final : public QAbstractTableModel {
 public:
  static constexpr int COLUMN_COUNT = 3;
  using QAbstractTableModel::QAbstractTableModel;

  void append(NoteLine line) {
    const int at = rowCount();
    beginInsertRows({}, at, at);
    lines_.push_back(std::move(line));
    endInsertRows();
  }
  void remove(int row) {
    if (row < 0 || row >= rowCount()) return;
    beginRemoveRows({}, row, row);
    lines_.erase(lines_.begin() + row);
    endRemoveRows();
  }
  const std::vector<NoteLine>& lines() const { return lines_; }

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(lines_.size());
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : COLUMN_COUNT;
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= rowCount() || role != Qt::DisplayRole) return {};
    const NoteLine& line = lines_[static_cast<std::size_t>(index.row())];
    switch (index.column()) {
      case 0:
        return qstr(line.description);
      case 1:
        return qstr(line.value);
      case 2:
        return qstr(line.rate);
      default:
        return {};
    }
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    static const std::array<QString, COLUMN_COUNT> HEADINGS = {
        QStringLiteral("Опис"), QStringLiteral("Износ без ДДВ"), QStringLiteral("ДДВ %")};
    return column_heading(HEADINGS, section, orientation, role);
  }

 private:
  std::vector<NoteLine> lines_;
};

QComboBox* reason_choice(const std::vector<Reason>& reasons, QWidget* parent) {
  auto* choice = new QComboBox(parent);
  choice->setAccessibleName(QStringLiteral("Причина"));
  choice->addItem(QStringLiteral("— изберете причина —"), QString());
  for (const Reason& reason : reasons) {
    choice->addItem(qstr(reason.code) + QStringLiteral(" ") + qstr(reason.text), qstr(reason.code));
  }
  return choice;
}

}  // namespace

struct NoteDialog::Parts {
  QLineEdit* number = nullptr;
  QLineEdit* date = nullptr;
  QComboBox* reason_code = nullptr;
  QLineEdit* reason = nullptr;
  NoteItemModel* items = nullptr;
  QTreeView* items_view = nullptr;
  AmountModel* amounts = nullptr;
  QTreeView* amounts_view = nullptr;
  QLineEdit* amount = nullptr;
  QLineEdit* amount_rate = nullptr;
  QLineEdit* amount_description = nullptr;
  QLabel* total = nullptr;
};

NoteDialog::NoteDialog(const TabContext& context, NoteStart start, QWidget* parent)
    : QDialog(parent),
      context_(context),
      start_(std::move(start)),
      parts_(std::make_unique<Parts>()) {
  const bool credit = start_.header.kind == DocumentKind::credit_note;
  const InvoiceRow& invoice = *start_.state.target;
  setObjectName(QStringLiteral("note_dialog"));
  setWindowTitle(qstr(kind_name(start_.header.kind)) + QStringLiteral(" кон фактура ") +
                 qstr(invoice.number));
  setMinimumWidth(760);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(14, 14, 14, 14);
  layout->setSpacing(8);

  auto* heading = new QLabel(qstr(kind_name(start_.header.kind)) +
                                 QStringLiteral(" кон фактура бр. ") + qstr(invoice.number) +
                                 QStringLiteral(" од ") + qstr(date_to_display(invoice.issue_date)),
                             this);
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  layout->addWidget(heading);
  // The buyer is the invoice's and cannot change.
  QString buyer = QStringLiteral("Купувач: ") + qstr(invoice.customer_name);
  if (!invoice.customer_address.empty())
    buyer += QStringLiteral(", ") + qstr(invoice.customer_address);
  if (!invoice.customer_tax_no.empty())
    buyer += QStringLiteral(", ЕДБ ") + qstr(invoice.customer_tax_no);
  auto* buyer_label = new QLabel(buyer, this);
  buyer_label->setObjectName(QStringLiteral("buyer"));
  buyer_label->setWordWrap(true);
  layout->addWidget(buyer_label);

  auto* header = new QFormLayout;
  header->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
  parts_->number = add_labelled_entry(header, QStringLiteral("Број"), 16, this);
  parts_->number->setObjectName(QStringLiteral("note_number"));
  parts_->number->setText(qstr(start_.header.number));
  parts_->date = add_labelled_entry(header, QStringLiteral("Датум"), 12, this);
  parts_->date->setObjectName(QStringLiteral("note_date"));
  parts_->date->setText(qstr(date_to_display(start_.header.issue_date)));
  parts_->reason_code = reason_choice(note_reasons(), this);
  auto* reason_caption = new QLabel(QStringLiteral("Причина"), this);
  reason_caption->setBuddy(parts_->reason_code);
  header->addRow(reason_caption, parts_->reason_code);
  parts_->reason = add_labelled_entry(header, QStringLiteral("Опис на причината"), 48, this);
  parts_->reason->setObjectName(QStringLiteral("note_reason"));
  context_.keyboard.bind(parts_->reason);
  layout->addLayout(header);

  auto* items_box = new QGroupBox(
      credit ? QStringLiteral("Ставки од фактурата: внесете ја вратената количина или намалувањето "
                              "на цената по единица")
             : QStringLiteral("Ставки од фактурата: внесете ја додадената количина или "
                              "зголемувањето на цената по единица"),
      this);
  auto* items_layout = new QVBoxLayout(items_box);
  parts_->items_view = new QTreeView(items_box);
  parts_->items = new NoteItemModel(start_.state.target_items, credit, parts_->items_view);
  parts_->items_view->setModel(parts_->items);
  parts_->items_view->setObjectName(QStringLiteral("note_items"));
  parts_->items_view->setAccessibleName(QStringLiteral("Ставки од фактурата"));
  parts_->items_view->setRootIsDecorated(false);
  parts_->items_view->setEditTriggers(QAbstractItemView::AllEditTriggers);
  parts_->items_view->setColumnWidth(NoteItemModel::description, 220);
  parts_->items_view->setMinimumHeight(140);
  items_layout->addWidget(parts_->items_view);
  layout->addWidget(items_box, 1);

  auto* amounts_box =
      new QGroupBox(credit ? QStringLiteral("Попуст на целата фактура: износ без ДДВ по стапка")
                           : QStringLiteral("Дополнителен износ без ДДВ по стапка"),
                    this);
  auto* amounts_layout = new QVBoxLayout(amounts_box);
  auto* amount_row = new QHBoxLayout;
  auto add_field = [&](const QString& label, int chars) {
    auto* caption = new QLabel(label, amounts_box);
    auto* field = new CharEntry(chars, amounts_box);
    field->setAccessibleName(label);
    caption->setBuddy(field);
    amount_row->addWidget(caption);
    amount_row->addWidget(field);
    amount_row->addSpacing(8);
    return field;
  };
  parts_->amount_description = add_field(QStringLiteral("Опис на износот"), 24);
  context_.keyboard.bind(parts_->amount_description);
  parts_->amount_description->setObjectName(QStringLiteral("amount_description"));
  parts_->amount = add_field(QStringLiteral("Износ без ДДВ"), 12);
  parts_->amount->setObjectName(QStringLiteral("amount"));
  parts_->amount_rate = add_field(QStringLiteral("Стапка ДДВ %"), 6);
  parts_->amount_rate->setObjectName(QStringLiteral("amount_rate"));
  parts_->amount_rate->setText(QStringLiteral("18"));
  auto* add_button = new QPushButton(QStringLiteral("+ Додај износ"), amounts_box);
  amount_row->addWidget(add_button);
  amount_row->addStretch(1);
  amounts_layout->addLayout(amount_row);
  parts_->amounts_view = new QTreeView(amounts_box);
  parts_->amounts = new AmountModel(parts_->amounts_view);
  parts_->amounts_view->setModel(parts_->amounts);
  parts_->amounts_view->setObjectName(QStringLiteral("note_amounts"));
  parts_->amounts_view->setAccessibleName(QStringLiteral("Износи по стапка"));
  read_only_table(parts_->amounts_view, false);
  parts_->amounts_view->setMaximumHeight(90);
  amounts_layout->addWidget(parts_->amounts_view);
  auto* remove_button = new QPushButton(QStringLiteral("Избриши избран износ"), amounts_box);
  amounts_layout->addWidget(remove_button, 0, Qt::AlignLeft);
  layout->addWidget(amounts_box);

  if (credit) {
    QString left = QStringLiteral("Останува на фактурата по стапки (без ДДВ):");
    for (const LeftAtRate& at : start_.left) {
      left += QStringLiteral("  ") + qstr(at.rate.to_string()) + QStringLiteral(" % — ") +
              qstr(display_amount(at.base)) + CURRENCY;
    }
    auto* left_label = new QLabel(left, this);
    left_label->setObjectName(QStringLiteral("left"));
    left_label->setWordWrap(true);
    layout->addWidget(left_label);
  }

  parts_->total = new QLabel(this);
  parts_->total->setObjectName(QStringLiteral("note_total"));
  QFont big = parts_->total->font();
  big.setBold(true);
  big.setPointSize(big.pointSize() + 3);
  parts_->total->setFont(big);
  layout->addWidget(parts_->total, 0, Qt::AlignRight);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* issue_button = accent_button(QStringLiteral("Издај"), this);
  buttons->addButton(issue_button, QDialogButtonBox::AcceptRole);
  buttons->addButton(QStringLiteral("Откажи"), QDialogButtonBox::RejectRole);
  layout->addWidget(buttons);

  const HandlerGuard& guard = context_.guard;
  connect(add_button, &QPushButton::clicked, this, guard.slot([this] { add_amount(); }));
  connect(remove_button, &QPushButton::clicked, this, guard.slot([this] {
    const QModelIndex current = parts_->amounts_view->currentIndex();
    if (current.isValid()) parts_->amounts->remove(current.row());
    update_total();
  }));
  connect(issue_button, &QPushButton::clicked, this, guard.slot([this] { issue(); }));
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(parts_->items, &QAbstractItemModel::dataChanged, this,
          guard.slot([this] { update_total(); }));
  update_total();
}

NoteDialog::~NoteDialog() = default;

std::vector<NoteLine> NoteDialog::lines() const {
  std::vector<NoteLine> lines;
  const auto& quantities = parts_->items->quantities();
  const auto& prices = parts_->items->prices();
  for (std::size_t i = 0; i < quantities.size(); ++i) {
    if (!quantities[i].isEmpty()) {
      lines.push_back({NoteLine::returned_quantity, i, utf8(quantities[i]), {}, {}});
    }
    if (!prices[i].isEmpty()) {
      lines.push_back({NoteLine::price_reduction, i, utf8(prices[i]), {}, {}});
    }
  }
  for (const NoteLine& line : parts_->amounts->lines()) lines.push_back(line);
  return lines;
}

void NoteDialog::add_amount() {
  NoteLine line{NoteLine::amount_at_rate, 0, utf8(parts_->amount->text().trimmed()),
                utf8(parts_->amount_rate->text().trimmed()),
                utf8(parts_->amount_description->text().trimmed())};
  if (!valid_note_amount(line.value, line.rate)) {
    context_.boxes().error(QStringLiteral("Невалиден внес"),
                           QStringLiteral("Внесете позитивен износ без ДДВ и стапка на ДДВ."));
    return;
  }
  if (line.description.empty()) {
    line.description =
        start_.header.kind == DocumentKind::credit_note ? "Попуст" : "Дополнителен износ";
  }
  parts_->amounts->append(std::move(line));
  parts_->amount->clear();
  parts_->amount_description->clear();
  update_total();
}

void NoteDialog::update_total() {
  const bool credit = start_.header.kind == DocumentKind::credit_note;
  const QString caption =
      credit ? QStringLiteral("Вкупно намалување: ") : QStringLiteral("Вкупно зголемување: ");
  // The total of what is typed, shown as a positive change; a dash while a
  // value does not read or goes beyond what is left.
  const NoteDraft draft = build_note(start_, "C01", "", lines());
  if (!draft.problem.empty() || draft.items.empty()) {
    parts_->total->setText(caption + QStringLiteral("—"));
    return;
  }
  const std::string total =
      credit ? negated_number(draft.fields.grand_total) : draft.fields.grand_total;
  parts_->total->setText(caption + qstr(display_amount(std::string_view(total))) + CURRENCY);
}

bool NoteDialog::issue() {
  const QString title = qstr(kind_name(start_.header.kind)) + QStringLiteral(" не е издадено");
  NoteStart start = start_;
  start.header.number = utf8(parts_->number->text().trimmed());
  try {
    start.header.issue_date = date_to_storage(utf8(parts_->date->text()));
  } catch (const InvalidInput& e) {
    context_.boxes().error(QStringLiteral("Невалиден датум"), failure_text(e));
    return false;
  }
  if (start.header.number.empty()) {
    context_.boxes().error(title, QStringLiteral("Внесете број."));
    return false;
  }
  const NoteDraft draft = build_note(start, utf8(parts_->reason_code->currentData().toString()),
                                     utf8(parts_->reason->text()), lines());
  if (!draft.problem.empty()) {
    context_.boxes().error(title, qstr(draft.problem));
    return false;
  }
  IssueOutcome outcome;
  try {
    outcome = issue_document(context_.db, draft.fields, draft.items);
  } catch (const DatabaseError& e) {
    show_store_error(context_.boxes(), StoreAction::save, e, title + QStringLiteral("."));
    return false;
  }
  switch (outcome.kind) {
    case IssueOutcome::issued:
      break;
    case IssueOutcome::number_taken:
      context_.boxes().error(QStringLiteral("Постоечки број"),
                             QStringLiteral("Веќе постои документ со овој број."));
      if (!outcome.free_number.empty()) parts_->number->setText(qstr(outcome.free_number));
      return false;
    case IssueOutcome::refused:
      context_.boxes().error(title, qstr(outcome.refusal));
      return false;
  }
  context_.boxes().information(QStringLiteral("Зачувано"),
                               qstr(kind_name(start_.header.kind)) + QStringLiteral(" ") +
                                   qstr(draft.fields.number) +
                                   QStringLiteral(" е зачувано во базата."));
  emit issued(outcome.id);
  accept();
  return true;
}

struct StornoDialog::Parts {
  QComboBox* reason_code = nullptr;
  QLineEdit* comment = nullptr;
};

StornoDialog::StornoDialog(const TabContext& context, std::int64_t invoice, const QString& number,
                           DocumentKind kind, QWidget* parent)
    : QDialog(parent),
      context_(context),
      invoice_(invoice),
      number_(number),
      note_(kind == DocumentKind::credit_note || kind == DocumentKind::debit_note),
      parts_(std::make_unique<Parts>()) {
  setObjectName(QStringLiteral("storno_dialog"));
  setWindowTitle(note_ ? QStringLiteral("Сторно на ") + qstr(kind_name(kind)).toLower() +
                             QLatin1Char(' ') + number_
                       : QStringLiteral("Сторно на фактура ") + number_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(14, 14, 14, 14);
  auto* text = new QLabel(
      note_ ? QStringLiteral("Документот ") + number_ +
                  QStringLiteral(" ќе се сторнира во целост: се издава сторно со сите "
                                 "количини со обратен знак. По сторното кон фактурата може да "
                                 "се издаде ново книжно одобрение или задолжение.")
            : QStringLiteral("Фактурата ") + number_ +
                  QStringLiteral(" ќе се сторнира во целост: се издава сторно "
                                 "фактура со сите количини со обратен знак. По "
                                 "сторното фактурата не прима плаќање, корекција "
                                 "ни книжно одобрение."),
      this);
  text->setWordWrap(true);
  layout->addWidget(text);
  auto* form = new QFormLayout;
  parts_->reason_code = reason_choice(storno_reasons(), this);
  auto* caption = new QLabel(QStringLiteral("Причина"), this);
  caption->setBuddy(parts_->reason_code);
  form->addRow(caption, parts_->reason_code);
  parts_->comment = add_labelled_entry(form, QStringLiteral("Коментар"), 40, this);
  parts_->comment->setObjectName(QStringLiteral("storno_comment"));
  context_.keyboard.bind(parts_->comment);
  layout->addLayout(form);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* cancel_button = accent_button(QStringLiteral("Сторнирај"), this);
  buttons->addButton(cancel_button, QDialogButtonBox::AcceptRole);
  buttons->addButton(QStringLiteral("Откажи"), QDialogButtonBox::RejectRole);
  layout->addWidget(buttons);
  connect(cancel_button, &QPushButton::clicked, this,
          context_.guard.slot([this] { cancel_invoice(); }));
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

StornoDialog::~StornoDialog() = default;

bool StornoDialog::cancel_invoice() {
  const QString title = note_ ? QStringLiteral("Документот не е сторниран")
                              : QStringLiteral("Фактурата не е сторнирана");
  IssueOutcome outcome;
  try {
    outcome = fakturi::cancel_invoice(
        context_.db, invoice_, utf8(parts_->reason_code->currentData().toString()),
        utf8(parts_->comment->text()), today_storage());
  } catch (const DatabaseError& e) {
    show_store_error(context_.boxes(), StoreAction::save, e, title + QStringLiteral("."));
    return false;
  }
  if (outcome.kind != IssueOutcome::issued) {
    context_.boxes().error(title,
                           outcome.kind == IssueOutcome::refused
                               ? qstr(outcome.refusal)
                               : QStringLiteral("Нема слободен број во серијата на фактури."));
    return false;
  }
  const auto stored = context_.db.invoice(outcome.id).first;
  context_.boxes().information(
      QStringLiteral("Зачувано"),
      (note_ ? QStringLiteral("Документот ") + number_ + QStringLiteral(" е сторниран со сторно ")
             : QStringLiteral("Фактурата ") + number_ +
                   QStringLiteral(" е сторнирана со сторно фактура ")) +
          qstr(stored ? stored->number : std::string()) + QStringLiteral("."));
  emit issued(outcome.id);
  accept();
  return true;
}

}  // namespace fakturi
