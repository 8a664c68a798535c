#include "ui/reports_tab.h"

#include "core/amounts.h"
#include "core/dates.h"
#include "core/paths.h"
#include "document/export.h"
#include "ui/ageing_report.h"
#include "ui/export_question.h"
#include "ui/failure_boxes.h"
#include "ui/file_dialogs.h"
#include "ui/handler_guard.h"
#include "ui/message_boxes.h"
#include "ui/payments_report.h"
#include "ui/period_fields.h"
#include "ui/report_models.h"
#include "ui/string_conversions.h"
#include "ui/widgets.h"
#include "workflows/report_export.h"

#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <system_error>
#include <utility>

namespace fakturi {
namespace {

namespace fs = std::filesystem;

const QString PDFS_TITLE = QStringLiteral("PDF фактури");
constexpr int MAX_LISTED_FAILURES = 15;

QTreeView* table_view(QWidget* parent, const QString& name) {
  auto* view = new QTreeView(parent);
  view->setObjectName(name);
  read_only_table(view, true);
  view->header()->setStretchLastSection(false);
  return view;
}

// What the CSV export says about its amounts.
const QString CSV_NOTE = QStringLiteral(
    "Износите во CSV се со децимална точка (1000.00): табеларна програма поставена на "
    "македонски ги чита како текст и не ги собира. За неа користете „Извези во Excel…“.");

PeriodPreset preset_of(int choice) {
  switch (choice) {
    case ReportsTab::this_month:
      return PeriodPreset::this_month;
    case ReportsTab::this_quarter:
      return PeriodPreset::this_quarter;
    case ReportsTab::last_quarter:
      return PeriodPreset::last_quarter;
    case ReportsTab::this_year:
      return PeriodPreset::this_year;
    default:
      return PeriodPreset::last_month;
  }
}

}  // namespace

ReportsTab::ReportsTab(const TabContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
  setObjectName(QStringLiteral("reports_tab"));
  // The book and the VAT of a period on the first page, the ageing of what
  // buyers owe on the second.
  QVBoxLayout* outer = page_layout(this);
  outer->setContentsMargins(6, 6, 6, 6);
  kinds_ = new QTabWidget(this);
  kinds_->setObjectName(QStringLiteral("report_kinds"));
  outer->addWidget(kinds_);
  auto* ledger_page = new QWidget(kinds_);
  ledger_page->setObjectName(QStringLiteral("ledger_page"));
  page_ = page_layout(ledger_page);
  page_->setContentsMargins(10, 10, 10, 10);
  kinds_->addTab(ledger_page, QStringLiteral("Книга и ДДВ"));
  ageing_ = new AgeingReport(context_, kinds_);
  kinds_->addTab(ageing_, QStringLiteral("Старост на побарувањата"));
  kinds_->addTab(new PaymentsReport(context_, kinds_), QStringLiteral("Примени плаќања"));
  build_period_row();
  build_tables();
  build_export_row();
  chain_tab_order({period_, from_, to_, show_button_, summary_view_, ledger_view_, xlsx_button_,
                   csv_button_, pdfs_button_});
  period_->setCurrentIndex(last_month);
  const Period period = preset_period(PeriodPreset::last_month, today_storage());
  from_->setText(qstr(date_to_display(period.from)));
  to_->setText(qstr(date_to_display(period.to)));
  set_busy(Busy::idle);
}

// The work still running ends before the tab's parts go (worker_ is the last member).
ReportsTab::~ReportsTab() { cancel_ = true; }

void ReportsTab::build_period_row() {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  auto* period_caption = new QLabel(QStringLiteral("Период"), this);
  period_ = new QComboBox(this);
  period_->setObjectName(QStringLiteral("report_period"));
  period_->addItems({QStringLiteral("Овој месец"), QStringLiteral("Претходниот месец"),
                     QStringLiteral("Овој квартал"), QStringLiteral("Претходниот квартал"),
                     QStringLiteral("Оваа година"), QStringLiteral("Од – до")});
  period_caption->setBuddy(period_);
  auto* from_caption = new QLabel(QStringLiteral("Од"), this);
  from_ = new CharEntry(13, this);
  from_->setObjectName(QStringLiteral("report_from"));
  from_->setPlaceholderText(QStringLiteral("ДД.ММ.ГГГГ"));
  from_caption->setBuddy(from_);
  auto* to_caption = new QLabel(QStringLiteral("До"), this);
  to_ = new CharEntry(13, this);
  to_->setObjectName(QStringLiteral("report_to"));
  to_->setPlaceholderText(QStringLiteral("ДД.ММ.ГГГГ"));
  to_caption->setBuddy(to_);
  show_button_ = accent_button(QStringLiteral("Прикажи"), this);
  busy_bar_ = new QProgressBar(this);
  busy_bar_->setObjectName(QStringLiteral("report_busy"));
  busy_bar_->setRange(0, 0);  // moves without a measure of how far
  busy_bar_->setTextVisible(false);
  busy_bar_->setFixedWidth(120);
  busy_label_ = new QLabel(QStringLiteral("Се вчитува извештајот…"), this);
  for (QWidget* widget : std::initializer_list<QWidget*>{period_caption, period_, from_caption,
                                                         from_, to_caption, to_, show_button_}) {
    row->addWidget(widget);
  }
  row->addSpacing(8);
  row->addWidget(busy_bar_);
  row->addWidget(busy_label_);
  row->addStretch(1);
  page_->addLayout(row);

  connect(period_, &QComboBox::activated, this,
          [this](int choice) { context_.guard.run([this, choice] { this->choose(choice); }); });
  // Typing a date makes the period one of the user's own.
  for (QLineEdit* field : {from_, to_}) {
    connect(field, &QLineEdit::textEdited, this, [this] { period_->setCurrentIndex(from_to); });
    connect(field, &QLineEdit::returnPressed, this, context_.guard.slot([this] { show_report(); }));
  }
  connect(show_button_, &QPushButton::clicked, this,
          context_.guard.slot([this] { show_report(); }));
}

void ReportsTab::build_tables() {
  QVBoxLayout* page = page_;
  page->addSpacing(10);
  caption_ = new QLabel(this);
  caption_->setObjectName(QStringLiteral("report_caption"));
  page->addWidget(caption_);
  page->addSpacing(8);

  auto* summary_box = new QGroupBox(QStringLiteral("ДДВ по стапки"), this);
  auto* summary_layout = new QVBoxLayout(summary_box);
  summary_view_ = table_view(summary_box, QStringLiteral("vat_summary"));
  summary_view_->setAccessibleName(QStringLiteral("ДДВ по стапки"));
  summary_ = new VatSummaryModel(summary_view_);
  summary_view_->setModel(summary_);
  const int widths[] = {150, 170, 170, 170};
  int width = 2 * summary_view_->frameWidth();
  for (int i = 0; i < VatSummaryModel::COLUMN_COUNT; ++i) {
    summary_view_->setColumnWidth(i, widths[i]);
    width += widths[i];
  }
  summary_view_->setFixedWidth(width);
  summary_view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // As high as its rows, so that the book below gets the rest of the page.
  const auto fit_height = [this] {
    const int rows = std::max(summary_->rowCount(), 2);
    summary_view_->setFixedHeight(summary_view_->header()->sizeHint().height() + rows * 30 +
                                  2 * summary_view_->frameWidth() + 2);
  };
  connect(summary_, &QAbstractItemModel::modelReset, this, fit_height);
  fit_height();
  summary_layout->addWidget(summary_view_);
  auto* summary_row = new QHBoxLayout;
  summary_row->addWidget(summary_box);
  summary_row->addStretch(1);
  page->addLayout(summary_row);
  page->addSpacing(8);

  auto* ledger_box = new QGroupBox(QStringLiteral("Книга на излезни фактури"), this);
  auto* ledger_layout = new QVBoxLayout(ledger_box);
  ledger_view_ = table_view(ledger_box, QStringLiteral("ledger"));
  ledger_view_->setAccessibleName(QStringLiteral("Книга на излезни фактури"));
  ledger_ = new LedgerTableModel(ledger_view_);
  ledger_view_->setModel(ledger_);
  connect(ledger_, &QAbstractItemModel::modelReset, this, [this] { fit_ledger_columns(); });
  ledger_view_->installEventFilter(this);
  ledger_layout->addWidget(ledger_view_);
  page->addWidget(ledger_box, 1);
}

void ReportsTab::build_export_row() {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 12, 0, 0);
  row->setSpacing(8);
  row->addStretch(1);
  // The workbook is the export for every spreadsheet; the CSV's amounts are
  // numbers only where the decimal mark is a point.
  xlsx_button_ = accent_button(QStringLiteral("Извези во Excel…"), this);
  csv_button_ = new QPushButton(QStringLiteral("Извези во CSV…"), this);
  csv_button_->setToolTip(CSV_NOTE);
  pdfs_button_ = new QPushButton(QStringLiteral("PDF на сите фактури…"), this);
  row->addWidget(xlsx_button_);
  row->addWidget(csv_button_);
  row->addWidget(pdfs_button_);
  page_->addLayout(row);
  connect(xlsx_button_, &QPushButton::clicked, this,
          context_.guard.slot([this] { export_xlsx(); }));
  connect(csv_button_, &QPushButton::clicked, this, context_.guard.slot([this] { export_csv(); }));
  connect(pdfs_button_, &QPushButton::clicked, this,
          context_.guard.slot([this] { export_pdfs(); }));
}

