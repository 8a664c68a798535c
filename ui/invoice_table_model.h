// Placeholder: the model of the issued-invoices table.
#pragma once

#include <QAbstractTableModel>

namespace fakturi {
class InvoiceTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using QAbstractTableModel::QAbstractTableModel;
  int rowCount(const QModelIndex& = {}) const override { return 0; }
  int columnCount(const QModelIndex& = {}) const override { return 0; }
  QVariant data(const QModelIndex&, int) const override { return {}; }
};
}  // namespace fakturi
