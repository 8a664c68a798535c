#include "ui/buyers_tab.h"

#include "core/dates.h"
#include "core/receivables.h"
#include "document/pdf_writer.h"
#include "platform/desktop.h"
#include "ui/failure_boxes.h"
#include "ui/file_dialogs.h"
#include "ui/handler_guard.h"
#include "ui/mail_sending.h"
#include "ui/message_boxes.h"
#include "ui/receivables_models.h"
#include "ui/report_models.h"
#include "ui/string_conversions.h"
#include "ui/widgets.h"
#include "workflows/mail.h"
#include "workflows/receivables.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace fakturi {
namespace {

namespace fs = std::filesystem;

const QString NOT_MADE_TITLE = QStringLiteral("Неуспешно создавање PDF");
const QString CHOOSE_BUYER_TITLE = QStringLiteral("Изберете купувач");

QTreeView* table_view(QWidget* parent, const QString& name) {
  auto* view = new QTreeView(parent);
  view->setObjectName(name);
  read_only_table(view, false);
  return view;
}

}  // namespace

BuyersTab::BuyersTab(const TabContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
  setObjectName(QStringLiteral("buyers_tab"));
  page_layout(this);
  build_top_row();
  build_tables();
  build_document_row();
  chain_tab_order({search_, buyers_view_, card_view_, as_at_, reply_days_, pay_by_,
                   statement_button_, reminder_button_, statement_mail_button_,
                   reminder_mail_button_, all_button_});
}

BuyersTab::~BuyersTab() = default;

void BuyersTab::build_top_row() {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  auto* caption = new QLabel(QStringLiteral("Пребарај:"), this);
  search_ = new QLineEdit(this);
  search_->setObjectName(QStringLiteral("buyer_search"));
  search_->setPlaceholderText(QStringLiteral("Име или ЕДБ на купувачот"));
  search_->setAccessibleName(QStringLiteral("Пребарај купувач"));
  caption->setBuddy(search_);
  auto* refresh_button = new QPushButton(QStringLiteral("Освежи ги купувачите"), this);
  row->addWidget(caption);
  row->addWidget(search_, 1);
  row->addWidget(refresh_button);
  layout()->addItem(row);
  connect(search_, &QLineEdit::textChanged, this, context_.guard.slot([this] { refresh(); }));
  connect(refresh_button, &QPushButton::clicked, this, context_.guard.slot([this] { refresh(); }));
}

void BuyersTab::build_tables() {
  auto* page = qobject_cast<QVBoxLayout*>(layout());
  page->addSpacing(8);
  buyers_view_ = table_view(this, QStringLiteral("buyers"));
  buyers_view_->setAccessibleName(QStringLiteral("Купувачи"));
  buyers_ = new BuyerTableModel(buyers_view_);
  buyers_view_->setModel(buyers_);
  buyers_view_->setSortingEnabled(true);
  buyers_view_->header()->setSortIndicator(0, Qt::AscendingOrder);
  const int widths[] = {260, 125, 120, 120, 120, 120, 150};
  for (int i = 0; i < BuyerTableModel::COLUMN_COUNT; ++i)
    buyers_view_->setColumnWidth(i, widths[i]);
  page->addWidget(buyers_view_, 3);
  totals_ = new QLabel(this);
  totals_->setObjectName(QStringLiteral("buyer_totals"));
  page->addWidget(totals_);
  connect(buyers_view_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          context_.guard.slot([this] { show_card(); }));

  page->addSpacing(8);
  auto* card_box = new QGroupBox(QStringLiteral("Картица на купувачот"), this);
  auto* card_layout = new QVBoxLayout(card_box);
  card_caption_ = new QLabel(card_box);
  card_caption_->setObjectName(QStringLiteral("card_caption"));
  card_layout->addWidget(card_caption_);
  card_view_ = table_view(card_box, QStringLiteral("card"));
  card_view_->setAccessibleName(QStringLiteral("Картица на купувачот"));
  card_ = new CardModel(card_view_);
  card_view_->setModel(card_);
  const int card_widths[] = {95, 330, 130, 120, 120, 120};
  for (int i = 0; i < CardModel::COLUMN_COUNT; ++i) card_view_->setColumnWidth(i, card_widths[i]);
  // The document's text takes the room the window gives, so that the
  // balance stays under its heading.
  card_view_->header()->setStretchLastSection(false);
  card_view_->header()->setSectionResizeMode(CardModel::document, QHeaderView::Stretch);
  card_layout->addWidget(card_view_);
  card_totals_ = new QLabel(card_box);
  card_totals_->setObjectName(QStringLiteral("card_totals"));
  card_layout->addWidget(card_totals_);
  page->addWidget(card_box, 2);
}