bool ReportsTab::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ledger_view_ && event->type() == QEvent::Resize) fit_ledger_columns();
  return QWidget::eventFilter(watched, event);
}

// Amounts and the short texts keep their widths; the buyer's column takes
// what room is left, down to a width that still shows a name, beyond which
// the table scrolls sideways (many rates make many columns).
void ReportsTab::fit_ledger_columns() {
  constexpr int BUYER_MIN = 180, BUYER_MAX = 320;
  int fixed = 0;
  int buyer = -1;
  for (int i = 0; i < ledger_->columnCount(); ++i) {
    const auto kind = ledger_->columns()[static_cast<std::size_t>(i)].kind;
    using Kind = LedgerColumn::Kind;
    const int nominal = kind == Kind::customer_tax_no ? 125
                        : kind == Kind::number        ? 95
                        : kind == Kind::issue_date    ? 95
                        : kind == Kind::document_kind ? 140
                                                      : 110;
    // No heading is cut off.
    const int width = std::max(nominal, ledger_view_->header()->sectionSizeHint(i));
    if (kind == Kind::customer_name) {
      buyer = i;
      continue;
    }
    ledger_view_->setColumnWidth(i, width);
    fixed += width;
  }
  if (buyer >= 0) {
    const int room = ledger_view_->viewport()->width() - fixed;
    ledger_view_->setColumnWidth(buyer, std::clamp(room, BUYER_MIN, BUYER_MAX));
  }
}

