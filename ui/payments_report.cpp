#include "ui/payments_report.h"

#include "core/dates.h"
#include "core/paths.h"
#include "core/periods.h"
#include "document/ledger_export.h"
#include "ui/export_question.h"
#include "ui/failure_boxes.h"
#include "ui/file_dialogs.h"
#include "ui/handler_guard.h"
#include "ui/message_boxes.h"
#include "ui/period_fields.h"
#include "ui/receivables_models.h"
#include "ui/report_models.h"
#include "ui/string_conversions.h"
#include "ui/widgets.h"
#include "workflows/receivables.h"
#include "workflows/report_export.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace fakturi {
namespace {

namespace fs = std::filesystem;

}  // namespace

PaymentsReport::PaymentsReport(const TabContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
  setObjectName(QStringLiteral("payments_report"));
  page_layout(this);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  const Period month = preset_period(PeriodPreset::this_month, today_storage());
  auto* from_caption = new QLabel(QStringLiteral("Од"), this);
  from_ = new CharEntry(13, this);
  from_->setObjectName(QStringLiteral("payments_from"));
  from_->setAccessibleName(QStringLiteral("Плаќања од"));
  from_->setText(qstr(date_to_display(month.from)));
  from_caption->setBuddy(from_);
  auto* to_caption = new QLabel(QStringLiteral("До"), this);
  to_ = new CharEntry(13, this);
  to_->setObjectName(QStringLiteral("payments_to"));
  to_->setAccessibleName(QStringLiteral("Плаќања до"));
  to_->setText(qstr(date_to_display(month.to)));
  to_caption->setBuddy(to_);
  auto* show_button = accent_button(QStringLiteral("Прикажи плаќања"), this);
  for (QWidget* widget :
       std::initializer_list<QWidget*>{from_caption, from_, to_caption, to_, show_button}) {
    row->addWidget(widget);
  }
  row->addStretch(1);
  layout()->addItem(row);

  auto* page = qobject_cast<QVBoxLayout*>(layout());
  page->addSpacing(8);
  caption_ = new QLabel(this);
  caption_->setObjectName(QStringLiteral("payments_caption"));
  page->addWidget(caption_);
  view_ = new QTreeView(this);
  view_->setObjectName(QStringLiteral("payments_received"));
  view_->setAccessibleName(QStringLiteral("Примени плаќања"));
  read_only_table(view_, false);
  model_ = new PaymentsModel(view_);
  view_->setModel(model_);
  const int widths[] = {100, 120, 280, 130, 220, 280};
  for (int c = 0; c < PaymentsModel::COLUMN_COUNT; ++c) view_->setColumnWidth(c, widths[c]);
  page->addWidget(view_, 1);

  auto* export_row = new QHBoxLayout;
  export_row->setContentsMargins(0, 12, 0, 0);
  export_row->addStretch(1);
  auto* xlsx_button = new QPushButton(QStringLiteral("Плаќања во Excel…"), this);
  xlsx_button->setObjectName(QStringLiteral("payments_xlsx"));
  auto* csv_button = new QPushButton(QStringLiteral("Плаќања во CSV…"), this);
  csv_button->setObjectName(QStringLiteral("payments_csv"));
  export_row->addWidget(xlsx_button);
  export_row->addWidget(csv_button);
  page->addLayout(export_row);
  chain_tab_order({from_, to_, show_button, view_, xlsx_button, csv_button});
  connect(xlsx_button, &QPushButton::clicked, this, context_.guard.slot([this] { export_xlsx(); }));
  connect(csv_button, &QPushButton::clicked, this, context_.guard.slot([this] { export_csv(); }));

  connect(show_button, &QPushButton::clicked, this,
          context_.guard.slot([this] { show_payments(); }));
  for (QLineEdit* field : {from_, to_}) {
    connect(field, &QLineEdit::returnPressed, this,
            context_.guard.slot([this] { show_payments(); }));
  }
}

void PaymentsReport::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  context_.guard.run([this] { read(false); });
}

void PaymentsReport::show_payments() { read(true); }

void PaymentsReport::read(bool tell) {
  const std::optional<Period> period = typed_period(boxes(), from_->text(), to_->text(), tell);
  if (!period) return;
  try {
    model_->set_payments(read_payments_received(context_.db, period->from, period->to));
  } catch (const DatabaseError& e) {
    model_->set_payments({});
    caption_->clear();
    show_store_error(boxes(), StoreAction::read, e);
    return;
  }
  const PaymentsReceived& shown = model_->payments();
  QString caption = QStringLiteral("Период: %1    Плаќања: %2    Вкупно: %3 ден.")
                        .arg(qstr(period_text(*period)))
                        .arg(shown.lines.size())
                        .arg(qstr(display_amount(shown.total)));
  if (shown.unreadable > 0) {
    caption += QStringLiteral("    Изоставени (износот не е број): %1").arg(shown.unreadable);
  }
  caption_->setText(caption);
}

void PaymentsReport::export_xlsx() { export_payments(true); }

void PaymentsReport::export_csv() { export_payments(false); }

void PaymentsReport::export_payments(bool xlsx) {
  const std::optional<Period> period = typed_period(boxes(), from_->text(), to_->text(), true);
  if (!period) return;
  const std::optional<fs::path> file =
      ask_table_export_file(context_, xlsx, payments_export_name(*period, ""));
  if (!file) return;
  try {
    const PaymentsReceived payments = read_payments_received(context_.db, period->from, period->to);
    if (xlsx) {
      write_payments_received_xlsx(payments, *file);
    } else {
      write_payments_received_csv(payments, *file);
    }
  } catch (...) {
    if (!show_report_failure(boxes(), ReportWork::exporting, std::current_exception(), *file)) {
      throw;
    }
    return;
  }
  boxes().information(QStringLiteral("Извозот е зачуван"),
                      QStringLiteral("Примените плаќања се зачувани во:\n%1").arg(qpath(*file)));
}

}  // namespace fakturi