void BuyersTab::build_document_row() {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 8, 0, 0);
  row->setSpacing(8);
  auto* as_at_caption = new QLabel(QStringLiteral("На ден"), this);
  as_at_ = new CharEntry(13, this);
  as_at_->setObjectName(QStringLiteral("statement_date"));
  as_at_->setText(qstr(today_display()));
  as_at_->setAccessibleName(QStringLiteral("На ден"));
  as_at_caption->setBuddy(as_at_);
  auto* reply_caption = new QLabel(QStringLiteral("Рок за одговор (дена)"), this);
  reply_days_ = new CharEntry(5, this);
  reply_days_->setObjectName(QStringLiteral("reply_days"));
  reply_days_->setValidator(new QIntValidator(1, MAX_REPLY_DAYS, reply_days_));
  reply_days_->setText(QString::number(DEFAULT_REPLY_DAYS));
  reply_days_->setAccessibleName(QStringLiteral("Рок за одговор (дена)"));
  reply_caption->setBuddy(reply_days_);
  auto* pay_by_caption = new QLabel(QStringLiteral("Плаќање до"), this);
  pay_by_ = new CharEntry(13, this);
  pay_by_->setObjectName(QStringLiteral("pay_by"));
  pay_by_->setAccessibleName(QStringLiteral("Плаќање до"));
  pay_by_->setText(
      qstr(date_to_display(date_plus_days(today_storage(), DEFAULT_REPLY_DAYS))));
  pay_by_caption->setBuddy(pay_by_);
  statement_button_ = accent_button(QStringLiteral("ИОС (PDF)"), this);
  reminder_button_ = new QPushButton(QStringLiteral("Опомена (PDF)"), this);
  all_button_ = new QPushButton(QStringLiteral("ИОС за сите со салдо…"), this);
  statement_mail_button_ = new QPushButton(QStringLiteral("ИОС по е-пошта…"), this);
  reminder_mail_button_ = new QPushButton(QStringLiteral("Опомена по е-пошта…"), this);
  for (QWidget* widget : std::initializer_list<QWidget*>{as_at_caption, as_at_, reply_caption,
                                                         reply_days_, pay_by_caption, pay_by_}) {
    row->addWidget(widget);
  }
  row->addStretch(1);
  row->addWidget(statement_button_);
  row->addWidget(reminder_button_);
  row->addWidget(statement_mail_button_);
  row->addWidget(reminder_mail_button_);
  row->addWidget(all_button_);
  layout()->addItem(row);
  connect(statement_button_, &QPushButton::clicked, this,
          context_.guard.slot([this] { statement_selected(); }));
  connect(reminder_button_, &QPushButton::clicked, this,
          context_.guard.slot([this] { reminder_selected(); }));
  connect(statement_mail_button_, &QPushButton::clicked, this,
          context_.guard.slot([this] { statement_by_mail(); }));
  connect(reminder_mail_button_, &QPushButton::clicked, this,
          context_.guard.slot([this] { reminder_by_mail(); }));
  connect(all_button_, &QPushButton::clicked, this,
          context_.guard.slot([this] { all_statements(); }));
}

void BuyersTab::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Payments recorded in the list change the balances too: read on every showing.
  context_.guard.run([this] { refresh(); });
}

void BuyersTab::invalidate() {
  stale_ = true;
  if (isVisible()) refresh();
}

