#include "ui/invoice_table_model.h"

#include "core/amounts.h"
#include "core/dates.h"
#include "core/payment_status.h"
#include "efaktura/code_lists.h"
#include "ui/string_conversions.h"

#include <QBrush>
#include <QStringList>

#include <algorithm>
#include <exception>
#include <numeric>
#include <string_view>
#include <tuple>
#include <utility>

namespace fakturi {
namespace {

struct ColumnInfo {
  const char* heading;
  int width;
  Qt::Alignment alignment;
  const char* widest;  // the widest text the column must show whole; none for the buyer
};

constexpr Qt::Alignment RIGHT = Qt::AlignRight | Qt::AlignVCenter;
constexpr Qt::Alignment LEFT = Qt::AlignLeft | Qt::AlignVCenter;

// The amounts' widest text is one of up to ten million denars, of which a
// small business issues few; a larger one may be cut at the smallest window
// widths.
constexpr const char* AMOUNT = "0 000 000.00";
const ColumnInfo COLUMNS[InvoiceTableModel::COLUMN_COUNT] = {
    {"Сериски бр.", 90, RIGHT, "000000"},
    {"Број", 120, RIGHT, "0000/0000"},
    // The kind gives way after the buyer: in the narrowest window the longer
    // names of the kinds are elided, the other columns stay whole.
    {"Вид", 150, LEFT, "Сторно"},
    {"Датум", 110, RIGHT, "00.00.0000"},
    {"Купувач", 270, LEFT, ""},
    {"Без ДДВ", 120, RIGHT, AMOUNT},
    {"ДДВ", 110, RIGHT, AMOUNT},
    {"Вкупно", 130, RIGHT, AMOUNT},
    {"Платено", 120, RIGHT, AMOUNT},
    {"Статус", 185, LEFT, "Преплатена 00.00.0000"},
    {"Останува", 120, RIGHT, AMOUNT},
    // Shown only while e-Faktura is turned on; its longer names are elided.
    {"Статус е-Фактура", 150, LEFT, ""},
};

// The view paints these texts, and an exception there would take the whole
// program down: display_amount never throws.
QString amount_text(std::string_view stored) { return qstr(display_amount(stored)); }

bool paid_in_full(const PaymentStatus& status) {
  return status.state == PaymentState::paid || status.state == PaymentState::overpaid;
}

// "Платена 05.03.2025": the state, and for an invoice paid in full or more
// the date of its last payment; for one not yet paid in full with a payment
// dated later, "Се очекува 05.01.2027", the date of the next one (the tool
// tip says the rest).
QString status_text(const PaymentStatus& status, const InvoiceListRow& row) {
  if (!paid_in_full(status) && !row.next_expected_on.empty()) {
    return QStringLiteral("Се очекува ") + qstr(date_to_display(row.next_expected_on));
  }
  QString text = qstr(state_text(status.state));
  if (paid_in_full(status) && !row.last_paid_on.empty()) {
    text += QLatin1Char(' ') + qstr(date_to_display(row.last_paid_on));
  }
  return text;
}

}  // namespace

QColor InvoiceTableModel::overdue_colour() { return QColor(0xb3, 0x26, 0x1e); }

InvoiceTableModel::InvoiceTableModel(QObject* parent) : QAbstractTableModel(parent) {}

InvoiceTableModel::~InvoiceTableModel() = default;

void InvoiceTableModel::set_invoices(InvoiceList invoices, std::string today,
                                     std::map<std::int64_t, EfakturaRecord> efaktura) {
  beginResetModel();
  list_ = std::move(invoices);
  today_ = std::move(today);
  efaktura_ = std::move(efaktura);
  shown_.clear();
  shown_.resize(list_.rows.size());
  apply_order();
  endResetModel();
}

void InvoiceTableModel::clear() {
  beginResetModel();
  list_ = InvoiceList();
  efaktura_.clear();
  order_.clear();
  shown_.clear();
  endResetModel();
}

void InvoiceTableModel::sort(int column, Qt::SortOrder order) {
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const QModelIndexList before = persistentIndexList();
  std::vector<std::size_t> rows_before;
  for (const QModelIndex& index : before) rows_before.push_back(at(index.row()));
  sort_column_ = column >= 0 && column < COLUMN_COUNT ? column : -1;
  sort_order_ = order;
  apply_order();
  std::vector<int> row_of_index(order_.size());
  for (std::size_t r = 0; r < order_.size(); ++r) row_of_index[order_[r]] = static_cast<int>(r);
  QModelIndexList after;
  for (qsizetype i = 0; i < before.size(); ++i) {
    after.push_back(
        index(row_of_index[rows_before[static_cast<std::size_t>(i)]], before[i].column()));
  }
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

namespace {

// What a row is sorted by in one column: a number, an exact amount or a
// text, with `none` for a row that has nothing to sort by there.
struct SortKey {
  bool none = false;
  std::int64_t number = 0;
  Decimal amount;
  std::string_view text;
  std::string_view date;
};

bool key_less(const SortKey& a, const SortKey& b) {
  if (a.number != b.number) return a.number < b.number;
  if (a.amount != b.amount) return a.amount < b.amount;
  if (const int c = a.text.compare(b.text); c != 0) return c < 0;
  return a.date < b.date;
}

SortKey amount_key(const std::optional<Decimal>& amount) {
  SortKey key;
  key.none = !amount;
  if (amount) key.amount = *amount;
  return key;
}

}  // namespace

void InvoiceTableModel::apply_order() {
  order_.resize(list_.rows.size());
  std::iota(order_.begin(), order_.end(), std::size_t{0});
  if (sort_column_ < 0) return;
  std::vector<SortKey> keys(list_.rows.size());
  for (std::size_t i = 0; i < list_.rows.size(); ++i) {
    const InvoiceListRow& row = list_.rows[i];
    SortKey& key = keys[i];
    const std::optional<Decimal> payable =
        row.cancelled ? std::nullopt : payable_total(row, list_.round_payable);
    switch (sort_column_) {
      case serial:
        key.number = row.id;
        break;
      case number:
        key.text = row.number;
        break;
      case kind:
        key.number = static_cast<int>(row.kind);
        break;
      case date:
        key.text = row.issue_date;
        break;
      case customer:
        key.text = row.customer_name;
        break;
      case base:
        key = amount_key(stored_amount(row.subtotal));
        break;
      case vat:
        key = amount_key(stored_amount(row.vat_total));
        break;
      case total:
        key = amount_key(stored_amount(row.grand_total));
        break;
      case paid:
        key = amount_key(row.kind == DocumentKind::invoice && !row.correction ? row.paid
                                                                              : std::nullopt);
        break;
      case owed:
        key = amount_key(
            payable && row.paid
                ? std::optional(payment_status(*payable, *row.paid, row.due_date, today_).owed)
                : std::nullopt);
        break;
      case status:
        // By the state, from unpaid to overpaid, then by the date shown with
        // it; cancelled invoices and pro-formas after them, by their text.
        if (payable && row.paid) {
          const PaymentStatus s = payment_status(*payable, *row.paid, row.due_date, today_);
          key.number = static_cast<int>(s.state);
          key.date = paid_in_full(s) ? row.last_paid_on : row.next_expected_on;
        } else if (row.cancelled || row.kind == DocumentKind::proforma) {
          key.number = 100;
          key.text = row.referring;
          key.none = row.referring.empty();
        } else {
          key.none = true;
        }
        break;
      case efaktura_status: {
        const auto found = efaktura_.find(row.id);
        key.none = found == efaktura_.end();
        if (!key.none) key.text = found->second.status_code;
        break;
      }
      default:
        break;
    }
  }
  const bool descending = sort_order_ == Qt::DescendingOrder;
  std::stable_sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
    const SortKey& x = keys[a];
    const SortKey& y = keys[b];
    if (x.none || y.none) return !x.none && y.none;
    return descending ? key_less(y, x) : key_less(x, y);
  });
}

