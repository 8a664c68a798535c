#include "ui/new_invoice_tab.h"

#include "core/amounts.h"
#include "core/company.h"
#include "core/dates.h"
#include "core/exemption_grounds.h"
#include "efaktura/workflow.h"
#include "ui/efaktura_actions.h"
#include "ui/failure_boxes.h"
#include "ui/form_memory.h"
#include "ui/handler_guard.h"
#include "ui/item_table.h"
#include "ui/macedonian_keyboard.h"
#include "ui/message_boxes.h"
#include "ui/open_invoice.h"
#include "ui/string_conversions.h"
#include "ui/widgets.h"
#include "workflows/document_kinds.h"
#include "workflows/mail.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace fakturi {
namespace {

const QString INVALID_INPUT_TITLE = QStringLiteral("Невалиден внес");
const QString INVALID_INPUT_TEXT =
    QStringLiteral("Внесете опис и правилни позитивни бројки за количина, цена и ДДВ.");
const QString DEFAULT_UNIT = QStringLiteral("пар.");
const QString DEFAULT_RATE = QStringLiteral("18");

}  // namespace

// A labelled entry of the form: its object name (what tests and tools find
// it by), its label, the grid cell of the label (the entry takes the cell to
// its right), its width in characters, and whether it is a Macedonian-input
// field.
struct NewInvoiceTab::EntryOptions {
  const char* name;
  const char* label;
  int row = 0;
  int column = 0;
  int width = 24;
  bool macedonian = false;
};

NewInvoiceTab::NewInvoiceTab(const TabContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
  setObjectName(QStringLiteral("new_tab"));
  build_new();
}

NewInvoiceTab::~NewInvoiceTab() = default;

// The five blocks from top to bottom; only the items take spare height.
void NewInvoiceTab::build_new() {
  QVBoxLayout* page = page_layout(this);
  page->addLayout(build_action_row());
  page->addSpacing(10);
  page->addWidget(build_header());
  page->addSpacing(8);
  page->addWidget(build_note());
  page->addSpacing(10);
  page->addWidget(build_items(), 1);
  page->addSpacing(10);
  page->addLayout(build_footer());
  set_tab_order();
  memory_ = new FormMemory(context_.db, this);
  memory_->attach_buyer(customer_, customer_address_, customer_tax_);
  memory_->attach_item(desc_, unit_, price_, vat_);
}

QLineEdit* NewInvoiceTab::entry(QWidget* parent, QGridLayout* grid, const EntryOptions& options) {
  auto* caption = new QLabel(QString::fromUtf8(options.label), parent);
  auto* field = new CharEntry(options.width, parent);
  field->setObjectName(QString::fromUtf8(options.name));
  caption->setBuddy(field);
  grid->addLayout(padded(caption, QMargins(0, 4, 6, 4)), options.row, options.column,
                  Qt::AlignLeft | Qt::AlignVCenter);
  grid->addLayout(padded(field, QMargins(0, 4, 18, 4)), options.row, options.column + 1);
  if (options.macedonian) context_.keyboard.bind(field);
  return field;
}

QLayout* NewInvoiceTab::build_action_row() {
  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  save_button_ = accent_button(QStringLiteral("Зачувај"), this);
  save_pdf_button_ = new QPushButton(QStringLiteral("Зачувај и отвори PDF"), this);
  list_button_ = new QPushButton(QStringLiteral("Преглед на издадени фактури"), this);
  auto* local_note =
      new QLabel(QStringLiteral("Фактурите се меморираат локално веднаш по зачувувањето."), this);
  local_note->setStyleSheet(QStringLiteral("color: #566573;"));
  row->addWidget(save_button_);
  row->addSpacing(8);
  row->addWidget(save_pdf_button_);
  row->addSpacing(8);
  row->addWidget(list_button_);
  row->addSpacing(16);
  auto* kind_caption = new QLabel(QStringLiteral("Вид"), this);
  kind_choice_ = new QComboBox(this);
  kind_choice_->setObjectName(QStringLiteral("kind"));
  kind_choice_->setAccessibleName(QStringLiteral("Вид на документ"));
  kind_caption->setBuddy(kind_choice_);
  for (const DocumentKind kind : ALL_KINDS) {
    kind_choice_->addItem(qstr(kind_name(kind)), static_cast<int>(kind));
  }
  row->addWidget(kind_caption);
  row->addSpacing(6);
  row->addWidget(kind_choice_);
  row->addStretch(1);
  row->addWidget(local_note);
  const HandlerGuard& guard = context_.guard;
  connect(save_button_, &QPushButton::clicked, this, guard.slot([this] { save(false); }));
  connect(save_pdf_button_, &QPushButton::clicked, this, guard.slot([this] { save(true); }));
  connect(list_button_, &QPushButton::clicked, this, [this] { emit list_requested(); });
  connect(kind_choice_, &QComboBox::activated, this, guard.slot([this] { kind_chosen(); }));
  return row;
}

