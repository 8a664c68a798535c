#include "ui/item_table.h"

#include "efaktura/code_lists.h"
#include "efaktura/document.h"
#include "ui/string_conversions.h"
#include "ui/widgets.h"

#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

namespace fakturi {
namespace {

struct ColumnLook {
  const char* heading;
  int width;
};

constexpr std::array<ColumnLook, ItemTableModel::COLUMN_COUNT> COLUMNS{{
    {"Артикл / услуга", 300},
    {"Ед.", 65},
    {"Кол.", 75},
    {"Цена без ДДВ", 110},
    {"ДДВ %", 70},
    {"Основа", 110},
    {"ДДВ износ", 105},
    {"Вкупно", 115},
    {"Индикатор", 90},
}};

std::string cell_text(const Item& item, int column) {
  switch (column) {
    case ItemTableModel::description:
      return item.description;
    case ItemTableModel::unit:
      return item.unit;
    case ItemTableModel::quantity:
      return item.quantity.to_string();
    case ItemTableModel::price:
      return item.price.to_string();
    case ItemTableModel::vat_rate:
      return plain_text(item.vat_rate);
    case ItemTableModel::base:
      return item.base.to_string();
    case ItemTableModel::vat_amount:
      return item.vat_amount.to_string();
    case ItemTableModel::total:
      return item.total.to_string();
    case ItemTableModel::tax_indicator:
      return item.tax_indicator;
  }
  return {};
}

}  // namespace

ItemTableModel::ItemTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void ItemTableModel::append(Item item) {
  const int row = rowCount();
  beginInsertRows({}, row, row);
  items_.push_back(std::move(item));
  endInsertRows();
}

void ItemTableModel::remove(int row) {
  beginRemoveRows({}, row, row);
  items_.erase(items_.begin() + row);
  endRemoveRows();
}

void ItemTableModel::set_items(std::vector<Item> items) {
  beginResetModel();
  items_ = std::move(items);
  endResetModel();
}

int ItemTableModel::column_width(int column) { return COLUMNS[column].width; }

void ItemTableModel::set_exemption(std::string exemption) {
  if (exemption == exemption_) return;
  exemption_ = std::move(exemption);
  if (!items_.empty())
    emit dataChanged(index(0, tax_indicator), index(rowCount() - 1, tax_indicator));
}

std::string ItemTableModel::shown_indicator(int row) const {
  const Item& item = items_[static_cast<std::size_t>(row)];
  if (!item.tax_indicator.empty()) return item.tax_indicator;
  return efaktura::default_tax_indicator(item.vat_rate, exemption_, efaktura::code_lists());
}

Qt::ItemFlags ItemTableModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  if (index.isValid() && index.column() == tax_indicator) f |= Qt::ItemIsEditable;
  return f;
}

bool ItemTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid() || index.column() != tax_indicator ||
      index.row() >= rowCount()) {
    return false;
  }
  Item& item = items_[static_cast<std::size_t>(index.row())];
  std::string code = utf8(value.toString().trimmed());
  // Choosing what the item would get anyway keeps it derived, so that it
  // follows a later change of the rate's ground.
  if (code == efaktura::default_tax_indicator(item.vat_rate, exemption_, efaktura::code_lists()))
    code.clear();
  if (!code.empty() && !efaktura::code_lists().tax_indicator(code)) return false;
  if (code == item.tax_indicator) return true;
  item.tax_indicator = std::move(code);
  emit dataChanged(index, index);
  return true;
}

QWidget* TaxIndicatorDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                            const QModelIndex&) const {
  auto* box = new QComboBox(parent);
  box->setObjectName(QStringLiteral("tax_indicator_editor"));
  box->setAccessibleName(QStringLiteral("Даночен индикатор"));
  for (const efaktura::TaxIndicator& indicator : efaktura::code_lists().tax_indicators) {
    box->addItem(qstr(indicator.code), qstr(indicator.code));
    box->setItemData(box->count() - 1, qstr(indicator.note), Qt::ToolTipRole);
  }
  return box;
}

void TaxIndicatorDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  auto* box = static_cast<QComboBox*>(editor);
  const int at = box->findData(index.data(Qt::EditRole));
  box->setCurrentIndex(at >= 0 ? at : 0);
}

void TaxIndicatorDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                        const QModelIndex& index) const {
  model->setData(index, static_cast<QComboBox*>(editor)->currentData(), Qt::EditRole);
}

int ItemTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

int ItemTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : COLUMN_COUNT;
}

QVariant ItemTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= COLUMN_COUNT) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      if (index.column() == tax_indicator) return qstr(shown_indicator(index.row()));
      return qstr(cell_text(items_[static_cast<std::size_t>(index.row())], index.column()));
    case Qt::ToolTipRole:
      if (index.column() != tax_indicator) return {};
      return items_[static_cast<std::size_t>(index.row())].tax_indicator.empty()
                 ? QStringLiteral("Според стапката и основот за ослободување; двоен клик за друг.")
                 : QStringLiteral("Избран за ставката; двоен клик за друг.");
    case Qt::TextAlignmentRole:
      return (Qt::AlignVCenter | (index.column() == description ? Qt::AlignLeft : Qt::AlignRight))
          .toInt();
    default:
      return {};
  }
}

QVariant ItemTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= COLUMN_COUNT) return {};
  switch (role) {
    case Qt::DisplayRole:
      return QString::fromUtf8(COLUMNS[static_cast<std::size_t>(section)].heading);
    case Qt::TextAlignmentRole:
      return Qt::Alignment(Qt::AlignCenter).toInt();
    default:
      return {};
  }
}

ItemTableView::ItemTableView(QWidget* parent) : QTreeView(parent) {
  read_only_table(this, false);
  setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  setItemDelegateForColumn(ItemTableModel::tax_indicator, new TaxIndicatorDelegate(this));
  header()->setStretchLastSection(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

int ItemTableView::selected_row() const {
  int top = -1;
  for (const QModelIndex& index : selectionModel()->selectedRows()) {
    if (top < 0 || index.row() < top) top = index.row();
  }
  return top;
}

void ItemTableView::mouseDoubleClickEvent(QMouseEvent* event) {
  const QModelIndex at = indexAt(event->position().toPoint());
  if (event->button() == Qt::LeftButton && at.isValid() &&
      at.column() == ItemTableModel::tax_indicator) {
    edit(at);
    return;
  }
  QTreeView::mouseDoubleClickEvent(event);
  if (event->button() == Qt::LeftButton && on_double_click) on_double_click();
}

void ItemTableView::resizeEvent(QResizeEvent* event) {
  QTreeView::resizeEvent(event);
  fit_columns(viewport()->width());
}

void ItemTableView::fit_columns(int available) {
  constexpr int COUNT = ItemTableModel::COLUMN_COUNT;
  if (available <= 0) return;
  std::array<int, COUNT> widths{};
  for (int i = 0; i < COUNT; ++i) widths[i] = ItemTableModel::column_width(i);
  int nominal = 0;
  for (const int width : widths) nominal += width;
  const int description_width = ItemTableModel::column_width(ItemTableModel::description);
  if (available < nominal) {
    widths[ItemTableModel::description] =
        std::max(description_width / 2, description_width - (nominal - available));
    nominal += widths[ItemTableModel::description] - description_width;
  }
  // Scales what is left to the exact width, rounding at the column edges so
  // that the widths add up to `available`.
  int start = 0;
  int used = 0;
  for (int i = 0; i < COUNT; ++i) {
    start += widths[i];
    const int end = static_cast<int>(std::lround(double(start) * available / nominal));
    setColumnWidth(i, end - used);
    used = end;
  }
}

}  // namespace fakturi
