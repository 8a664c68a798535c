// The new-invoice form: the header entries, the note, the item table with its
// add row, and the total in the footer.
#include "core/dates.h"
#include "ui/app.h"
#include "ui/failure_boxes.h"
#include "ui/message_boxes.h"
#include "ui/qt_text.h"
#include "ui/widgets.h"

#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTextDocument>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fakturi {
namespace {

// Columns of the item table, in the order of the item values.
enum Column { DESCRIPTION, UNIT, QTY, PRICE, VAT, BASE, VAT_AMOUNT, TOTAL, COLUMN_COUNT };

struct ColumnLook {
  const char* heading;
  int width;
};

constexpr std::array<ColumnLook, COLUMN_COUNT> ITEM_COLUMNS{{
    {"Артикл / услуга", 300},
    {"Ед.", 65},
    {"Кол.", 75},
    {"Цена без ДДВ", 110},
    {"ДДВ %", 70},
    {"Основа", 110},
    {"ДДВ износ", 105},
    {"Вкупно", 115},
}};

const QString INVALID_INPUT_TITLE = QStringLiteral("Невалиден внес");
const QString INVALID_INPUT_TEXT =
    QStringLiteral("Внесете опис и правилни позитивни бројки за количина, цена и ДДВ.");

// An invoice total must stay below this, so that money() and fmt() can always
// show it: on the total label, in the store and in the issued-invoices list.
const Decimal TOTAL_LIMIT{false, 1, 26};

// The values of an item as the add row gives them, and its rounded amounts.
struct NewItem {
  Decimal quantity;
  Decimal price;  // rounded to 0.01, as the row shows it
  Decimal vat_rate;
  Decimal base;
  Decimal vat_amount;
  Decimal total;
};

// Reads the add row. None when the description is blank, a number does not
// read or is not finite, the quantity is not above zero, the price or rate is
// negative, an amount cannot be rounded, or the item would bring the invoice
// total from `invoice_total` to TOTAL_LIMIT or beyond.
std::optional<NewItem> read_item(const QString& description, const std::string& qty,
                                 const std::string& price, const std::string& vat,
                                 const Decimal& invoice_total) {
  try {
    const Decimal q = dec(qty);
    const Decimal p = dec(price);
    const Decimal r = dec(vat);
    if (!q.is_finite() || !p.is_finite() || !r.is_finite()) return std::nullopt;
    const Decimal zero;
    if (description.trimmed().isEmpty() || !(q > zero) || !(p >= zero) || !(r >= zero)) {
      return std::nullopt;
    }
    NewItem item{q, money(p), r, {}, {}, {}};
    // The base comes from the price as typed, the VAT amount from the rounded base.
    item.base = money(q * p);
    item.vat_amount = money(item.base * r.divided_by_100());
    item.total = item.base + item.vat_amount;
    if (!(invoice_total + item.total < TOTAL_LIMIT)) return std::nullopt;
    return item;
  } catch (const InvalidInput&) {
    return std::nullopt;
  }
}

// Every column but the description shows its texts at the right; the rows may
// come from this form or from an invoice loaded for correction, so the view
// aligns them rather than each row.
class ItemAlignment : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    option->displayAlignment =
        Qt::AlignVCenter | (index.column() == DESCRIPTION ? Qt::AlignLeft : Qt::AlignRight);
  }
};

// The item table: reports a double click of the primary button anywhere on
// it, and fits its columns to its width, since it has no scroll bar to reach
// hidden ones. A wider table shares the extra width among the columns in the
// proportions of their nominal widths; a narrower one first takes the missing
// width from the description, which has the most room to spare, and only
// below half of its width from all columns alike.
class ItemTable : public QTreeWidget {
 public:
  explicit ItemTable(QWidget* parent) : QTreeWidget(parent) {}