QGroupBox* NewInvoiceTab::build_header() {
  auto* header = new QGroupBox(QStringLiteral("Податоци за фактура"), this);
  QGridLayout* grid = tight_grid();
  header->setLayout(grid);
  grid->setContentsMargins(10, 10, 10, 10);
  number_ = entry(header, grid, {.name = "number", .label = "Број", .row = 0, .column = 0});
  issue_date_ =
      entry(header, grid, {.name = "issue_date", .label = "Датум", .row = 0, .column = 2});
  due_date_ = entry(header, grid, {.name = "due_date", .label = "Рок", .row = 0, .column = 4});
  customer_ = entry(header, grid,
                    {.name = "customer",
                     .label = "Купувач",
                     .row = 1,
                     .column = 0,
                     .width = 32,
                     .macedonian = true});
  customer_address_ = entry(header, grid,
                            {.name = "customer_address",
                             .label = "Адреса",
                             .row = 1,
                             .column = 2,
                             .width = 32,
                             .macedonian = true});
  customer_tax_ =
      entry(header, grid, {.name = "customer_tax", .label = "ЕДБ", .row = 1, .column = 4});
  // Below the issue date: the date of supply, empty while it is the same.
  supply_date_ = entry(header, grid,
                       {.name = "supply_date", .label = "Датум на промет", .row = 2, .column = 2});
  supply_date_->setPlaceholderText(QStringLiteral("ист како датумот"));
  // In a correction only: the seller's details of today instead of those of the issue.
  current_company_ = new QCheckBox(QStringLiteral("Земи ги сегашните податоци за фирмата"), header);
  current_company_->setObjectName(QStringLiteral("current_company"));
  current_company_->setVisible(false);
  grid->addWidget(current_company_, 2, 0, 1, 2, Qt::AlignLeft | Qt::AlignVCenter);
  connect(current_company_, &QCheckBox::toggled, this,
          context_.guard.slot([this] { confirm_current_company(current_company_->isChecked()); }));
  // The ground for charging no VAT, only where an item is at 0 % or the
  // company is not registered for VAT.
  const QString ground = QStringLiteral("Основ за ослободување");
  auto* ground_label = new QLabel(ground, header);
  exemption_ = new QComboBox(header);
  exemption_->setObjectName(QStringLiteral("exemption"));
  exemption_->setAccessibleName(ground);
  exemption_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  exemption_->setMinimumContentsLength(40);
  ground_label->setBuddy(exemption_);
  grid->addLayout(padded(ground_label, QMargins(0, 4, 6, 4)), 3, 0,
                  Qt::AlignLeft | Qt::AlignVCenter);
  grid->addLayout(padded(exemption_, QMargins(0, 4, 18, 4)), 3, 1, 1, 5);
  exemption_label_ = ground_label;
  // Beside the date of supply: the buyer's e-mail address.
  customer_email_ = entry(header, grid,
                          {.name = "customer_email", .label = "Е-пошта", .row = 2, .column = 4});
  // A buyer typed or completed brings the address kept for it.
  for (QLineEdit* field : {customer_, customer_tax_}) {
    connect(field, &QLineEdit::editingFinished, this,
            context_.guard.slot([this] { fill_kept_email(); }));
  }
  // The columns do not grow: the spare width stays empty at the right.
  grid->setColumnStretch(6, 1);
  return header;
}

QGroupBox* NewInvoiceTab::build_note() {
  const QString caption = QStringLiteral("Забелешка (ќе се прикаже на фактурата)");
  auto* box = new QGroupBox(caption, this);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(7, 7, 7, 7);
  note_ = new QPlainTextEdit(box);
  note_->setObjectName(QStringLiteral("note"));
  note_->setAccessibleName(caption);
  note_->setTabChangesFocus(true);
  note_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Two lines of text high.
  const QMargins margins = note_->contentsMargins();
  note_->setFixedHeight(static_cast<int>(std::ceil(2 * note_->fontMetrics().lineSpacing() +
                                                   2 * note_->document()->documentMargin())) +
                        2 * note_->frameWidth() + margins.top() + margins.bottom());
  layout->addWidget(note_);
  context_.keyboard.bind(note_);
  return box;
}

