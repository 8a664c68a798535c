#include "ui/ageing_report.h"

#include "core/dates.h"
#include "core/paths.h"
#include "document/ledger_export.h"
#include "ui/export_question.h"
#include "ui/failure_boxes.h"
#include "ui/file_dialogs.h"
#include "ui/handler_guard.h"
#include "ui/message_boxes.h"
#include "ui/receivables_models.h"
#include "ui/string_conversions.h"
#include "ui/widgets.h"
#include "workflows/receivables.h"
#include "workflows/report_export.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <utility>

namespace fakturi {
namespace {

namespace fs = std::filesystem;

}  // namespace

AgeingReport::AgeingReport(const TabContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
  setObjectName(QStringLiteral("ageing_report"));
  page_layout(this);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  auto* as_at_caption = new QLabel(QStringLiteral("На ден"), this);
  as_at_ = new CharEntry(13, this);
  as_at_->setObjectName(QStringLiteral("ageing_date"));
  as_at_->setPlaceholderText(QStringLiteral("ДД.ММ.ГГГГ"));
  as_at_->setText(qstr(today_display()));
  as_at_->setAccessibleName(QStringLiteral("Старост на ден"));
  as_at_caption->setBuddy(as_at_);
  auto* show_button = accent_button(QStringLiteral("Пресметај"), this);
  row->addWidget(as_at_caption);
  row->addWidget(as_at_);
  row->addWidget(show_button);
  row->addStretch(1);
  layout()->addItem(row);

  auto* page = qobject_cast<QVBoxLayout*>(layout());
  page->addSpacing(8);
  caption_ = new QLabel(this);
  caption_->setObjectName(QStringLiteral("ageing_caption"));
  page->addWidget(caption_);
  view_ = new QTreeView(this);
  view_->setObjectName(QStringLiteral("ageing"));
  view_->setAccessibleName(QStringLiteral("Старост на побарувањата"));
  read_only_table(view_, false);
  model_ = new AgeingModel(view_);
  view_->setModel(model_);
  view_->setColumnWidth(0, 260);
  view_->setColumnWidth(1, 125);
  for (int c = 2; c < model_->columnCount(); ++c) view_->setColumnWidth(c, 115);
  page->addWidget(view_, 1);

  auto* export_row = new QHBoxLayout;
  export_row->setContentsMargins(0, 12, 0, 0);
  export_row->addStretch(1);
  xlsx_button_ = new QPushButton(QStringLiteral("Старост во Excel…"), this);
  xlsx_button_->setObjectName(QStringLiteral("ageing_xlsx"));
  csv_button_ = new QPushButton(QStringLiteral("Старост во CSV…"), this);
  csv_button_->setObjectName(QStringLiteral("ageing_csv"));
  export_row->addWidget(xlsx_button_);
  export_row->addWidget(csv_button_);
  layout()->addItem(export_row);
  chain_tab_order({as_at_, show_button, view_, xlsx_button_, csv_button_});

  connect(show_button, &QPushButton::clicked, this, context_.guard.slot([this] { show_ageing(); }));
  connect(as_at_, &QLineEdit::returnPressed, this, context_.guard.slot([this] { show_ageing(); }));
  connect(xlsx_button_, &QPushButton::clicked, this,
          context_.guard.slot([this] { export_xlsx(); }));
  connect(csv_button_, &QPushButton::clicked, this, context_.guard.slot([this] { export_csv(); }));
}

void AgeingReport::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Payments recorded in the list change the ageing too: read on every showing.
  if (typed_date(false)) context_.guard.run([this] { show_ageing(); });
}

void AgeingReport::invalidate() {
  stale_ = true;
  if (isVisible() && typed_date(false)) show_ageing();
}

std::optional<std::string> AgeingReport::typed_date(bool tell) {
  try {
    return date_to_storage(utf8(as_at_->text()));
  } catch (const InvalidInput& e) {
    if (tell) boxes().error(QStringLiteral("Невалиден датум"), failure_text(e));
    return std::nullopt;
  }
}

void AgeingReport::show_ageing() {
  const std::optional<std::string> as_at = typed_date(true);
  if (!as_at) return;
  stale_ = false;
  try {
    model_->set_ageing(read_ageing(context_.db, *as_at));
  } catch (const DatabaseError& e) {
    model_->set_ageing({});
    caption_->clear();
    show_store_error(boxes(), StoreAction::read, e);
    return;
  }
  caption_->setText(QStringLiteral("На ден: %1    Купувачи со долг: %2")
                        .arg(qstr(date_to_display(*as_at)))
                        .arg(model_->ageing().rows.size()));
}

void AgeingReport::export_xlsx() { export_ageing(true); }

void AgeingReport::export_csv() { export_ageing(false); }

void AgeingReport::export_ageing(bool xlsx) {
  const std::optional<std::string> as_at = typed_date(true);
  if (!as_at) return;
  const std::optional<fs::path> file =
      ask_table_export_file(context_, xlsx, ageing_export_name(*as_at, ""));
  if (!file) return;
  try {
    const Ageing ageing = read_ageing(context_.db, *as_at);
    if (xlsx) {
      write_ageing_xlsx(ageing, *file);
    } else {
      write_ageing_csv(ageing, *file);
    }
  } catch (...) {
    if (!show_report_failure(boxes(), ReportWork::exporting, std::current_exception(), *file)) {
      throw;
    }
    return;
  }
  boxes().information(
      QStringLiteral("Извозот е зачуван"),
      QStringLiteral("Староста на побарувањата е зачувана во:\n%1").arg(qpath(*file)));
}

}  // namespace fakturi