  std::function<void()> on_double_click;

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    QTreeWidget::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && on_double_click) on_double_click();
  }

  void resizeEvent(QResizeEvent* event) override {
    QTreeWidget::resizeEvent(event);
    fit_columns(viewport()->width());
  }

 private:
  void fit_columns(int available) {
    if (available <= 0) return;
    std::array<int, COLUMN_COUNT> widths{};
    for (int i = 0; i < COLUMN_COUNT; ++i) widths[i] = ITEM_COLUMNS[i].width;
    int nominal = 0;
    for (const int width : widths) nominal += width;
    const int description_floor = ITEM_COLUMNS[DESCRIPTION].width / 2;
    if (available < nominal) {
      widths[DESCRIPTION] =
          std::max(description_floor, widths[DESCRIPTION] - (nominal - available));
      nominal += widths[DESCRIPTION] - ITEM_COLUMNS[DESCRIPTION].width;
    }
    // Scales what is left to the exact width, rounding at the column edges
    // so that the widths add up to `available`.
    int start = 0;
    int used = 0;
    for (int i = 0; i < COLUMN_COUNT; ++i) {
      start += widths[i];
      const int end = static_cast<int>(std::lround(double(start) * available / nominal));
      setColumnWidth(i, end - used);
      used = end;
    }
  }
};

QGridLayout* tight_grid() {
  auto* grid = new QGridLayout;
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  return grid;
}

}  // namespace

QLineEdit* App::entry(QWidget* parent, QGridLayout* grid, const QString& label, int row, int column,
                      int width, bool macedonian) {
  auto* caption = new QLabel(label, parent);
  auto* field = new CharEntry(width, parent);
  caption->setBuddy(field);
  grid->addLayout(padded(caption, 0, 4, 6, 4), row, column, Qt::AlignLeft | Qt::AlignVCenter);
  grid->addLayout(padded(field, 0, 4, 18, 4), row, column + 1);
  if (macedonian) bind_macedonian_input(field);
  return field;
}