void ReportsTab::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (stale_ && !busy()) context_.guard.run([this] { refresh_report(); });
}

void ReportsTab::invalidate() {
  ageing_->invalidate();
  stale_ = true;
  if (isVisible() && !busy()) refresh_report();
}

void ReportsTab::choose(int choice) {
  if (choice == from_to) {
    from_->setFocus();
    from_->selectAll();
    return;
  }
  const Period period = preset_period(preset_of(choice), today_storage());
  from_->setText(qstr(date_to_display(period.from)));
  to_->setText(qstr(date_to_display(period.to)));
  show_report();
}

std::optional<Period> ReportsTab::typed_period(bool tell) {
  return fakturi::typed_period(boxes(), from_->text(), to_->text(), tell);
}

void ReportsTab::refresh_report() {
  if (typed_period(false)) show_report();
}

void ReportsTab::show_report() {
  if (busy_ == Busy::writing_pdfs) return;
  if (busy()) {
    // Read again for the fields as they are once this read is done.
    stale_ = true;
    return;
  }
  const std::optional<Period> period = typed_period(true);
  if (!period) return;
  // The read runs on a handle of its own: a store's handle serves one thread.
  const std::shared_ptr<Store> db = context_.db.reopen();
  stale_ = false;
  set_busy(Busy::reading);
  worker_.start(
      this, [db, period = *period] { return db->sales_ledger(period.from, period.to); },
      [this, period = *period](std::vector<LedgerRow> ledger, std::exception_ptr failure) {
        finish_read(Read{period, std::move(ledger), failure});
      });
}

void ReportsTab::finish_read(Read read) {
  set_busy(Busy::idle);
  if (read.failure) {
    shown_.reset();
    summary_->set_rows({});
    ledger_->set_rows({});
    caption_->clear();
    set_busy(Busy::idle);
    if (!show_report_failure(boxes(), ReportWork::reading, read.failure)) {
      context_.guard.run([&] { std::rethrow_exception(read.failure); });
    }
    return;
  }
  std::vector<VatBreakdownRow> summary = vat_summary_of(read.ledger);
  summary_->set_rows(summary);
  ledger_->set_rows(read.ledger);
  caption_->setText(QStringLiteral("Период: %1    Фактури: %2")
                        .arg(qstr(period_text(read.period)))
                        .arg(read.ledger.size()));
  shown_ = std::make_shared<const LedgerReport>(
      LedgerReport{read.period, std::move(read.ledger), std::move(summary)});
  set_busy(Busy::idle);
  emit report_shown();
  // Changed meanwhile: read again.
  if (stale_ && isVisible()) show_report();
}

