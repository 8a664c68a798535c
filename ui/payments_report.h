// The payments received in a period the user types: date, invoice, buyer,
// amount, payment type and note of each, and their total, exported as an
// .xlsx workbook or a .csv.
#pragma once

#include "ui/tab_context.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QTreeView;

namespace fakturi {

class PaymentsModel;

class PaymentsReport : public QWidget {
  Q_OBJECT

 public:
  // Builds the report of this month; it is read whenever it is shown.
  explicit PaymentsReport(const TabContext& context, QWidget* parent = nullptr);

  // Reads the payments of the typed period (checked first) and shows them.
  void show_payments();

  // Asks for a file and writes the payments of the typed period there, read
  // anew ("Плаќања во Excel…", "Плаќања во CSV…").
  void export_xlsx();
  void export_csv();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void read(bool tell);
  void export_payments(bool xlsx);

  MessageBoxes& boxes() const { return context_.boxes(); }

  TabContext context_;
  QLineEdit* from_ = nullptr;
  QLineEdit* to_ = nullptr;
  QLabel* caption_ = nullptr;
  QTreeView* view_ = nullptr;
  PaymentsModel* model_ = nullptr;
};

}  // namespace fakturi