void App::build_new() {
  auto* page = qobject_cast<QVBoxLayout*>(new_tab->layout());

  // Action row.
  auto* actions = new QHBoxLayout;
  actions->setSpacing(0);
  auto* save_button = accent_button(QStringLiteral("Зачувај"), new_tab);
  auto* save_pdf_button = new QPushButton(QStringLiteral("Зачувај и отвори PDF"), new_tab);
  auto* list_button = new QPushButton(QStringLiteral("Преглед на издадени фактури"), new_tab);
  auto* local_note = new QLabel(
      QStringLiteral("Фактурите се меморираат локално веднаш по зачувувањето."), new_tab);
  local_note->setStyleSheet(QStringLiteral("color: #566573;"));
  actions->addWidget(save_button);
  actions->addSpacing(8);
  actions->addWidget(save_pdf_button);
  actions->addSpacing(8);
  actions->addWidget(list_button);
  actions->addStretch(1);
  actions->addWidget(local_note);
  page->addLayout(actions);
  page->addSpacing(10);
  connect(save_button, &QPushButton::clicked, this, guarded([this] { save(false); }));
  connect(save_pdf_button, &QPushButton::clicked, this, guarded([this] { save(true); }));
  connect(list_button, &QPushButton::clicked, this,
          guarded([this] { tabs->setCurrentWidget(list_tab); }));

  // Invoice header.
  auto* header = new QGroupBox(QStringLiteral("Податоци за фактура"), new_tab);
  auto* header_grid = tight_grid();
  header->setLayout(header_grid);
  header_grid->setContentsMargins(10, 10, 10, 10);
  number = entry(header, header_grid, QStringLiteral("Број"), 0, 0);
  issue_date = entry(header, header_grid, QStringLiteral("Датум"), 0, 2);
  due_date = entry(header, header_grid, QStringLiteral("Рок"), 0, 4);
  customer = entry(header, header_grid, QStringLiteral("Купувач"), 1, 0, 32, true);
  customer_address = entry(header, header_grid, QStringLiteral("Адреса"), 1, 2, 32, true);
  customer_tax = entry(header, header_grid, QStringLiteral("ЕДБ"), 1, 4);
  header_grid->setColumnStretch(6, 1);
  page->addWidget(header);

  // Note.
  page->addSpacing(8);
  const QString note_caption = QStringLiteral("Забелешка (ќе се прикаже на фактурата)");
  auto* note_box = new QGroupBox(note_caption, new_tab);
  auto* note_layout = new QVBoxLayout(note_box);
  note_layout->setContentsMargins(7, 7, 7, 7);
  note = new QPlainTextEdit(note_box);
  note->setAccessibleName(note_caption);
  note->setTabChangesFocus(true);
  note->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  const QMargins note_margins = note->contentsMargins();
  note->setFixedHeight(static_cast<int>(std::ceil(2 * note->fontMetrics().lineSpacing() +
                                                  2 * note->document()->documentMargin())) +
                       2 * note->frameWidth() + note_margins.top() + note_margins.bottom());
  note_layout->addWidget(note);
  bind_macedonian_input(note);
  page->addWidget(note_box);

  // Items.
  page->addSpacing(10);
  const QString items_caption = QStringLiteral("Артикли и услуги (цената е без ДДВ)");
  auto* items_box = new QGroupBox(items_caption, new_tab);
  auto* items_layout = new QVBoxLayout(items_box);
  items_layout->setContentsMargins(10, 10, 10, 10);
  items_layout->setSpacing(0);

  auto* add_row = tight_grid();
  desc = entry(items_box, add_row, QStringLiteral("Опис"), 0, 0, 30, true);
  unit = entry(items_box, add_row, QStringLiteral("Ед. мера"), 0, 2, 9);
  qty = entry(items_box, add_row, QStringLiteral("Количина"), 0, 4, 10);
  price = entry(items_box, add_row, QStringLiteral("Цена"), 0, 6, 12);
  vat = entry(items_box, add_row, QStringLiteral("ДДВ %"), 0, 8, 8);
  auto* add_button = accent_button(QStringLiteral("+ Додај ставка"), items_box);
  add_row->addLayout(padded(add_button, 5, 0, 5, 0), 0, 10);
  add_row->setColumnStretch(11, 1);
  items_layout->addLayout(add_row);
  connect(add_button, &QPushButton::clicked, this, guarded([this] { add_item(); }));

  items_layout->addSpacing(10);
  auto* table = new ItemTable(items_box);
  items = table;
  items->setAccessibleName(items_caption);
  items->setColumnCount(COLUMN_COUNT);
  QStringList headings;
  for (const ColumnLook& column : ITEM_COLUMNS) headings << qstr(column.heading);
  items->setHeaderLabels(headings);
  for (int i = 0; i < COLUMN_COUNT; ++i) items->setColumnWidth(i, ITEM_COLUMNS[i].width);
  items->header()->setStretchLastSection(false);
  items->header()->setDefaultAlignment(Qt::AlignCenter);
  items->header()->setSectionsMovable(false);
  items->setRootIsDecorated(false);
  items->setItemsExpandable(false);
  items->setIndentation(0);
  items->setUniformRowHeights(true);
  items->setSelectionMode(QAbstractItemView::SingleSelection);
  items->setSelectionBehavior(QAbstractItemView::SelectRows);
  items->setEditTriggers(QAbstractItemView::NoEditTriggers);
  items->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  items->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  items->setItemDelegate(new ItemAlignment(items));
  table->on_double_click = [this] { run_guarded([this] { remove_item(); }); };
  items_layout->addWidget(items, 1);
  items_layout->addSpacing(5);

  auto* remove_button = new QPushButton(QStringLiteral("Избриши избрана ставка"), items_box);
  items_layout->addWidget(remove_button, 0, Qt::AlignLeft);
  connect(remove_button, &QPushButton::clicked, this, guarded([this] { remove_item(); }));
  page->addWidget(items_box, 1);
  page->addSpacing(10);

  // Footer.
  auto* footer = new QHBoxLayout;
  footer->setContentsMargins(0, 0, 0, 0);
  total_label = new QLabel(new_tab);
  QFont total_font(QStringLiteral("Segoe UI"));
  total_font.setPointSize(15);
  total_font.setBold(true);
  total_label->setFont(total_font);
  footer->addStretch(1);
  footer->addLayout(padded(total_label, 15, 0, 15, 0));
  page->addLayout(footer);
}