void BuyersTab::refresh() {
  stale_ = false;
  std::optional<std::string> selected;
  if (const auto rows = buyers_view_->selectionModel()->selectedRows(); !rows.isEmpty()) {
    const auto at = static_cast<std::size_t>(rows.front().row());
    if (at < buyers_->rows().size()) selected = buyers_->rows()[at].key;
  }
  std::vector<BuyerBalance> balances;
  try {
    balances = read_buyer_balances(context_.db, today_storage());
  } catch (const DatabaseError& e) {
    buyers_->set_rows({});
    card_->set_card({});
    totals_->clear();
    show_store_error(boxes(), StoreAction::read, e);
    return;
  }
  const std::string search = utf8(search_->text());
  std::vector<BuyerBalance> shown;
  for (BuyerBalance& balance : balances) {
    if (buyer_matches(balance, search)) shown.push_back(std::move(balance));
  }
  buyers_->set_rows(std::move(shown));
  const BuyerBalance& t = buyers_->totals();
  totals_->setText(QStringLiteral("Купувачи: %1    Фактурирано: %2 ден.    Платено: %3 ден.    "
                                  "Останува: %4 ден.    Задоцнето: %5 ден.")
                       .arg(buyers_->rows().size())
                       .arg(qstr(display_amount(t.invoiced)), qstr(display_amount(t.paid)),
                            qstr(display_amount(t.owed)), qstr(display_amount(t.late))));
  if (!selected || !select_buyer(*selected)) {
    card_->set_card({});
    card_caption_->setText(QStringLiteral("Изберете купувач за да ја видите неговата картица."));
    card_totals_->clear();
  }
}

bool BuyersTab::select_buyer(const std::string& key) {
  const auto& rows = buyers_->rows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].key != key) continue;
    buyers_view_->setCurrentIndex(buyers_->index(static_cast<int>(i), 0));
    buyers_view_->selectionModel()->select(
        buyers_->index(static_cast<int>(i), 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    show_card();
    return true;
  }
  return false;
}

void BuyersTab::show_card() {
  const auto rows = buyers_view_->selectionModel()->selectedRows();
  const std::size_t at = rows.isEmpty() ? buyers_->rows().size() : rows.front().row();
  if (at >= buyers_->rows().size()) {
    card_->set_card({});
    card_caption_->setText(QStringLiteral("Изберете купувач за да ја видите неговата картица."));
    card_totals_->clear();
    return;
  }
  BuyerCard card;
  try {
    card = read_buyer_card(context_.db, buyers_->rows()[at].key);
  } catch (const DatabaseError& e) {
    card_->set_card({});
    show_store_error(boxes(), StoreAction::read, e);
    return;
  }
  QString caption = qstr(card.name);
  if (!card.tax_no.empty()) caption += QStringLiteral("    ЕДБ: ") + qstr(card.tax_no);
  if (!card.address.empty()) caption += QStringLiteral("    ") + qstr(card.address);
  card_caption_->setText(caption);
  QString totals = QStringLiteral("Фактурирано: %1 ден.    Платено: %2 ден.    Салдо: %3 ден.")
                       .arg(qstr(display_amount(card.invoiced)), qstr(display_amount(card.paid)),
                            qstr(display_amount(card.balance)));
  if (!card.overpaid.is_zero()) {
    totals += QStringLiteral("    Преплатено: %1 ден.").arg(qstr(display_amount(card.overpaid)));
  }
  card_totals_->setText(totals);
  card_->set_card(std::move(card));
}

std::optional<std::string> BuyersTab::selected_or_tell() {
  const auto rows = buyers_view_->selectionModel()->selectedRows();
  if (!rows.isEmpty() && static_cast<std::size_t>(rows.front().row()) < buyers_->rows().size()) {
    return buyers_->rows()[static_cast<std::size_t>(rows.front().row())].key;
  }
  boxes().information(CHOOSE_BUYER_TITLE,
                      QStringLiteral("Изберете купувач од табелата, а потоа притиснете го "
                                     "копчето."));
  return std::nullopt;
}

std::optional<std::string> BuyersTab::typed_date(QLineEdit* field) {
  try {
    return date_to_storage(utf8(field->text()));
  } catch (const InvalidInput& e) {
    boxes().error(QStringLiteral("Невалиден датум"), failure_text(e));
    field->setFocus();
    return std::nullopt;
  }
}

std::optional<int> BuyersTab::typed_reply_days() {
  bool ok = false;
  const int days = reply_days_->text().trimmed().toInt(&ok);
  if (ok && days >= 1 && days <= MAX_REPLY_DAYS) return days;
  boxes().error(QStringLiteral("Невалиден рок"),
                QStringLiteral("Рокот за одговор внесете го како број на денови, од 1 до %1.")
                    .arg(MAX_REPLY_DAYS));
  reply_days_->setFocus();
  return std::nullopt;
}

void BuyersTab::statement_selected() { statement(false); }
void BuyersTab::statement_by_mail() { statement(true); }
void BuyersTab::reminder_selected() { reminder(false); }
void BuyersTab::reminder_by_mail() { reminder(true); }

