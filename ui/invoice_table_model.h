// The rows of the issued-invoices table: the documents of one list query,
// each shown as twelve texts (serial number, number, kind with the notes of an
// invoice, date, buyer, the three sums, what was paid, whether it is paid or
// cancelled, what is still owed and its status at e-Faktura), overdue
// invoices in red, in the list's own order or sorted by a column.
//
// A model over plain rows rather than one widget item per cell: users keep
// years of invoices, and the table is rebuilt on every key release in the
// search field. A rebuild takes the query's rows as they are, in one move;
// the display texts of a row are made the first time the view asks for it.
#pragma once

#include "core/store.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fakturi {

class InvoiceTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // The columns, in table order.
  enum Column {
    serial,
    number,
    kind,
    date,
    customer,
    base,
    vat,
    total,
    paid,
    status,
    owed,
    efaktura_status
  };
  static constexpr int COLUMN_COUNT = 12;

  // The text colour of an overdue invoice's row: a red that keeps a contrast
  // of at least 4.5:1 on the table's white rows and on its selection colour.
  static QColor overdue_colour();

  explicit InvoiceTableModel(QObject* parent = nullptr);
  ~InvoiceTableModel() override;

  // Replaces every row by one row per invoice, as one model reset: in the
  // order given, or sorted as the last sort() asked. An invoice is overdue
  // when its due date is before `today` (a storage date). `efaktura` holds
  // the gateway's records by invoice id; an invoice without one shows no
  // e-Faktura status. The list is kept as it came, its texts in one storage.
  void set_invoices(InvoiceList invoices, std::string today,
                    std::map<std::int64_t, EfakturaRecord> efaktura = {});
  // Removes every row.
  void clear();

  // The invoice id of `row`; requires 0 <= row < rowCount().
  std::int64_t id_at(int row) const;
  // The row of invoice `id`; none when it is not listed.
  std::optional<int> row_of(std::int64_t id) const;
  // Whether the invoice of `row` is overdue: not paid in full, due before today.
  bool overdue(int row) const;

  // Sorts the rows by `column` (ascending or descending); rows equal in it
  // keep the list's order, and rows with nothing to sort by in the column
  // (an amount that cannot be read, a document that takes no payment, an
  // invoice never sent) come last either way. A column outside the table
  // restores the list's own order. Kept for the next set_invoices.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

  // The status at e-Faktura as the list shows it: the name of the code in the
  // authority's list of statuses, else the name the gateway gave, else the
  // code; empty for no code and no name.
  static QString efaktura_status_text(const EfakturaRecord& record);

  // The text the cell shows. Dates that are no date and sums that cannot be
  // shown as a display amount appear as stored; the status and what is owed
  // stay empty when a stored amount cannot be read. Never throws.
  QString text(int row, int column) const;

  // The width in pixels the column starts with.
  static int column_width(int column);
  // The widest text the column should show whole at any window width, such
  // as a status with its date; empty for the buyer, whose names are elided.
  static QString widest_text(int column);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  struct Shown {
    std::array<QString, COLUMN_COUNT> texts;
    bool overdue = false;
    QString expected;  // the sentence about a payment dated later; empty without one
  };

  // What the list's row `index` shows, made the first time it is asked for.
  const Shown& shown(std::size_t index) const;
  // The list's row shown at table row `row`.
  std::size_t at(int row) const { return order_[static_cast<std::size_t>(row)]; }
  // Puts order_ in the order sort() last asked for.
  void apply_order();

  InvoiceList list_;
  std::string today_;
  std::map<std::int64_t, EfakturaRecord> efaktura_;
  std::vector<std::size_t> order_;  // table row -> index into list_.rows
  int sort_column_ = -1;
  Qt::SortOrder sort_order_ = Qt::AscendingOrder;
  mutable std::vector<std::unique_ptr<Shown>> shown_;
};

}  // namespace fakturi
