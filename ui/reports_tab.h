// The reports tab: for a period the user chooses, the VAT by rate with its
// totals and the book of issued invoices (a row per invoice with its base and
// VAT per rate), exported as an .xlsx workbook or a .csv, and the PDFs of all
// its invoices written at once into a folder; and, on a second page, the
// ageing of what buyers owe.
//
// Reading a period, exporting it and writing the PDFs run off the window's
// thread: a year holds tens of thousands of invoices. Meanwhile a busy line
// (or a progress dialog that can cancel the PDFs) shows, and the controls wait.
#pragma once

#include "core/periods.h"
#include "document/batch_export.h"
#include "document/ledger_export.h"
#include "ui/background.h"
#include "ui/tab_context.h"

#include <QWidget>

#include <atomic>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QProgressDialog;
class QPushButton;
class QTabWidget;
class QVBoxLayout;
class QTreeView;

namespace fakturi {

class AgeingReport;
class LedgerTableModel;
class VatSummaryModel;

class ReportsTab : public QWidget {
  Q_OBJECT

 public:
  // The choices of the period list, in its order.
  enum Choice { this_month, last_month, this_quarter, last_quarter, this_year, from_to };

  // Builds the tab with last month chosen; the report is read the first
  // time the tab is shown.
  explicit ReportsTab(const TabContext& context, QWidget* parent = nullptr);
  // Waits for a read or a batch of PDFs still running.
  ~ReportsTab() override;

  // Reads the report of the period chosen (or typed) off the window's
  // thread and shows it when done; typed dates are checked first as the
  // form checks dates. Emits report_shown.
  void show_report();
  // Marks the report shown as out of date: it is read again when the tab is
  // next shown (or at once, if it is showing).
  void invalidate();

  // The exports of the period the fields say (checked first, and read anew
  // when it is not the one shown), each to a file chosen in a save dialog,
  // written off the window's thread with the busy line showing. Enabled once
  // a report is shown. Emit export_finished.
  void export_xlsx();
  void export_csv();
  // Writes the PDF of every invoice of the report shown into a folder chosen
  // in a dialog, with a progress dialog that can cancel. Emits pdfs_written
  // when done, after the closing summary.
  void export_pdfs();

  // True while a report is being read, exported or its PDFs written.
  bool busy() const { return busy_ != Busy::idle; }

 signals:
  void report_shown();
  void pdfs_written();
  // An export has ended, after its closing box.
  void export_finished();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Read {
    Period period;
    std::vector<LedgerRow> ledger;
    std::exception_ptr failure;
  };

  void build_period_row();
  void build_tables();
  void build_export_row();
  void fit_ledger_columns();
  void choose(int choice);
  // The period the fields hold, checked; none, after telling the user why
  // not when `tell`.
  std::optional<Period> typed_period(bool tell);
  // show_report on the tab's own account (shown again, the data changed):
  // with typed dates that do not read it waits for the user's "Прикажи"
  // rather than showing the same error box each time.
  void refresh_report();
  void finish_read(Read read);
  void finish_pdfs(const BatchResult& result, const std::exception_ptr& failure,
                   const std::filesystem::path& folder);
  // "Нема фактури": the period holds no invoice.
  void tell_no_invoices();
  enum class Busy { idle, reading, exporting, writing_pdfs };
  void set_busy(Busy busy);
  void export_report(bool xlsx);
  void finish_export(const std::exception_ptr& failure, const std::filesystem::path& file,
                     bool xlsx);

  MessageBoxes& boxes() const { return context_.boxes(); }

  TabContext context_;
  std::shared_ptr<const LedgerReport> shown_;
  bool stale_ = true;
  Busy busy_ = Busy::idle;
  std::atomic<bool> cancel_{false};

  QTabWidget* kinds_ = nullptr;
  QVBoxLayout* page_ = nullptr;
  AgeingReport* ageing_ = nullptr;
  QComboBox* period_ = nullptr;
  QLineEdit* from_ = nullptr;
  QLineEdit* to_ = nullptr;
  QPushButton* show_button_ = nullptr;
  QProgressBar* busy_bar_ = nullptr;
  QLabel* busy_label_ = nullptr;
  QLabel* caption_ = nullptr;
  QTreeView* summary_view_ = nullptr;
  QTreeView* ledger_view_ = nullptr;
  VatSummaryModel* summary_ = nullptr;
  LedgerTableModel* ledger_ = nullptr;
  QPushButton* xlsx_button_ = nullptr;
  QPushButton* csv_button_ = nullptr;
  QPushButton* pdfs_button_ = nullptr;
  QProgressDialog* progress_ = nullptr;
  BackgroundWork worker_;  // last: it waits for work that uses the rest
};

}  // namespace fakturi