QGroupBox* NewInvoiceTab::build_items() {
  const QString caption = QStringLiteral("Артикли и услуги (цената е без ДДВ)");
  auto* box = new QGroupBox(caption, this);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->setSpacing(0);

  QGridLayout* add_row = tight_grid();
  desc_ = entry(
      box, add_row,
      {.name = "desc", .label = "Опис", .row = 0, .column = 0, .width = 30, .macedonian = true});
  unit_ =
      entry(box, add_row, {.name = "unit", .label = "Ед. мера", .row = 0, .column = 2, .width = 9});
  qty_ =
      entry(box, add_row, {.name = "qty", .label = "Количина", .row = 0, .column = 4, .width = 10});
  price_ =
      entry(box, add_row, {.name = "price", .label = "Цена", .row = 0, .column = 6, .width = 12});
  vat_ = entry(box, add_row, {.name = "vat", .label = "ДДВ %", .row = 0, .column = 8, .width = 8});
  add_button_ = accent_button(QStringLiteral("+ Додај ставка"), box);
  add_row->addLayout(padded(add_button_, QMargins(5, 0, 5, 0)), 0, 10);
  add_row->setColumnStretch(11, 1);
  layout->addLayout(add_row);
  connect(add_button_, &QPushButton::clicked, this, context_.guard.slot([this] { add_item(); }));

  layout->addSpacing(10);
  items_view_ = new ItemTableView(box);
  items_ = new ItemTableModel(items_view_);
  items_view_->setModel(items_);
  items_view_->setObjectName(QStringLiteral("items"));
  items_view_->setAccessibleName(caption);
  for (int i = 0; i < ItemTableModel::COLUMN_COUNT; ++i) {
    items_view_->setColumnWidth(i, ItemTableModel::column_width(i));
  }
  items_view_->on_double_click = context_.guard.slot([this] { remove_item(); });
  layout->addWidget(items_view_, 1);
  layout->addSpacing(5);

  remove_button_ = new QPushButton(QStringLiteral("Избриши избрана ставка"), box);
  layout->addWidget(remove_button_, 0, Qt::AlignLeft);
  connect(remove_button_, &QPushButton::clicked, this,
          context_.guard.slot([this] { remove_item(); }));
  return box;
}

QLayout* NewInvoiceTab::build_footer() {
  auto* footer = new QHBoxLayout;
  footer->setContentsMargins(0, 0, 0, 0);
  total_label_ = new QLabel(this);
  total_label_->setObjectName(QStringLiteral("total_label"));
  QFont font(QStringLiteral("Segoe UI"));
  font.setPointSize(15);
  font.setBold(true);
  total_label_->setFont(font);
  footer->addStretch(1);
  footer->addLayout(padded(total_label_, QMargins(15, 0, 15, 0)));
  return footer;
}

// The header fields, the note, the add row, the item table and its button
// come before the action buttons at the top.
void NewInvoiceTab::set_tab_order() {
  chain_tab_order({number_,
                   issue_date_,
                   due_date_,
                   customer_,
                   customer_address_,
                   customer_tax_,
                   current_company_,
                   supply_date_,
                   customer_email_,
                   exemption_,
                   note_,
                   desc_,
                   unit_,
                   qty_,
                   price_,
                   vat_,
                   add_button_,
                   items_view_,
                   remove_button_,
                   save_button_,
                   save_pdf_button_,
                   list_button_,
                   kind_choice_});
}

void NewInvoiceTab::reset() {
  // The one step that can fail comes first, and its failure is shown only
  // once the form is reset: the correction is over either way, and the empty
  // number keeps a later save from passing off the old content as new.
  QString suggested;
  std::optional<DatabaseError> failure;
  try {
    suggested = qstr(context_.db.next_number());
  } catch (const DatabaseError& e) {
    failure = e;
  }
  editing_id_.reset();
  kind_ = DocumentKind::invoice;
  refers_to_.reset();
  reason_code_.clear();
  reason_.clear();
  show_kind(kind_, false);
  const QString today = qstr(today_display());
  number_->setText(suggested);
  issue_date_->setText(today);
  due_date_->setText(today);
  customer_->clear();
  customer_address_->clear();
  customer_tax_->clear();
  customer_email_->clear();
  desc_->clear();
  unit_->setText(DEFAULT_UNIT);
  qty_->setText(QStringLiteral("1"));
  price_->clear();
  vat_->setText(DEFAULT_RATE);
  supply_date_->clear();
  set_exemption_code({});
  current_company_->blockSignals(true);
  current_company_->setChecked(false);
  current_company_->blockSignals(false);
  current_company_->setVisible(false);
  note_->clear();
  items_->set_items({});
  company_changed();
  update_total();
  remember_untouched();
  // After start-up, a save or the deletion of the invoice under correction.
  memory_->refresh();
  emit correction_ended();
  if (failure) {
    show_store_error(boxes(), StoreAction::read, *failure,
                     QStringLiteral("Бројот на следната фактура не може да се предложи; "
                                    "внесете го во полето „Број“."));
  }
  emit form_reset();
}

