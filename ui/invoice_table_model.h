// The rows of the issued-invoices table: the invoices of one list query, each
// shown as seven texts (serial number, number, date, buyer, the three sums).
//
// A model over plain rows rather than one widget item per cell: users keep
// years of invoices, and the table is rebuilt on every key release in the
// search field. A rebuild takes the query's rows as they are, in one move;
// the display texts of a row are made the first time the view asks for it.
#pragma once

#include "core/database.h"

#include <QAbstractTableModel>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fakturi {

class InvoiceTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // The columns, in table order.
  enum Column { serial, number, date, customer, base, vat, total };
  static constexpr int COLUMN_COUNT = 7;

  explicit InvoiceTableModel(QObject* parent = nullptr);
  ~InvoiceTableModel() override;

  // Replaces every row by one row per invoice, in the order given, as one
  // model reset. The rows are kept as they came: moving their texts into
  // other structures would leave freed memory scattered between them, and
  // the next listing would be read into it, markedly slower.
  void set_invoices(std::vector<InvoiceSummary> invoices);
  // Removes every row.
  void clear();

  // The invoice id of `row`; requires 0 <= row < rowCount().
  std::int64_t id_at(int row) const;

  // The text the cell shows. Dates that are no date and sums that cannot be
  // shown as a display amount appear as stored. Never throws.
  QString text(int row, int column) const;

  // The width in pixels the column starts with.
  static int column_width(int column);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  using Texts = std::array<QString, COLUMN_COUNT>;

  // The texts of row `row`, made the first time they are asked for.
  const Texts& texts_of(std::size_t row) const;

  std::vector<InvoiceSummary> rows_;
  mutable std::vector<std::unique_ptr<Texts>> texts_;
};

}  // namespace fakturi
