// The items of the invoice in the form, as values: a table model over a
// vector of core's Item, and the view that shows it. The form's sums, its
// save and its correction read the items from here, never from the cells.
#pragma once

#include "core/items.h"

#include <QAbstractTableModel>
#include <QTreeView>

#include <functional>
#include <vector>

namespace fakturi {

class ItemTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // The columns, in the order of the stored item values.
  enum Column { description, unit, quantity, price, vat_rate, base, vat_amount, total };
  static constexpr int COLUMN_COUNT = 8;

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

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::vector<Item> items_;
};

// The item table: one row selected at a time, no scroll bars. It reports a
// double click of the primary button anywhere on it, and fits its columns to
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