void NewInvoiceTab::add_item() {
  Item item;
  try {
    // A company not registered for VAT charges none, whatever the field held.
    item = make_item(utf8(desc_->text()), utf8(unit_->text()), utf8(qty_->text()),
                     utf8(price_->text()), vat_payer_ ? utf8(vat_->text()) : "0");
    check_fits(items_->sums(), item);
  } catch (const InvalidInput&) {
    boxes().error(INVALID_INPUT_TITLE, INVALID_INPUT_TEXT);
    return;
  }
  items_->append(std::move(item));
  update_exemption();
  // The next item starts with the same unit and rate.
  desc_->clear();
  price_->clear();
  qty_->setText(QStringLiteral("1"));
  update_total();
}

void NewInvoiceTab::remove_item() {
  const int row = items_view_->selected_row();
  if (row < 0) return;
  items_->remove(row);
  // The view would select the neighbouring row; a second removal must not
  // take a row the user never chose.
  items_view_->clearSelection();
  update_exemption();
  update_total();
}

void NewInvoiceTab::company_changed() {
  try {
    vat_payer_ = company_details(context_.db.settings()).vat_payer;
  } catch (const DatabaseError&) {
    // Kept as last read; the next reset or save reads again.
  }
  // Without VAT every item is at 0 %; the rate field says so and takes no input.
  if (!vat_payer_) {
    vat_->setText(QStringLiteral("0"));
  } else if (!vat_->isEnabled()) {
    vat_->setText(DEFAULT_RATE);
  } else if (vat_->text().isEmpty()) {
    vat_->setText(DEFAULT_RATE);
  }
  vat_->setEnabled(vat_payer_);
  update_exemption();
}

void NewInvoiceTab::update_exemption() {
  const std::string chosen = exemption_code();
  exemption_->blockSignals(true);
  exemption_->clear();
  if (!vat_payer_) {
    const ExemptionGround& ground = not_vat_payer_ground();
    exemption_->addItem(qstr(ground.text), qstr(ground.code));
  } else {
    exemption_->addItem(QString(), QString());
    for (const ExemptionGround& ground : exemption_grounds().grounds) {
      if (ground.kind != GroundKind::not_vat_payer) {
        exemption_->addItem(qstr(ground.text), qstr(ground.code));
      }
    }
  }
  exemption_->blockSignals(false);
  set_exemption_code(chosen);
  bool zero_rated = false;
  for (const Item& item : items_->items()) zero_rated = zero_rated || item.vat_rate.is_zero();
  const bool shown = !vat_payer_ || zero_rated;
  exemption_->setEnabled(vat_payer_);
  exemption_->setVisible(shown);
  exemption_label_->setVisible(shown);
}

std::string NewInvoiceTab::exemption_code() const {
  if (exemption_->count() == 0) return {};
  if (!vat_payer_) return utf8(exemption_->itemData(0).toString());
  if (exemption_->isHidden()) return {};
  return utf8(exemption_->currentData().toString());
}

void NewInvoiceTab::set_exemption_code(const std::string& code) {
  const int at = exemption_->findData(qstr(code));
  exemption_->setCurrentIndex(at >= 0 ? at : 0);
}

void NewInvoiceTab::confirm_current_company(bool checked) {
  if (!checked) return;
  const bool yes = boxes().ask_yes_no(
      QStringLiteral("Податоци за фирмата"),
      QStringLiteral("Фактурата ќе се печати со сегашните податоци за фирмата (адреса, "
                     "жиро-сметки, одговорно лице, лого) наместо со оние од денот на "
                     "издавањето. Да се земат сегашните податоци?"));
  if (!yes) {
    current_company_->blockSignals(true);
    current_company_->setChecked(false);
    current_company_->blockSignals(false);
  }
}