void ReportsTab::set_busy(Busy busy) {
  busy_ = busy;
  const bool idle = busy == Busy::idle;
  for (QWidget* control : std::initializer_list<QWidget*>{period_, from_, to_, show_button_}) {
    control->setEnabled(idle);
  }
  for (QPushButton* button : {xlsx_button_, csv_button_, pdfs_button_}) {
    button->setEnabled(idle && shown_ != nullptr);
  }
  // The PDFs have a progress dialog of their own.
  const bool line = busy == Busy::reading || busy == Busy::exporting;
  busy_label_->setText(busy == Busy::exporting ? QStringLiteral("Се зачувува извозот…")
                                               : QStringLiteral("Се вчитува извештајот…"));
  busy_bar_->setVisible(line);
  busy_label_->setVisible(line);
}

void ReportsTab::tell_no_invoices() {
  boxes().information(QStringLiteral("Нема фактури"),
                      QStringLiteral("Во избраниот период нема издадени фактури."));
}

void ReportsTab::export_xlsx() { export_report(true); }

void ReportsTab::export_csv() { export_report(false); }

void ReportsTab::export_report(bool xlsx) {
  if (!shown_ || busy()) return;
  // What the fields say now, which may not be the period shown.
  const std::optional<Period> period = typed_period(true);
  if (!period) return;
  const char* extension = table_extension(xlsx);
  const std::string name = suggested_export_name(*period, extension);
  const std::optional<fs::path> file =
      xlsx ? ask_export_file(context_, QStringLiteral("Извоз во Excel"),
                             QStringLiteral("Работна книга на Excel (*.xlsx)"), name, extension)
           : ask_export_file(
                 context_, QStringLiteral("Извоз во CSV (за табели со децимална точка)"),
                 QStringLiteral("Текст со запирки, децимална точка (*.csv)"), name, extension);
  if (!file) return;
  // On a handle of its own: a store's handle serves one thread.
  const std::shared_ptr<Store> db = context_.db.reopen();
  set_busy(Busy::exporting);
  worker_.start(
      this,
      [db, period = *period, shown = shown_, file = *file, xlsx] {
        const std::optional<LedgerReport> read = read_report_unless_shown(*db, period, shown.get());
        const LedgerReport& report = read ? *read : *shown;
        if (xlsx) {
          write_ledger_xlsx(report, file);
        } else {
          write_ledger_csv(report, file);
        }
        return true;
      },
      [this, file = *file, xlsx](bool, std::exception_ptr failure) {
        finish_export(failure, file, xlsx);
      });
}

void ReportsTab::finish_export(const std::exception_ptr& failure, const fs::path& file, bool xlsx) {
  set_busy(Busy::idle);
  if (failure) {
    if (!show_report_failure(boxes(), ReportWork::exporting, failure, file)) {
      context_.guard.run([&] { std::rethrow_exception(failure); });
    }
  } else if (xlsx) {
    boxes().information(QStringLiteral("Извозот е зачуван"),
                        QStringLiteral("Книгата на излезни фактури и ДДВ по стапки се зачувани "
                                       "во:\n%1")
                            .arg(qpath(file)));
  } else {
    boxes().information(
        QStringLiteral("Извозот е зачуван"),
        QStringLiteral("Книгата на излезни фактури е зачувана во:\n%1\n\n%2")
            .arg(qpath(file), CSV_NOTE));
  }
  emit export_finished();
  // Changed meanwhile: read again.
  if (stale_ && isVisible()) refresh_report();
}