void BuyersTab::statement(bool by_mail) {
  const std::optional<std::string> key = selected_or_tell();
  if (!key) return;
  const std::optional<std::string> as_at = typed_date(as_at_);
  if (!as_at) return;
  const std::optional<int> reply_days = typed_reply_days();
  if (!reply_days) return;
  const QString what = QStringLiteral("Изводот на отворени ставки");
  const QString made = QStringLiteral("Изводот на отворени ставки е создаден");
  try {
    const fs::path folder = context_.services.pdf_folder();
    if (by_mail) {
      send_by_mail(context_, prepare_statement_mail(context_.db, *key, *as_at, *reply_days, folder));
    } else {
      context_.services.desktop->open(
          write_statement(context_.db, *key, *as_at, *reply_days, folder));
    }
  } catch (const DatabaseError& e) {
    show_store_error(boxes(), StoreAction::read, e);
  } catch (...) {
    boxes().error(NOT_MADE_TITLE, pdf_error_text(what, made, std::current_exception()));
  }
}

void BuyersTab::reminder(bool by_mail) {
  const std::optional<std::string> key = selected_or_tell();
  if (!key) return;
  const std::optional<std::string> as_at = typed_date(as_at_);
  if (!as_at) return;
  const std::optional<std::string> pay_by = typed_date(pay_by_);
  if (!pay_by) return;
  const QString what = QStringLiteral("Опомената");
  const QString made = QStringLiteral("Опомената е создадена");
  try {
    const fs::path folder = context_.services.pdf_folder();
    if (by_mail) {
      send_by_mail(context_, prepare_reminder_mail(context_.db, *key, *as_at, *pay_by, folder));
    } else {
      context_.services.desktop->open(write_reminder(context_.db, *key, *as_at, *pay_by, folder));
    }
  } catch (const NothingLate&) {
    boxes().information(QStringLiteral("Нема задоцнети фактури"),
                        QStringLiteral("Купувачот нема задоцнети фактури на ден %1.")
                            .arg(qstr(date_to_display(*as_at))));
  } catch (const DatabaseError& e) {
    show_store_error(boxes(), StoreAction::read, e);
  } catch (...) {
    boxes().error(NOT_MADE_TITLE, pdf_error_text(what, made, std::current_exception()));
  }
}

void BuyersTab::all_statements() {
  if (busy_) return;
  const std::optional<std::string> as_at = typed_date(as_at_);
  if (!as_at) return;
  const std::optional<int> reply_days = typed_reply_days();
  if (!reply_days) return;
  const fs::path start = context_.services.pdf_folder();
  {
    std::error_code ignored;
    fs::create_directories(start, ignored);
  }
  const std::optional<fs::path> folder =
      context_.services.dialogs->choose_folder(QStringLiteral("Папка за изводите (ИОС)"), start);
  if (!folder) return;
  const std::shared_ptr<Store> db = context_.db.reopen();
  busy_ = true;
  all_button_->setEnabled(false);
  worker_.start(
      this,
      [db, as_at = *as_at, days = *reply_days, folder = *folder] {
        return write_every_statement(*db, as_at, days, folder);
      },
      [this, folder = *folder](StatementsResult result, std::exception_ptr failure) {
        busy_ = false;
        all_button_->setEnabled(true);
        if (failure) {
          try {
            std::rethrow_exception(failure);
          } catch (const DatabaseError& e) {
            show_store_error(boxes(), StoreAction::read, e);
          } catch (...) {
            boxes().error(NOT_MADE_TITLE,
                          pdf_error_text(QStringLiteral("Изводите на отворени ставки"),
                                         QStringLiteral("Изводите на отворени ставки се создадени"),
                                         std::current_exception()));
          }
          emit statements_written();
          return;
        }
        QString text = QStringLiteral("Создадени изводи (ИОС): %1 од %2.\nПапка: %3")
                           .arg(result.batch.written)
                           .arg(result.batch.total)
                           .arg(qpath(folder));
        for (const BatchFailure& f : result.batch.failures) {
          text += QStringLiteral("\n• %1 — %2").arg(qstr(f.number), qstr(f.reason));
        }
        if (result.unreadable > 0) {
          text += QStringLiteral("\n\nИзоставени фактури со износ што не е број: %1.")
                      .arg(result.unreadable);
        }
        if (result.batch.failures.empty()) {
          boxes().information(QStringLiteral("Изводи на отворени ставки"), text);
        } else {
          boxes().error(QStringLiteral("Изводи на отворени ставки"), text);
        }
        emit statements_written();
      });
}

}  // namespace fakturi