void NewInvoiceTab::update_total() {
  // A note's items are what it takes away or adds.
  const QString caption = kind_ == DocumentKind::credit_note ? QStringLiteral("Вкупно намалување: ")
                          : kind_ == DocumentKind::debit_note
                              ? QStringLiteral("Вкупно зголемување: ")
                              : QStringLiteral("Вкупно: ");
  total_label_->setText(caption + qstr(display_amount(items_->sums().grand_total)) +
                        QStringLiteral(" ден."));
}

std::vector<QString> NewInvoiceTab::form_texts() const {
  return {number_->text(),
          issue_date_->text(),
          due_date_->text(),
          customer_->text(),
          customer_address_->text(),
          customer_tax_->text(),
          customer_email_->text(),
          note_->toPlainText(),
          supply_date_->text(),
          qstr(exemption_code()),
          desc_->text(),
          unit_->text(),
          qty_->text(),
          price_->text(),
          vat_->text()};
}

std::vector<ItemValues> NewInvoiceTab::item_texts() const {
  std::vector<ItemValues> texts;
  for (const Item& item : items_->items()) texts.push_back(item_values(item));
  return texts;
}

void NewInvoiceTab::remember_untouched() {
  untouched_form_ = form_texts();
  untouched_items_ = item_texts();
}

bool NewInvoiceTab::header_or_items_changed() const {
  // Number, dates, the buyer's four fields, the note, the date of supply
  // and the ground come first.
  constexpr std::size_t HEADER_FIELDS = 10;
  const std::vector<QString> texts = form_texts();
  return !std::equal(texts.begin(), texts.begin() + HEADER_FIELDS, untouched_form_.begin()) ||
         item_texts() != untouched_items_;
}

bool NewInvoiceTab::has_unsaved_input() const {
  return form_texts() != untouched_form_ || item_texts() != untouched_items_;
}

bool NewInvoiceTab::save(bool print_after) {
  InvoiceDraft draft{utf8(number_->text()),
                     utf8(issue_date_->text()),
                     utf8(due_date_->text()),
                     utf8(customer_->text()),
                     utf8(customer_address_->text()),
                     utf8(customer_tax_->text()),
                     utf8(note_->toPlainText()),
                     items_->items(),
                     utf8(supply_date_->text()),
                     exemption_code(),
                     utf8(customer_email_->text())};
  CheckedDraft form = check_draft(draft);
  switch (form.problem) {
    case DraftProblem::none:
      form.fields.kind = kind_;
      form.fields.refers_to = refers_to_;
      form.fields.reason_code = reason_code_;
      form.fields.reason = reason_;
      break;
    case DraftProblem::no_buyer:
      boxes().error(QStringLiteral("Недостасува купувач"),
                    QStringLiteral("Внесете назив на купувач."));
      return false;
    case DraftProblem::no_items:
      boxes().error(QStringLiteral("Нема ставки"), QStringLiteral("Додајте барем една ставка."));
      return false;
    case DraftProblem::bad_date:
      boxes().error(QStringLiteral("Невалиден датум"), qstr(form.date_error));
      return false;
    case DraftProblem::bad_email:
      boxes().error(QStringLiteral("Невалидна е-пошта"),
                    QStringLiteral("Е-поштата на купувачот внесете ја како една адреса, на "
                                   "пример info@firma.mk, или оставете го полето празно."));
      customer_email_->setFocus();
      return false;
  }
  if (!efaktura_allows(form)) return false;
  const std::optional<std::int64_t> id = store(form);
  if (!id) return false;
  try {
    keep_buyer_email(context_.db, form.fields.customer_name, form.fields.customer_tax_no,
                     form.customer_email);
  } catch (const DatabaseError& e) {
    show_store_error(boxes(), StoreAction::save, e,
                     QStringLiteral("Фактурата е зачувана, но е-поштата на купувачот не е."));
  }
  boxes().information(QStringLiteral("Зачувано"),
                      qstr(kind_name(kind_)) + QLatin1Char(' ') + qstr(form.fields.number) +
                          (kind_ == DocumentKind::invoice || kind_ == DocumentKind::proforma
                               ? QStringLiteral(" е зачувана во локалната база.")
                               : QStringLiteral(" е зачувано во локалната база.")));
  // The invoice is stored by now: even a failure of its PDF that nobody
  // shows must not keep the stored invoice in the form.
  if (print_after) context_.guard.run([this, &id] { open_invoice(context_, *id); });
  reset();
  return true;
}

