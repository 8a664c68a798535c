#include "ui/invoice_table_model.h"

#include "core/amounts.h"
#include "core/dates.h"
#include "ui/qt_text.h"

#include <exception>
#include <string_view>
#include <utility>

namespace fakturi {
namespace {

struct ColumnInfo {
  const char* heading;
  int width;
  Qt::Alignment alignment;
};

constexpr Qt::Alignment RIGHT = Qt::AlignRight | Qt::AlignVCenter;
constexpr Qt::Alignment LEFT = Qt::AlignLeft | Qt::AlignVCenter;

const ColumnInfo COLUMNS[InvoiceTableModel::COLUMN_COUNT] = {
    {"Сериски бр.", 90, RIGHT}, {"Број", 120, RIGHT},    {"Датум", 110, RIGHT},
    {"Купувач", 300, LEFT},     {"Без ДДВ", 120, RIGHT}, {"ДДВ", 110, RIGHT},
    {"Вкупно", 130, RIGHT},
};

// A stored sum as a display amount, or as stored when it cannot be shown so
// (no decimal text, or too large for fmt): the view paints these texts, and an
// exception there would take the whole program down.
QString display_amount(std::string_view stored) {
  try {
    return qstr(fmt(stored));
  } catch (const std::exception&) {
    return qstr(stored);
  }
}

}  // namespace

InvoiceTableModel::InvoiceTableModel(QObject* parent) : QAbstractTableModel(parent) {}

InvoiceTableModel::~InvoiceTableModel() = default;

void InvoiceTableModel::set_invoices(std::vector<InvoiceSummary> invoices) {
  beginResetModel();
  rows_ = std::move(invoices);
  texts_.clear();
  texts_.resize(rows_.size());
  endResetModel();
}

void InvoiceTableModel::clear() {
  beginResetModel();
  rows_.clear();
  texts_.clear();
  endResetModel();
}

std::int64_t InvoiceTableModel::id_at(int row) const {
  return rows_.at(static_cast<std::size_t>(row)).id;
}

const InvoiceTableModel::Texts& InvoiceTableModel::texts_of(std::size_t index) const {
  std::unique_ptr<Texts>& made = texts_[index];
  if (!made) {
    const InvoiceSummary& row = rows_[index];
    auto texts = std::make_unique<Texts>();
    (*texts)[serial] = qstr(serial_number(row.id));
    (*texts)[number] = qstr(row.number);
    (*texts)[date] = qstr(date_to_display(row.issue_date));
    (*texts)[customer] = qstr(row.customer_name);
    (*texts)[base] = display_amount(row.subtotal);
    (*texts)[vat] = display_amount(row.vat_total);
    (*texts)[total] = display_amount(row.grand_total);
    made = std::move(texts);
  }
  return *made;
}

QString InvoiceTableModel::text(int row, int column) const {
  if (row < 0 || row >= rowCount() || column < 0 || column >= COLUMN_COUNT) return {};
  return texts_of(static_cast<std::size_t>(row))[static_cast<std::size_t>(column)];
}

int InvoiceTableModel::column_width(int column) { return COLUMNS[column].width; }

int InvoiceTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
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
    default:
      return {};
  }
}

}  // namespace fakturi
