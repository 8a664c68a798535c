#include "ui/receivables_models.h"

#include "core/dates.h"
#include "document/ledger_export.h"
#include "ui/report_models.h"
#include "ui/string_conversions.h"
#include "ui/widgets.h"

#include <QFont>

#include <utility>

namespace fakturi {
namespace {

constexpr Qt::Alignment RIGHT = Qt::AlignRight | Qt::AlignVCenter;
constexpr Qt::Alignment LEFT = Qt::AlignLeft | Qt::AlignVCenter;
const QString TOTAL_LABEL = QStringLiteral("Вкупно");

QVariant bold_font() {
  QFont font;
  font.setBold(true);
  return font;
}

QString shown_date(const std::string& stored) {
  if (stored.empty()) return {};
  try {
    return qstr(date_to_display(stored));
  } catch (const InvalidInput&) {
    return qstr(stored);
  }
}

bool amount_column(int column) { return column >= 2 && column <= 5; }

}  // namespace

// ---------------------------------------------------------------------------

BuyerTableModel::BuyerTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void BuyerTableModel::set_rows(std::vector<BuyerBalance> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  sort_balances(rows_, sorted_by_, descending_);
  totals_ = balance_totals(rows_);
  endResetModel();
}

void BuyerTableModel::sort(int column, Qt::SortOrder order) {
  if (column < 0 || column >= COLUMN_COUNT) return;
  emit layoutAboutToBeChanged();
  sorted_by_ = static_cast<BalanceColumn>(column);
  descending_ = order == Qt::DescendingOrder;
  sort_balances(rows_, sorted_by_, descending_);
  emit layoutChanged();
}

QString BuyerTableModel::text(int row, int column) const {
  if (row < 0 || row >= rowCount() || column < 0 || column >= COLUMN_COUNT) return {};
  const bool total = static_cast<std::size_t>(row) == rows_.size();
  const BuyerBalance& b = total ? totals_ : rows_[static_cast<std::size_t>(row)];
  switch (static_cast<BalanceColumn>(column)) {
    case BalanceColumn::name:
      return total ? TOTAL_LABEL : qstr(b.name);
    case BalanceColumn::tax_no:
      return qstr(b.tax_no);
    case BalanceColumn::invoiced:
      return qstr(display_amount(b.invoiced));
    case BalanceColumn::paid:
      return qstr(display_amount(b.paid));
    case BalanceColumn::owed:
      return qstr(display_amount(b.owed));
    case BalanceColumn::late:
      return qstr(display_amount(b.late));
    case BalanceColumn::oldest_late_due:
      return shown_date(b.oldest_late_due);
  }
  return {};
}

int BuyerTableModel::rowCount(const QModelIndex& parent) const {
  // The totals row follows the buyers.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size()) + 1;
}

int BuyerTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : COLUMN_COUNT;
}

QVariant BuyerTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  switch (role) {
    case Qt::DisplayRole:
      return text(index.row(), index.column());
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(amount_column(index.column()) ? RIGHT : LEFT);
    case Qt::FontRole:
      if (static_cast<std::size_t>(index.row()) == rows_.size()) return bold_font();
      return {};
    default:
      return {};
  }
}

QVariant BuyerTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  static const QString headings[COLUMN_COUNT] = {QStringLiteral("Купувач"),
                                                 QStringLiteral("ЕДБ"),
                                                 QStringLiteral("Фактурирано"),
                                                 QStringLiteral("Платено"),
                                                 QStringLiteral("Останува"),
                                                 QStringLiteral("Задоцнето"),
                                                 QStringLiteral("Најстар задоцнет рок")};
  return column_heading(headings, section, orientation, role);
}

// ---------------------------------------------------------------------------

CardModel::CardModel(QObject* parent) : QAbstractTableModel(parent) {}

void CardModel::set_card(BuyerCard card) {
  beginResetModel();
  card_ = std::move(card);
  endResetModel();
}

QString CardModel::text(int row, int column) const {
  if (row < 0 || row >= rowCount() || column < 0 || column >= COLUMN_COUNT) return {};
  const CardLine& line = card_.lines[static_cast<std::size_t>(row)];
  const bool invoice = line.kind == CardLine::Kind::invoice;
  switch (column) {
    case date:
      return shown_date(line.date);
    case document:
      if (invoice) return qstr(kind_name(line.document_kind)) + QStringLiteral(" ") + qstr(line.number);
      if (line.kind == CardLine::Kind::note) {
        return qstr(kind_name(line.document_kind)) + QStringLiteral(" ") + qstr(line.number) +
               QStringLiteral(" кон ") + qstr(line.reference);
      }
      return QStringLiteral("Плаќање за ") + qstr(line.number) +
             (line.payment_type.empty()
                  ? QString()
                  : QStringLiteral(" (") + qstr(line.payment_type) + QStringLiteral(")")) +
             (line.note.empty() ? QString() : QStringLiteral(" — ") + qstr(line.note));
    case due_date:
      return invoice ? shown_date(line.due_date) : QString();
    case debit:
      return line.debit.is_zero() && !invoice ? QString() : qstr(display_amount(line.debit));
    case credit:
      return line.credit.is_zero() && line.kind != CardLine::Kind::payment
                 ? QString()
                 : qstr(display_amount(line.credit));
    case balance:
      return qstr(display_amount(line.balance));
    default:
      return {};
  }
}

int CardModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(card_.lines.size());
}

int CardModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : COLUMN_COUNT;
}

QVariant CardModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  if (role == Qt::DisplayRole) return text(index.row(), index.column());
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue(index.column() >= debit ? RIGHT : LEFT);
  return {};
}

QVariant CardModel::headerData(int section, Qt::Orientation orientation, int role) const {
  static const QString headings[COLUMN_COUNT] = {
      QStringLiteral("Датум"),       QStringLiteral("Документ"), QStringLiteral("Рок на плаќање"),
      QStringLiteral("Задолжување"), QStringLiteral("Уплата"),   QStringLiteral("Салдо")};
  return column_heading(headings, section, orientation, role);
}

// ---------------------------------------------------------------------------

AgeingModel::AgeingModel(QObject* parent) : QAbstractTableModel(parent) {}

void AgeingModel::set_ageing(Ageing ageing) {
  beginResetModel();
  ageing_ = std::move(ageing);
  endResetModel();
}

QString AgeingModel::text(int row, int column) const {
  if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return {};
  const bool total = static_cast<std::size_t>(row) == ageing_.rows.size();
  if (column < 2) {
    if (total) return column == 0 ? TOTAL_LABEL : QString();
    const AgeingRow& r = ageing_.rows[static_cast<std::size_t>(row)];
    return qstr(column == 0 ? r.name : r.tax_no);
  }
  const auto band = static_cast<std::size_t>(column - 2);
  if (total) return qstr(display_amount(band < age_band_count ? ageing_.totals[band] : ageing_.total));
  const AgeingRow& r = ageing_.rows[static_cast<std::size_t>(row)];
  return qstr(display_amount(band < age_band_count ? r.bands[band] : r.total));
}

int AgeingModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(ageing_.rows.size()) + 1;
}

int AgeingModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : 3 + age_band_count;
}

QVariant AgeingModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  switch (role) {
    case Qt::DisplayRole:
      return text(index.row(), index.column());
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(index.column() >= 2 ? RIGHT : LEFT);
    case Qt::FontRole:
      if (static_cast<std::size_t>(index.row()) == ageing_.rows.size()) return bold_font();
      return {};
    default:
      return {};
  }
}

QVariant AgeingModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  const std::vector<std::string> headings = ageing_headings();
  if (section < 0 || static_cast<std::size_t>(section) >= headings.size()) return {};
  return qstr(headings[static_cast<std::size_t>(section)]);
}

// ---------------------------------------------------------------------------

PaymentsModel::PaymentsModel(QObject* parent) : QAbstractTableModel(parent) {}

void PaymentsModel::set_payments(PaymentsReceived payments) {
  beginResetModel();
  payments_ = std::move(payments);
  endResetModel();
}

QString PaymentsModel::text(int row, int column) const {
  if (row < 0 || row >= rowCount() || column < 0 || column >= COLUMN_COUNT) return {};
  if (static_cast<std::size_t>(row) == payments_.lines.size()) {
    if (column == date) return TOTAL_LABEL;
    return column == amount ? qstr(display_amount(payments_.total)) : QString();
  }
  const ReceivedPaymentLine& line = payments_.lines[static_cast<std::size_t>(row)];
  switch (column) {
    case date:
      return shown_date(line.paid_on);
    case invoice:
      return qstr(line.number);
    case buyer:
      return qstr(line.buyer_name);
    case amount:
      return qstr(display_amount(line.amount));
    case payment_type:
      return qstr(line.payment_type);
    case note:
      return qstr(line.note);
    default:
      return {};
  }
}

int PaymentsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(payments_.lines.size()) + 1;
}

int PaymentsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : COLUMN_COUNT;
}

QVariant PaymentsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  switch (role) {
    case Qt::DisplayRole:
      return text(index.row(), index.column());
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(index.column() == amount ? RIGHT : LEFT);
    case Qt::FontRole:
      if (static_cast<std::size_t>(index.row()) == payments_.lines.size()) return bold_font();
      return {};
    default:
      return {};
  }
}

QVariant PaymentsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  const std::vector<std::string> headings = payments_received_headings();
  if (section < 0 || static_cast<std::size_t>(section) >= headings.size()) return {};
  return qstr(headings[static_cast<std::size_t>(section)]);
}

}  // namespace fakturi