bool NewInvoiceTab::efaktura_allows(const CheckedDraft& form) {
  std::vector<efaktura::Problem> problems;
  try {
    problems = efaktura::check_draft(context_.db, form.fields, form.items);
  } catch (const DatabaseError& e) {
    // The check reads the store as part of saving: a store that cannot be
    // read fails the save.
    show_store_error(boxes(), StoreAction::save, e, QStringLiteral("Фактурата не е зачувана."));
    return false;
  }
  if (problems.empty()) return true;
  // The first problems name what to mend; a long list would not fit a box.
  constexpr std::size_t SHOWN = 8;
  QString text =
      QStringLiteral("Документот не би ја поминал проверката пред испраќање во е-Фактура:\n") +
      problem_lines(problems, SHOWN);
  text += QStringLiteral("\n\nДа се зачува сепак? Пред испраќањето ќе треба да се поправи.");
  return boxes().choose(QStringLiteral("Проверка за е-Фактура"), text,
                        {QStringLiteral("Зачувај сепак"), QStringLiteral("Врати се на формуларот")}) == 0;
}

std::optional<std::int64_t> NewInvoiceTab::store(CheckedDraft& form) {
  const LoadedInvoice* correcting = editing_id_ ? &loaded_ : nullptr;
  bool replace_changes = false;
  for (;;) {
    SaveOutcome outcome;
    try {
      // A correction keeps the seller's copy of its issue unless today's
      // details were asked for; a new invoice keeps today's.
      outcome = save_invoice(context_.db, form.fields, form.items, correcting, replace_changes,
                             {form.details, correcting && current_company_->isChecked()});
    } catch (const DatabaseError& e) {
      show_store_error(boxes(), StoreAction::save, e, QStringLiteral("Фактурата не е зачувана."));
      return std::nullopt;
    }
    switch (outcome.kind) {
      case SaveOutcome::saved:
        return outcome.id;
      case SaveOutcome::changed_elsewhere:
        if (!boxes().ask_yes_no(
                QStringLiteral("Фактурата е променета"),
                QStringLiteral(
                    "Фактурата %1 е променета во базата откако ја отворивте за корекција, "
                    "можеби во друга копија на програмата. Да се зачува вашата корекција "
                    "наместо таа промена? Промената во базата ќе се изгуби.")
                    .arg(qstr(outcome.stored_number)))) {
          return std::nullopt;
        }
        replace_changes = true;
        break;
      case SaveOutcome::refused:
        boxes().error(QStringLiteral("Документот не е зачуван"), qstr(outcome.refusal));
        return std::nullopt;
      case SaveOutcome::number_taken:
        boxes().error(QStringLiteral("Постоечки број"),
                      QStringLiteral("Веќе постои фактура со овој број."));
        // A new invoice whose number another copy or PC took meanwhile gets
        // the next free one to save under; a correction keeps what was typed.
        if (!correcting && !outcome.free_number.empty()) {
          // In place of the form's own suggestion, the free number is the
          // suggestion now, no typed work.
          const bool suggested =
              !untouched_form_.empty() && number_->text() == untouched_form_.front();
          number_->setText(qstr(outcome.free_number));
          if (suggested) untouched_form_.front() = number_->text();
        }
        return std::nullopt;
      case SaveOutcome::gone:
        if (outcome.free_number.empty()) {
          boxes().error(store_error_title(StoreAction::save),
                        QStringLiteral("Фактурата што ја корегирате повеќе не постои во базата."));
          return std::nullopt;
        }
        if (!boxes().ask_yes_no(
                QStringLiteral("Фактурата не постои"),
                QStringLiteral("Фактурата што ја корегирате повеќе не постои во базата, можеби "
                               "е избришана во друга копија на програмата. Да се зачува "
                               "формуларот како нова фактура со бројот %1?")
                    .arg(qstr(outcome.free_number)))) {
          return std::nullopt;
        }
        form.fields.number = outcome.free_number;
        number_->setText(qstr(outcome.free_number));
        correcting = nullptr;
        break;
    }
  }
}