std::int64_t InvoiceTableModel::id_at(int row) const {
  return list_.rows.at(order_.at(static_cast<std::size_t>(row))).id;
}

std::optional<int> InvoiceTableModel::row_of(std::int64_t id) const {
  for (std::size_t r = 0; r < order_.size(); ++r) {
    if (list_.rows[order_[r]].id == id) return static_cast<int>(r);
  }
  return std::nullopt;
}

bool InvoiceTableModel::overdue(int row) const {
  if (row < 0 || row >= rowCount()) return false;
  return shown(at(row)).overdue;
}

QString InvoiceTableModel::efaktura_status_text(const EfakturaRecord& record) {
  if (!record.status_code.empty()) {
    if (const efaktura::CodedText* known =
            efaktura::CodeLists::find(efaktura::code_lists().statuses, record.status_code)) {
      return qstr(known->text);
    }
  }
  if (!record.status_name.empty()) return qstr(record.status_name);
  return qstr(record.status_code);
}

const InvoiceTableModel::Shown& InvoiceTableModel::shown(std::size_t index) const {
  std::unique_ptr<Shown>& made = shown_[index];
  if (!made) {
    const InvoiceListRow& row = list_.rows[index];
    auto s = std::make_unique<Shown>();
    s->texts[serial] = qstr(serial_number(row.id));
    s->texts[number] = qstr(row.number);
    s->texts[kind] = qstr(kind_name(row.kind));
    // An invoice names its notes beside its kind; a cancellation and an
    // invoice issued from a pro-forma show in the status.
    if (row.kind == DocumentKind::invoice && row.changes && !row.cancelled) {
      s->texts[kind] += QStringLiteral(" (") + qstr(row.referring) + QLatin1Char(')');
    }
    s->texts[date] = qstr(date_to_display(row.issue_date));
    s->texts[customer] = qstr(row.customer_name);
    s->texts[base] = amount_text(row.subtotal);
    s->texts[vat] = amount_text(row.vat_total);
    s->texts[total] = amount_text(row.grand_total);
    // A correction is paid, and owes, with the invoice it replaces.
    if (row.correction) s->texts[kind] += QStringLiteral(" (корекција)");
    if (row.kind == DocumentKind::invoice && !row.correction && row.paid) {
      s->texts[paid] = qstr(display_amount(*row.paid));
    }
    if (const auto found = efaktura_.find(row.id); found != efaktura_.end()) {
      s->texts[efaktura_status] = efaktura_status_text(found->second);
    }
    const std::optional<Decimal> grand_total = payable_total(row, list_.round_payable);
    if (row.cancelled || row.kind == DocumentKind::proforma) {
      s->texts[status] = qstr(row.referring);
    } else if (grand_total && row.paid) {
      const PaymentStatus state = payment_status(*grand_total, *row.paid, row.due_date, today_);
      s->texts[status] = status_text(state, row);
      s->texts[owed] = qstr(display_amount(state.owed));
      s->overdue = state.overdue;
      if (!paid_in_full(state) && !row.next_expected_on.empty()) {
        s->expected =
            QStringLiteral("%1. Уплатата од %2 ден. е со датум %3 и се смета дури од тој ден.")
                .arg(qstr(state_text(state.state)), qstr(display_amount(row.expected)),
                     qstr(date_to_display(row.next_expected_on)));
      }
    }
    made = std::move(s);
  }
  return *made;
}