void ReportsTab::export_pdfs() {
  if (!shown_ || busy()) return;
  // What the fields say now, which may not be the period shown.
  const std::optional<Period> period = typed_period(true);
  if (!period) return;
  if (shown_->period == *period && shown_->ledger.empty()) {
    tell_no_invoices();
    return;
  }
  const fs::path start = context_.services.pdf_folder();
  {
    // The default folder can be chosen only once it is there.
    std::error_code ignored;
    fs::create_directories(start, ignored);
  }
  const std::optional<fs::path> folder =
      context_.services.dialogs->choose_folder(QStringLiteral("Папка за PDF фактурите"), start);
  if (!folder) return;
  const std::shared_ptr<Store> db = context_.db.reopen();

  // Of another period than the one shown, the count is known once its book is read.
  const int count = shown_->period == *period ? static_cast<int>(shown_->ledger.size()) : 0;
  progress_ = new QProgressDialog(QStringLiteral("Се создаваат PDF фактурите…"),
                                  QStringLiteral("Откажи"), 0, count, this);
  progress_->setWindowTitle(PDFS_TITLE);
  progress_->setWindowModality(Qt::WindowModal);
  progress_->setMinimumDuration(0);
  progress_->setAutoClose(false);
  progress_->setAutoReset(false);
  progress_->setValue(0);
  connect(progress_, &QProgressDialog::canceled, this, [this] {
    cancel_ = true;
    if (progress_ != nullptr) progress_->setLabelText(QStringLiteral("Се прекинува…"));
  });
  progress_->show();

  cancel_ = false;
  set_busy(Busy::writing_pdfs);
  worker_.start(
      this,
      [this, db, period = *period, shown = shown_, folder = *folder] {
        const std::optional<LedgerReport> read =
            read_report_unless_shown(*db, period, shown.get());
        const LedgerReport& report = read ? *read : *shown;
        std::vector<BatchInvoice> invoices;
        invoices.reserve(report.ledger.size());
        for (const LedgerRow& row : report.ledger) invoices.push_back({row.id, row.number});
        if (read) {
          QMetaObject::invokeMethod(
              this,
              [this, total = static_cast<int>(invoices.size())] {
                if (progress_ != nullptr) progress_->setMaximum(total);
              },
              Qt::QueuedConnection);
        }
        BatchOptions options;
        options.cancel = &cancel_;
        options.progress = [this](std::size_t done, std::size_t) {
          QMetaObject::invokeMethod(
              this,
              [this, done] {
                if (progress_ != nullptr) progress_->setValue(static_cast<int>(done));
              },
              Qt::QueuedConnection);
        };
        return fakturi::export_pdfs(*db, invoices, folder, options);
      },
      [this, folder = *folder](BatchResult result, std::exception_ptr failure) {
        finish_pdfs(result, failure, folder);
      });
}

void ReportsTab::finish_pdfs(const BatchResult& result, const std::exception_ptr& failure,
                             const fs::path& folder) {
  // A modal progress dialog processes events inside its own setValue, so this
  // can run while a setValue of the dialog is still under way: the dialog is
  // hidden now and deleted once control is back in the event loop.
  if (progress_ != nullptr) {
    progress_->hide();
    progress_->deleteLater();
    progress_ = nullptr;
  }
  set_busy(Busy::idle);
  if (failure) {
    if (!show_report_failure(boxes(), ReportWork::writing_pdfs, failure, folder)) {
      context_.guard.run([&] { std::rethrow_exception(failure); });
    }
    emit pdfs_written();
    return;
  }
  if (result.total == 0 && result.failures.empty()) {
    tell_no_invoices();
    emit pdfs_written();
    return;
  }
  QString text = result.written == result.total
                     ? QStringLiteral("Создадени PDF фактури: %1.").arg(result.written)
                     : QStringLiteral("Создадени PDF фактури: %1 од %2.")
                           .arg(result.written)
                           .arg(result.total);
  text += QStringLiteral("\nПапка: %1").arg(qpath(folder));
  if (!result.failures.empty()) {
    text += QStringLiteral("\n\nНе се создадени (%1):").arg(result.failures.size());
    int listed = 0;
    for (const BatchFailure& f : result.failures) {
      if (listed++ == MAX_LISTED_FAILURES) {
        text += QStringLiteral("\n… и уште %1.").arg(result.failures.size() - MAX_LISTED_FAILURES);
        break;
      }
      text += QStringLiteral("\n• %1 — %2").arg(qstr(f.number), qstr(f.reason));
    }
  }
  if (result.cancelled) {
    text = QStringLiteral("Извозот е прекинат.\n") + text;
  }
  if (result.failures.empty()) {
    boxes().information(result.cancelled ? QStringLiteral("Извозот е прекинат") : PDFS_TITLE, text);
  } else {
    boxes().error(PDFS_TITLE, text);
  }
  emit pdfs_written();
}

}  // namespace fakturi
