// The tables of who owes what: the buyers with their balances and the totals
// row, a buyer's card, and the ageing by buyer and band. Models over the
// plain rows of core/receivables.h; texts are made when the view asks.
#pragma once

#include "core/receivables.h"
#include "workflows/receivables.h"

#include <QAbstractTableModel>
#include <QString>

#include <string>
#include <vector>

namespace fakturi {

class BuyerTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // The columns in BalanceColumn's order.
  static constexpr int COLUMN_COUNT = 7;

  explicit BuyerTableModel(QObject* parent = nullptr);

  // Shows `rows` (already filtered), sorted as the last sort() asked, and
  // their totals.
  void set_rows(std::vector<BuyerBalance> rows);
  const std::vector<BuyerBalance>& rows() const { return rows_; }
  const BuyerBalance& totals() const { return totals_; }

  // The text of a cell. Never throws.
  QString text(int row, int column) const;

  // Sorts by a click on the heading; the order stays for later set_rows.
  void sort(int column, Qt::SortOrder order) override;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::vector<BuyerBalance> rows_;
  BuyerBalance totals_;
  BalanceColumn sorted_by_ = BalanceColumn::name;
  bool descending_ = false;
};

class CardModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { date, document, due_date, debit, credit, balance };
  static constexpr int COLUMN_COUNT = 6;

  explicit CardModel(QObject* parent = nullptr);

  void set_card(BuyerCard card);
  const BuyerCard& card() const { return card_; }

  QString text(int row, int column) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  BuyerCard card_;
};

class AgeingModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit AgeingModel(QObject* parent = nullptr);

  // Rows per buyer, then the totals row.
  void set_ageing(Ageing ageing);
  const Ageing& ageing() const { return ageing_; }

  QString text(int row, int column) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  Ageing ageing_;
};

class PaymentsModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { date, invoice, buyer, amount, payment_type, note };
  static constexpr int COLUMN_COUNT = 6;

  explicit PaymentsModel(QObject* parent = nullptr);

  // Rows per payment, then the totals row.
  void set_payments(PaymentsReceived payments);
  const PaymentsReceived& payments() const { return payments_; }

  QString text(int row, int column) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  PaymentsReceived payments_;
};

}  // namespace fakturi