void App::reset() {
  // The one step that can fail comes first, and its failure is shown only
  // once the form is reset: the correction is over either way, and the empty
  // number keeps a later save from passing off the old content as new.
  QString suggested;
  std::optional<DatabaseError> failure;
  try {
    suggested = qstr(db.next_number());
  } catch (const DatabaseError& e) {
    failure = e;
  }
  editing_id.reset();
  const QString today = qstr(today_display());
  number->setText(suggested);
  issue_date->setText(today);
  due_date->setText(today);
  customer->clear();
  customer_address->clear();
  customer_tax->clear();
  desc->clear();
  unit->setText(QStringLiteral("пар."));
  qty->setText(QStringLiteral("1"));
  price->clear();
  vat->setText(QStringLiteral("18"));
  note->clear();
  items->clear();
  update_total();
  setWindowTitle(QStringLiteral("Tovel фактури"));
  untouched_form_ = form_texts();
  if (failure) {
    show_store_error(boxes(), StoreAction::read, *failure,
                     QStringLiteral("Бројот на следната фактура не може да се предложи; "
                                    "внесете го во полето „Број“."));
  }
  refresh_list();
}

std::vector<QString> App::form_texts() const {
  return {number->text(),
          issue_date->text(),
          due_date->text(),
          customer->text(),
          customer_address->text(),
          customer_tax->text(),
          note->toPlainText(),
          desc->text(),
          unit->text(),
          qty->text(),
          price->text(),
          vat->text()};
}

bool App::has_unsaved_input() const {
  return editing_id.has_value() || items->topLevelItemCount() > 0 ||
         form_texts() != untouched_form_;
}

void App::add_item() {
  const Decimal invoice_total = totals().totals;
  const std::optional<NewItem> item = read_item(
      desc->text(), utf8(qty->text()), utf8(price->text()), utf8(vat->text()), invoice_total);
  if (!item) {
    boxes().error(INVALID_INPUT_TITLE, INVALID_INPUT_TEXT);
    return;
  }

  auto* row = new QTreeWidgetItem(items);
  const std::array<QString, COLUMN_COUNT> texts{
      desc->text().trimmed(),
      unit->text().trimmed(),
      qstr(item->quantity.to_string()),
      qstr(item->price.to_string()),
      qstr(item->vat_rate.to_string()),
      qstr(item->base.to_string()),
      qstr(item->vat_amount.to_string()),
      qstr(item->total.to_string()),
  };
  for (int i = 0; i < COLUMN_COUNT; ++i) row->setText(i, texts[i]);

  desc->clear();
  price->clear();
  qty->setText(QStringLiteral("1"));
  update_total();
}

void App::remove_item() {
  const QList<QTreeWidgetItem*> selected = items->selectedItems();
  if (selected.isEmpty()) return;
  delete selected.front();
  // The view would select the neighbouring row; a second removal must not
  // take a row the user never chose.
  items->clearSelection();
  update_total();
}

Totals App::totals() const {
  Totals sums;
  for (int i = 0; i < items->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = items->topLevelItem(i);
    sums.bases += dec(utf8(row->text(BASE)));
    sums.vat_amounts += dec(utf8(row->text(VAT_AMOUNT)));
    sums.totals += dec(utf8(row->text(TOTAL)));
  }
  return sums;
}

void App::update_total() {
  total_label->setText(QStringLiteral("Вкупно: ") + qstr(fmt(totals().totals)) +
                       QStringLiteral(" ден."));
}

}  // namespace fakturi
