// The items of the invoice in the form, as values: a table model over a
// vector of core's Item, and the view that shows it. The form's sums, its
// save and its correction read the items from here, never from the cells.
#pragma once

#include "core/items.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <functional>
#include <string>
#include <vector>

namespace fakturi {

class ItemTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // The columns, in the order of the stored item values. The tax indicator
  // of the e-invoice is the one column the user edits in the table.
  enum Column {
    description,
    unit,
    quantity,
    price,
    vat_rate,
    base,
    vat_amount,
    total,
    tax_indicator
  };
  static constexpr int COLUMN_COUNT = 9;

  explicit ItemTableModel(QObject* parent = nullptr);

  // The items in table order, which is the order they are saved in.
  const std::vector<Item>& items() const { return items_; }
  // The three sums of the items.
  InvoiceSums sums() const { return invoice_sums(items_); }

  // Appends `item` as the last row.
  void append(Item item);
  // Removes row `row`; requires 0 <= row < rowCount().
  void remove(int row);
  // Replaces every row, as one model reset.
  void set_items(std::vector<Item> items);

  // The width in pixels the column starts with.
  static int column_width(int column);

  // The indicator an item shows while none is chosen for it: the one of its
  // rate and the invoice's exemption ground `exemption`.
  void set_exemption(std::string exemption);
  // The indicator row `row` shows: its own, else the derived one.
  std::string shown_indicator(int row) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // Sets the tax indicator of a row: a code of the e-invoice's list, or the
  // derived one (or an empty text) for none of its own.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

 private:
  std::vector<Item> items_;
  std::string exemption_;
};

// The editor of the tax indicator column: a list of the e-invoice's codes.
class TaxIndicatorDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override;
};

// The item table: one row selected at a time, no scroll bars. It reports a
// double click of the primary button anywhere on it but on the tax
// indicator, which the double click, F2 or a click on a selected row edits
// instead, and fits its columns to
// its width, since it has no scroll bar to reach hidden ones: a wider table
// shares the extra width among the columns in the proportions of their
// starting widths; a narrower one first takes the missing width from the
// description, which has the most room to spare, and only below half of its
// width from all columns alike.
class ItemTableView : public QTreeView {
  Q_OBJECT

 public:
  explicit ItemTableView(QWidget* parent);

  // The topmost selected row; -1 when none is selected.
  int selected_row() const;

  std::function<void()> on_double_click;

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fit_columns(int available);
};

}  // namespace fakturi