bool NewInvoiceTab::begin_correction(std::int64_t id) {
  CorrectionLoad stored;
  try {
    stored = load_for_correction(context_.db, id);
  } catch (const DatabaseError& e) {
    show_store_error(boxes(), StoreAction::read, e);
    return false;
  }
  switch (stored.kind) {
    case CorrectionLoad::ready:
      break;
    case CorrectionLoad::gone:
      show_invoice_missing(boxes());
      return false;
    case CorrectionLoad::unreadable:
      boxes().error(QStringLiteral("Фактурата не може да се корегира"),
                    QStringLiteral("Во базата кај фактурата %1 е зачуван износ, количина или "
                                   "стапка што не е број; можеби датотеката е менувана со друга "
                                   "програма.")
                        .arg(qstr(stored.invoice.number)));
      return false;
  }
  // Loading replaces the header and the items: typed work there is asked about.
  if (header_or_items_changed() &&
      !boxes().ask_yes_no(QStringLiteral("Незачувана фактура"),
                          QStringLiteral("Фактурата во формуларот не е зачувана. Да се отвори "
                                         "фактурата %1 за корекција? Внесеното во формуларот ќе "
                                         "се изгуби.")
                              .arg(qstr(stored.invoice.number)))) {
    return false;
  }
  load(id, stored.invoice, std::move(stored.items), stored.details);
  loaded_ = std::move(stored.loaded);
  return true;
}

// The add row keeps what it holds: a description typed there before stays.
void NewInvoiceTab::load(std::int64_t id, const InvoiceRow& stored, std::vector<Item> items,
                         const IssueDetails& issue) {
  editing_id_ = id;
  kind_ = stored.kind;
  refers_to_ = stored.refers_to;
  reason_code_ = stored.reason_code;
  reason_ = stored.reason;
  show_kind(kind_, true);
  number_->setText(qstr(stored.number));
  issue_date_->setText(qstr(date_to_display(stored.issue_date)));
  due_date_->setText(qstr(date_to_display(stored.due_date)));
  customer_->setText(qstr(stored.customer_name));
  customer_address_->setText(qstr(stored.customer_address));
  customer_tax_->setText(qstr(stored.customer_tax_no));
  customer_email_->setText(kept_email(stored.customer_name, stored.customer_tax_no));
  note_->setPlainText(qstr(stored.note));
  supply_date_->setText(qstr(date_to_display(issue.supply_date)));
  items_->set_items(std::move(items));
  company_changed();
  set_exemption_code(issue.exemption_code);
  current_company_->blockSignals(true);
  current_company_->setChecked(false);
  current_company_->blockSignals(false);
  current_company_->setVisible(true);
  update_total();
  remember_untouched();
  emit correction_started(qstr(stored.number));
}

QString NewInvoiceTab::kept_email(const std::string& name, const std::string& tax_no) {
  try {
    return qstr(context_.db.buyer_email(name, tax_no));
  } catch (const DatabaseError&) {
    // The field stays empty for the user to type; the read fails again,
    // and is shown, where it matters.
    return {};
  }
}

void NewInvoiceTab::fill_kept_email() {
  if (!customer_email_->text().trimmed().isEmpty()) return;
  const std::string name = utf8(customer_->text().trimmed());
  const std::string tax_no = utf8(customer_tax_->text().trimmed());
  if (name.empty() && tax_no.empty()) return;
  customer_email_->setText(kept_email(name, tax_no));
}

bool NewInvoiceTab::begin_from_proforma(std::int64_t id) {
  std::optional<ProformaInvoice> invoice;
  try {
    invoice = invoice_from_proforma(context_.db, id, today_storage());
  } catch (const DatabaseError& e) {
    show_store_error(boxes(), StoreAction::read, e);
    return false;
  } catch (const InvalidInput&) {
    boxes().error(QStringLiteral("Фактура не може да се издаде"),
                  QStringLiteral("Во профактурата е зачуван износ, количина или стапка што не "
                                 "е број; можеби датотеката е менувана со друга програма."));
    return false;
  }
  if (!invoice) {
    show_invoice_missing(boxes());
    return false;
  }
  if (header_or_items_changed() &&
      !boxes().ask_yes_no(QStringLiteral("Незачувана фактура"),
                          QStringLiteral("Фактурата во формуларот не е зачувана. Да се издаде "
                                         "фактура од профактурата? Внесеното во формуларот ќе "
                                         "се изгуби."))) {
    return false;
  }
  // A new invoice, not a correction: the form is emptied first, then filled.
  reset();
  const InvoiceFields& fields = invoice->fields;
  kind_ = DocumentKind::invoice;
  refers_to_ = fields.refers_to;
  number_->setText(qstr(fields.number));
  issue_date_->setText(qstr(date_to_display(fields.issue_date)));
  due_date_->setText(qstr(date_to_display(fields.issue_date)));
  customer_->setText(qstr(fields.customer_name));
  customer_address_->setText(qstr(fields.customer_address));
  customer_tax_->setText(qstr(fields.customer_tax_no));
  note_->setPlainText(qstr(fields.note));
  items_->set_items(std::move(invoice->items));
  update_total();
  // Saving it is still to come: the loaded pro-forma counts as typed work.
  return true;
}