QString InvoiceTableModel::text(int row, int column) const {
  if (row < 0 || row >= rowCount() || column < 0 || column >= COLUMN_COUNT) return {};
  return shown(at(row)).texts[static_cast<std::size_t>(column)];
}

int InvoiceTableModel::column_width(int column) { return COLUMNS[column].width; }

QString InvoiceTableModel::widest_text(int column) {
  return QString::fromUtf8(COLUMNS[column].widest);
}

int InvoiceTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(list_.rows.size());
}

int InvoiceTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : COLUMN_COUNT;
}

QVariant InvoiceTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= COLUMN_COUNT) return {};
  switch (role) {
    case Qt::DisplayRole:
      return text(index.row(), index.column());
    case Qt::TextAlignmentRole:
      return COLUMNS[index.column()].alignment.toInt();
    case Qt::ForegroundRole:
      return overdue(index.row()) ? QVariant(QBrush(overdue_colour())) : QVariant();
    case Qt::ToolTipRole: {
      const Shown& s = shown(at(index.row()));
      const InvoiceListRow& row = list_.rows[at(index.row())];
      QStringList lines;
      if (s.overdue) {
        lines << QStringLiteral("Рокот за плаќање истече на ") +
                     qstr(date_to_display(row.due_date)) + QLatin1Char('.');
      }
      if (!s.expected.isEmpty()) lines << s.expected;
      // A book on a server records the login that saved each invoice.
      if (!row.saved_by.empty()) {
        lines << QStringLiteral("Зачувана од најавата „") + qstr(row.saved_by) +
                     QStringLiteral("“.");
      }
      if (lines.isEmpty()) return {};
      return lines.join(QLatin1Char('\n'));
    }
    default:
      return {};
  }
}

QVariant InvoiceTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= COLUMN_COUNT) return {};
  switch (role) {
    case Qt::DisplayRole:
      return QString::fromUtf8(COLUMNS[section].heading);
    case Qt::TextAlignmentRole:
      return Qt::Alignment(Qt::AlignCenter).toInt();
    case Qt::InitialSortOrderRole:  // the first click sorts ascending
      return Qt::AscendingOrder;
    default:
      return {};
  }
}

}  // namespace fakturi