bool NewInvoiceTab::begin_correction_copy(std::int64_t id, const std::string& reason_code,
                                          const std::string& reason) {
  CorrectionCopy start;
  try {
    start = start_correction_copy(context_.db, id, reason_code, reason,
                             date_to_storage(today_display()));
  } catch (const DatabaseError& e) {
    show_store_error(boxes(), StoreAction::read, e);
    return false;
  } catch (const InvalidInput&) {
    boxes().error(QStringLiteral("Корекцијата не може да се издаде"),
                  QStringLiteral("Во фактурата е зачуван износ, количина или стапка што не е "
                                 "број; можеби датотеката е менувана со друга програма."));
    return false;
  }
  if (start.kind == CorrectionCopy::gone) {
    show_invoice_missing(boxes());
    return false;
  }
  if (start.kind == CorrectionCopy::refused) {
    boxes().error(QStringLiteral("Корекцијата не може да се издаде"), qstr(start.refusal));
    return false;
  }
  if (header_or_items_changed() &&
      !boxes().ask_yes_no(QStringLiteral("Незачувана фактура"),
                          QStringLiteral("Фактурата во формуларот не е зачувана. Да се отвори "
                                         "корекцијата? Внесеното во формуларот ќе се изгуби."))) {
    return false;
  }
  // A new invoice, not a change in place: the form is emptied first, then filled.
  reset();
  const InvoiceFields& fields = start.fields;
  kind_ = DocumentKind::invoice;
  refers_to_ = fields.refers_to;
  reason_code_ = fields.reason_code;
  reason_ = fields.reason;
  number_->setText(qstr(fields.number));
  issue_date_->setText(qstr(date_to_display(fields.issue_date)));
  due_date_->setText(qstr(date_to_display(fields.due_date)));
  customer_->setText(qstr(fields.customer_name));
  customer_address_->setText(qstr(fields.customer_address));
  customer_tax_->setText(qstr(fields.customer_tax_no));
  note_->setPlainText(qstr(fields.note));
  items_->set_items(std::move(start.items));
  update_total();
  // Saving it is still to come: the loaded copy counts as typed work.
  return true;
}

void NewInvoiceTab::show_kind(DocumentKind kind, bool correcting) {
  kind_choice_->setCurrentIndex(kind_choice_->findData(static_cast<int>(kind)));
  kind_choice_->setEnabled(!correcting);
  // A note is to its invoice's buyer, whose details it keeps.
  for (QLineEdit* buyer : {customer_, customer_address_, customer_tax_}) {
    buyer->setReadOnly(refers_to_invoice(kind));
  }
  if (auto* kinds = qobject_cast<QStandardItemModel*>(kind_choice_->model())) {
    for (int i = 0; i < kinds->rowCount(); ++i) {
      const auto shown = static_cast<DocumentKind>(kinds->item(i)->data(Qt::UserRole).toInt());
      kinds->item(i)->setEnabled(shown == DocumentKind::invoice || shown == DocumentKind::proforma);
    }
  }
}

void NewInvoiceTab::kind_chosen() {
  const auto chosen = static_cast<DocumentKind>(kind_choice_->currentData().toInt());
  if (editing_id_ || chosen == kind_) return;
  kind_ = chosen;
  // A pro-forma refers to nothing; an invoice issued from one that becomes
  // a pro-forma again is no longer that invoice.
  refers_to_.reset();
  const bool suggested = !untouched_form_.empty() && number_->text() == untouched_form_.front();
  if (!suggested && !number_->text().isEmpty()) return;
  try {
    number_->setText(qstr(suggested_number(context_.db, kind_, utf8(issue_date_->text()))));
  } catch (const DatabaseError& e) {
    show_store_error(boxes(), StoreAction::read, e);
    return;
  }
  if (suggested) untouched_form_.front() = number_->text();
}

void NewInvoiceTab::invoice_deleted(std::int64_t id) {
  if (editing_id_ == id) {
    reset();
    return;
  }
  memory_->refresh();
  // The deletion may free the number suggested; one the user typed stays.
  // Should the store fail now, the suggestion stays as it was.
  if (editing_id_ || untouched_form_.empty() || number_->text() != untouched_form_.front()) {
    return;
  }
  try {
    number_->setText(qstr(context_.db.next_number(kind_, current_year())));
  } catch (const DatabaseError&) {
    return;
  }
  untouched_form_.front() = number_->text();
}

}  // namespace fakturi
